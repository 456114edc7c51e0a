"""Each object of ours is what its own compile command makes with the floor
of mitigations appended, and nothing in its translation unit opts code out
of one. Rules: doc/security.md#how-to-check-them.
"""

import filecmp
import os
import re
import shutil
import subprocess
import tempfile
from ship.commands import cached, command_of, is_ours, run_with, unplaced


# What opts code out of a mitigation, as the preprocessor leaves it: an
# attribute by any spelling of its name (optimize, __optimize__), a
# _Pragma, which it has turned into #pragma, or a #pragma.
OPT_OUT_SOURCE = re.compile(
    r"\b_*(no_stack_protector|optimize|no_split_stack|nocf_check|"
    r"safebuffers|strict_gs_check|check_stack)_*\b|"
    r"\b_*target(_clones)?_*\s*\(|branch-protection|"
    r"#\s*pragma\s+(GCC|clang)\s+(optimize|target|attribute|push_options)")


# Words of a compile command that make code only at the link.
LINK_TIME = r"^(-flto|[/-]GL$)"


# The preprocessor's record of where the lines that follow come from.
LINE_MARKER = re.compile(r'^#(?:line)? ([0-9]+) "(.*)"((?: [1-4])*)$')


def reference_compile(entry, machine, output):
    """Compiles the object's own command, with the floor appended; returns
    the floor."""
    words, msvc = unplaced(entry)
    floor = floor_of(machine, msvc)
    run_with(entry, words, floor + (["/Fo" + output] if msvc else
                                    ["-o", output]))
    return floor


def preprocessed(entry):
    """The translation unit as the compiler sees it: its own command, with
    the preprocessor alone, so that every header, however included, and
    every macro is expanded."""
    words, msvc = unplaced(entry)
    words = [word for word in words if word not in ("-c", "/c")]
    return run_with(entry, words, ["/E"] if msvc else ["-E"])


def floor_of(machine, msvc):
    if msvc:
        return ["/GS", "/guard:cf"]
    flags = ["-fstack-protector-strong"]
    if machine != "pe":
        flags.append("-fstack-clash-protection")
    if machine == "EM_X86_64":
        flags.append("-fcf-protection=full")
    if machine == "EM_AARCH64":
        flags.append("-mbranch-protection=standard")
    return flags


def scan_sources(program, build, entries):
    """No translation unit of ours, as the preprocessor gives it, opts out
    of a mitigation."""
    home = cached(build, "CMAKE_HOME_DIRECTORY")
    for entry in entries:
        # Where each line comes from, and whether from the compiler's own
        # headers, outside our tree, whose intrinsics switch on their own
        # targets.
        path, number, system = entry["file"], 0, False
        for line in preprocessed(entry).splitlines():
            marker = LINE_MARKER.match(line)
            if marker:
                path = os.path.normpath(os.path.join(entry["directory"],
                                                     marker.group(2)))
                number = int(marker.group(1)) - 1
                system = " 3" in marker.group(3) and not is_ours(
                    path, home, build)
                continue
            number += 1
            if not system and OPT_OUT_SOURCE.search(line):
                program.fault("%s:%d opts out of a mitigation: %s" % (
                    os.path.relpath(path, home), number, line.strip()))


def check_objects(program, machine, build, objects):
    """Each object of ours is, byte for byte, what its own compile command
    makes with the floor appended last: appending the floor changes
    nothing, so the build gave the object all of it. The object that the
    floor makes is kept in BUILD/floor/, for diffoscope to say where the two
    differ."""
    strip = cached(build, "CMAKE_STRIP")
    faults = len(program.faults)
    for path, entry in sorted(objects.items()):
        name = os.path.relpath(path, build)
        if any(re.match(LINK_TIME, word) for word in command_of(entry)):
            program.fault("%s holds code for link-time optimisation, made "
                          "only at the link, where its floor cannot be "
                          "compared" % name)
            continue
        reference = os.path.join(build, "floor", name)
        os.makedirs(os.path.dirname(reference), exist_ok=True)
        floor = reference_compile(entry, machine, reference)
        if same_code(path, reference, debug_of(entry) and strip):
            continue
        program.fault("%s is not what its own compile command makes with %s "
                      "appended (diffoscope %s %s says where)" % (
                          name, " ".join(floor), name,
                          os.path.relpath(reference, build)))
    if len(program.faults) == faults:
        program.note("its %d objects of ours are each what their own compile "
                     "command makes with %s appended" % (
                         len(objects), " ".join(floor)))


def debug_of(entry):
    """Whether the compile command asks for debug information, which, as
    GCC writes it, records the command's own words."""
    return any(re.match(r"^(-g|-g[1-3]|-ggdb[0-3]?|-gdwarf(-[0-9])?)$", word)
               for word in command_of(entry))


def same_code(built, reference, strip):
    """Whether the objects are the same bytes; with STRIP, the build's
    strip, whether they are once both lose their debug information."""
    if filecmp.cmp(built, reference, shallow=False):
        return True
    if not strip:
        return False
    with tempfile.TemporaryDirectory() as scratch:
        copies = [os.path.join(scratch, side) for side in ("built", "floor")]
        for source, copy in zip((built, reference), copies):
            shutil.copyfile(source, copy)
            subprocess.run([strip, "--strip-debug", copy], check=True)
        return filecmp.cmp(copies[0], copies[1], shallow=False)
