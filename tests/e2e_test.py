#!/usr/bin/env python3
"""Checks, with stand-ins for Wine and for the program, that e2e.py runs a
Windows program once more when Wine itself failed around a right line, and
that a program at fault fails all the same.

    tests/e2e_test.py
"""

import os
import shutil
import sys
import tempfile

# The tests' own folder gets no bytecode.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

LOADER_FAILURE = """printf 'Duration: 00:00:00.002\\r\\n'
echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion 'ns != LM_ID_BASE || i == nloaded' failed!" >&2
exit 127"""
# Wine, run as the tests run it: it runs the program, or fails once, or
# always.
WINES = {
    "wine": 'exec "$@"',
    "wine-failing-once": 'if mkdir "$0.failed" 2>/dev/null; then\n%s\nfi\nexec "$@"'
                         % LOADER_FAILURE,
    "wine-failing": LOADER_FAILURE,
}
# Programs: the right one, and each way of being wrong.
PROGRAMS = {
    "right": "printf 'Duration: 00:00:00.002\\r\\n'",
    "wrong-line": "printf 'Duration: 00:00:00.003\\r\\n'",
    "own-stderr": "printf 'Duration: 00:00:00.002\\r\\n'; echo oops >&2",
    "wrong-status": "printf 'Duration: 00:00:00.002\\r\\n'; exit 1",
    "silent": "exit 1",
}
# Each case: Wine, the program, whether the run passes, and what it says.
CASES = [
    ("wine-failing-once", "right", True, "Wine itself failed (status 127"),
    ("wine", "right", True, ""),
    ("wine-failing", "right", False, "exit status was 127"),
    ("wine-failing-once", "wrong-line", False, "stdout was"),
    ("wine", "own-stderr", False, "oops"),
    ("wine", "wrong-status", False, "exit status was 1, expected 0"),
    ("wine", "silent", False, "printed nothing"),
]


def write_script(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as script:
        script.write("#!/bin/sh\n%s\n" % body)
    os.chmod(path, 0o700)
    return path


def main():
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        wines = {name: write_script(folder, name, body) for name, body in WINES.items()}
        programs = {name: write_script(folder, name, body)
                    for name, body in PROGRAMS.items()}
        for wine, program, passes, words in CASES:
            shutil.rmtree(wines[wine] + ".failed", ignore_errors=True)
            notes, found = e2e.check_run(
                programs[program], [wines[wine]], True,
                [b"23:59:59.999", b"00:00:00.001"], 0, "Duration: 00:00:00.002",
                folder)
            said = "\n".join(notes + found)
            outcome = "passes" if not found else "fails"
            if (not found) != passes or words not in said:
                faults.append("%s under %s %s, saying:\n%s"
                              % (program, wine, outcome, said))
            else:
                print("%s under %s %s, as it should" % (program, wine, outcome))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
