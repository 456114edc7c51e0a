#!/usr/bin/python3
"""Fails unless a Windows program carries the marks that an MSVC-style
build of ours sets: CET compatibility (/CETCOMPAT), which is an
EX_DLLCHARACTERISTICS debug entry with CET_COMPAT set, and control-flow guard
(/guard:cf), the GUARD_CF characteristic, which the link sets; and, since
the guard is only as good as the code that was compiled for it, unless every
object of ours that the link map (PROGRAM with .map in place of .exe) names
was compiled with /guard:cf, as its @feat.00 symbol says.

    tests/msvc_marks.py PROGRAM

Debian's python3, which python3-pefile is for.
"""

import os
import re
import subprocess
import sys

import pefile

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship import commands, hardening  # noqa: E402

# @feat.00's bit for an object compiled with /guard:cf.
FEATURE_GUARD_CF = 0x800


def features(path, readobj):
    """The value of a COFF object's @feat.00 symbol, as llvm-readobj gives
    it, or None."""
    listed = subprocess.run([readobj, "--symbols", path],
                            stdout=subprocess.PIPE, text=True,
                            check=True).stdout
    found = re.search(r"Name: @feat\.00\n\s*Value: ([0-9]+)", listed)
    return int(found.group(1)) if found else None


def unguarded_objects(program):
    """The objects of ours in PROGRAM that were not compiled with
    /guard:cf, or a fault that keeps them from being read."""
    build = hardening.build_of(program)
    if build is None:
        return ["lies in no build, so its objects cannot be read"]
    try:
        _, _, accounted = hardening.read_build(program, build)
    except RuntimeError as error:
        return [str(error)]
    objects = accounted.ours
    if not objects:
        return ["its link map names no object of ours"]
    faults = list(accounted.faults)
    # The build's LLVM tools: its objdump, which the toolchain finds, and
    # the llvm-readobj beside it.
    readobj = commands.cached(build, "ELAPSED_LLVM_OBJDUMP").replace(
        "llvm-objdump", "llvm-readobj")
    for path in sorted(objects):
        value = features(path, readobj)
        if value is None or not value & FEATURE_GUARD_CF:
            faults.append("%s was not compiled with /guard:cf" %
                          os.path.relpath(path, build))
    return faults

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
    faults += unguarded_objects(program)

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
    print("%s: CET_COMPAT and GUARD_CF, each object of ours compiled with "
          "/guard:cf; %s%s" % (
        program, enforced, "" if "with the" in enforced
        else ", so Windows would not enforce the guard"))

if __name__ == "__main__":
    main()
