#!/usr/bin/env python3
"""Checks that scripts/ship check-release runs on a host without pefile and
pyelftools, which only the hardening checks need: a bare Debian has neither
once scripts/install-deps check has run. It runs the proof of a folder that
holds no release, with both modules made unimportable, and wants the
verdict, not an ImportError.

    tests/proof_imports.py
"""

import os
import runpy
import sys
import tempfile

SHIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                    "scripts", "ship")


def main():
    sys.dont_write_bytecode = True
    for name in ("pefile", "elftools"):
        sys.modules[name] = None  # an import of it fails
    with tempfile.TemporaryDirectory() as empty:
        sys.argv = [SHIP, "check-release", empty]
        try:
            runpy.run_path(SHIP, run_name="__main__")
        except SystemExit as end:
            if end.code != 1:
                sys.exit("the proof of an empty folder exited %s, not 1"
                         % end.code)
    print("scripts/ship check-release runs without pefile and pyelftools")


if __name__ == "__main__":
    main()
