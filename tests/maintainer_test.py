#!/usr/bin/python3
"""Checks that a maintainer named with "&" and "\\" arrives in the .deb's
Maintainer and the .rpm's Packager as written, packing the build BUILD.

    tests/maintainer_test.py BUILD
"""

import glob
import os
import subprocess
import sys
import tempfile

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship import pack  # noqa: E402

MAINTAINER = "Build & Release \\ <release@example.org>"


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as out:
        pack.pack([build], out, MAINTAINER)
        debs = glob.glob(os.path.join(out, "*.deb"))
        rpms = glob.glob(os.path.join(out, "*.rpm"))
        if not debs or not rpms:
            sys.exit("%s packs no .deb and .rpm to look into" % build)
        deb = subprocess.run(["dpkg-deb", "--field", debs[0], "Maintainer"],
                             stdout=subprocess.PIPE, text=True,
                             check=True).stdout.rstrip("\n")
        rpm = subprocess.run(
            ["rpm", "--dbpath", out, "--query", "--package", "--queryformat",
             "%{PACKAGER}", rpms[0]], stdout=subprocess.PIPE, text=True,
            check=True).stdout
    if deb != MAINTAINER or rpm != MAINTAINER:
        sys.exit("Maintainer: [%s]\nPackager: [%s]\nnot [%s]"
                 % (deb, rpm, MAINTAINER))
    print("Maintainer and Packager: " + MAINTAINER)


if __name__ == "__main__":
    main()
