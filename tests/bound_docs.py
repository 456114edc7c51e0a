#!/usr/bin/env python3
"""Checks that doc/packaging.md gives the bounds of a build nobody vouches
for as ship/root.py holds it to them, and the disk an entry counts for as
ship/sandbox.py counts it.

    tests/bound_docs.py PACKAGING
"""

import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, __file__.rsplit("/", 2)[0])
from ship import root, sandbox  # noqa: E402

SAID = re.compile(r"is held to (\d+) s of time, (\d+) MiB of memory [^,]*, "
                  r"(\d+) MiB of disk \(its work folder, each entry counted "
                  r"as (\d+) KiB at least, and its output\) and (\d+) "
                  r"processes")


def main():
    with open(sys.argv[1], encoding="utf-8") as text:
        found = SAID.search(" ".join(text.read().split()))
    if not found:
        sys.exit("%s gives no bounds of a build nobody vouches for" %
                 sys.argv[1])
    said = dict(zip(("time", "memory", "disk", "entry", "processes"),
                    (int(value) for value in found.groups())))
    said["memory"] <<= 20
    said["disk"] <<= 20
    entry = said.pop("entry") << 10
    if said != root.UNVOUCHED or entry != sandbox.ENTRY_BYTES:
        sys.exit("%s gives the bounds %s, each entry at %d bytes, and "
                 "ship/root.py holds a build to %s, ship/sandbox.py counts "
                 "%d" % (sys.argv[1], said, entry, root.UNVOUCHED,
                         sandbox.ENTRY_BYTES))
    print("%s gives the bounds ship/root.py holds a build to" % sys.argv[1])


if __name__ == "__main__":
    main()
