#!/usr/bin/env python3
"""Checks that the reader of the table of targets, ship/table.py, fails on
each kind of fault that would break a release later, with a line that names
it, and passes the table as it is.

    tests/table_test.py
"""

import os
import sys
import tempfile

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship import table  # noqa: E402

# Each case: the row added, or a replacement (OLD, NEW); what the fault says.
CASES = {
    "cpu_with_hyphen": ("musl-v3 | x86-64-v3 | linux | X | none | none | none | none | none",
                        'row musl-v3: cpu "x86-64-v3"'),
    "same_archive": ("musl-v3 | x86_64 | linux | X | none | none | none | none | none",
                     "row musl-v3: archive elapsed-VERSION-x86_64-linux.tar.gz "
                     "is named by row musl too"),
    "same_debian": ("musl-v3 | x86_64_v3 | linux | X | amd64 | none | none | none | none",
                    "row musl-v3: Debian architecture amd64 is named by row musl too"),
    "same_debian_in_one_row": ("musl-v3 | x86_64_v3 | linux | X | v3 v3 | none | none | none | none",
                               "row musl-v3: Debian architecture v3 is named by row "
                               "musl-v3 too"),
    "same_rpm": ("musl-v3 | x86_64_v3 | linux | X | none | x86_64 | none | none | none",
                 "row musl-v3: RPM architecture x86_64 is named by row musl too"),
    "same_preset": ("musl | x86_64_v3 | linux | X | none | none | none | none | none",
                    "row musl: preset musl is named by row musl too"),
    "unknown_system": ("musl-v3 | x86_64_v3 | macos | X | none | none | none | none | none",
                       'row musl-v3: system "macos" is not linux, windows or wasi'),
    "same_node": ("musl-v3 | x86_64_v3 | linux | X | none | none | none | linux-x64 | none",
                  "row musl-v3: Node platform-arch linux-x64 is named by row musl too"),
    "eight_fields": ("musl-v3 | x86_64_v3 | linux | X | none | none | none | none",
                     "row musl-v3: 8 fields, not 9"),
    "package_spelled": ("musl-v3 | x86_64_v3 | linux | X | none | none | none | none | "
                        "musl:Arm", 'row musl-v3: Debian package "musl:Arm"'),
    "no_machine": ("musl-v3 | x86_64_v3 | linux |  | none | none | none | none | none",
                   "row musl-v3: it names no machine"),
}


def main():
    with open(table.TABLE, encoding="utf-8") as text:
        as_is = text.read()
    print("the table as it is: %d rows" % len(table.read()))
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        for name, (change, expected) in CASES.items():
            path = os.path.join(folder, name + ".txt")
            with open(path, "w", encoding="utf-8") as faulty:
                faulty.write(as_is + change + "\n")
            try:
                table.read(path)
                faults.append("%s: read, not [%s]" % (name, expected))
            except table.TableFault as fault:
                if expected not in str(fault):
                    faults.append("%s: [%s], not [%s]" % (name, fault, expected))
                else:
                    print("%s: %s" % (name, expected))
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
