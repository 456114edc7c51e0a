#!/usr/bin/python3
"""Fails unless a Windows program carries the marks that an MSVC-style link
of ours sets: CET compatibility (/CETCOMPAT), which is an
EX_DLLCHARACTERISTICS debug entry with CET_COMPAT set, and control-flow guard
(/guard:cf), the GUARD_CF characteristic.

    tests/msvc_marks.py PROGRAM

Debian's python3, which python3-pefile is for.
"""

import sys

import pefile

IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20
IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT = 0x01
IMAGE_GUARD_CF_INSTRUMENTED = 0x100


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    program = sys.argv[1]
    image = pefile.PE(program)
    faults = []

    extended = 0
    for entry in getattr(image, "DIRECTORY_ENTRY_DEBUG", []):
        if entry.struct.Type == IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS:
            data = image.get_data(entry.struct.AddressOfRawData,
                                  entry.struct.SizeOfData)
            extended = int.from_bytes(data[:4], "little")
    if not extended & IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT:
        faults.append("is not marked CET-compatible")

    guard = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_GUARD_CF"]
    if not image.OPTIONAL_HEADER.DllCharacteristics & guard:
        faults.append("lacks GUARD_CF")

    for fault in faults:
        print("%s: %s" % (program, fault), file=sys.stderr)
    if faults:
        sys.exit(1)
    # Windows enforces the guard only through the guard fields of the load
    # configuration, which Visual Studio's C runtime fills in.
    config = getattr(image, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    instrumented = IMAGE_GUARD_CF_INSTRUMENTED
    if config is None:
        enforced = "no load configuration"
    elif getattr(config.struct, "GuardFlags", 0) & instrumented:
        enforced = "a load configuration with the guard's tables"
    else:
        enforced = "a load configuration without the guard's fields"
    print("%s: CET_COMPAT and GUARD_CF; %s%s" % (
        program, enforced, "" if "with the" in enforced
        else ", so Windows would not enforce the guard"))

if __name__ == "__main__":
    main()
