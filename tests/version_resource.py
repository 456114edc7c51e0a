#!/usr/bin/python3
"""Checks the version resource of a Windows program: the binary version that
Explorer shows as the file version, and each text field, read with pefile:

    tests/version_resource.py elapsed.exe 1.2.3
"""

import sys

import pefile  # python3-pefile

FIELDS = {
    "ProductName": "elapsed",
    "InternalName": "elapsed",
    "OriginalFilename": "elapsed.exe",
    "LegalCopyright": "Copyright (c) 2026 The elapsed developers",
}


def faults_of(path, version):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    faults = []
    major, minor, patch = (int(part) for part in version.split("."))
    wanted = ((major << 16) | minor, patch << 16)
    fixed = getattr(pe, "VS_FIXEDFILEINFO", [])
    if not fixed or any(
            (getattr(fixed[0], kind + "VersionMS"),
             getattr(fixed[0], kind + "VersionLS")) != wanted
            for kind in ("File", "Product")):
        faults.append("no binary file and product version %s.0" % version)
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update((key.decode("utf-8"), value.decode("utf-8"))
                               for key, value in table.entries.items())
    wanted_text = dict(FIELDS, FileVersion=version, ProductVersion=version)
    for key, value in wanted_text.items():
        if strings.get(key) != value:
            faults.append('no %s "%s", but "%s"' % (key, value,
                                                    strings.get(key)))
    description = strings.get("FileDescription", "")
    if not description or not all(" " <= c <= "~" for c in description):
        faults.append("no FileDescription of one line")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    faults = faults_of(sys.argv[1], sys.argv[2])
    if faults:
        sys.exit("%s:\n%s" % (sys.argv[1], "\n".join(faults)))
    print("%s: version %s in every field" % (sys.argv[1], sys.argv[2]))


if __name__ == "__main__":
    main()
