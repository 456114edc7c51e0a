"""Fails unless every PROGRAM carries the exploit mitigations we build with:
what its file shows, and, where it still has its symbols and lies in the
build that made it, what that build shows of our code in it.

    scripts/ship hardening [--static] [--extra-flags=FLAGS] PROGRAM...

What each check holds a program to, and why: doc/security.md#how-to-check-them.
"""

import json
import os
import shlex
import sys

from ship.build import build_of
from ship.commands import link_words, msvc_style, words_of
from ship.flags import Flags, check_flags
from ship.floor import check_objects, scan_sources
from ship.headers import Program, check_elf, check_pe
from ship.inputs import Objects, check_guard_code
from ship.linkmap import LinkMap


def read_build(program, build):
    """What BUILD, the build that PROGRAM lies in, says of its making: its
    link map, the commands that linked it (their words as words_of gives
    them), and each input accounted for; raises RuntimeError where the build
    cannot say."""
    map_path = os.path.splitext(program)[0] + ".map"
    commands_path = os.path.join(build, "compile_commands.json")
    for needed in (map_path, commands_path):
        if not os.path.isfile(needed):
            raise RuntimeError("its build has no %s to name what went into "
                               "it" % os.path.basename(needed))
    with open(map_path, encoding="utf-8", errors="replace") as text:
        link_map = LinkMap(text.read())
    with open(commands_path, encoding="utf-8") as text:
        commands = json.load(text)
    here = os.path.dirname(os.path.abspath(program))
    links = words_of(link_words(build, program), here,
                     any(msvc_style(entry) for entry in commands))
    inputs = [os.path.normpath(os.path.join(here, word)) for word in links
              if word.endswith((".a", ".lib"))]
    return link_map, links, Objects(build, program, link_map, commands,
                                    inputs)


def check_build(program, machine, extra):
    """What the build that made the program shows of it: its inputs, its
    commands, its sources and its objects."""
    build = build_of(program.path)
    if build is None:
        program.note("its functions are not checked: it lies in no build")
        return
    link_map, links, objects = read_build(program.path, build)
    for fault in objects.faults:
        program.fault(fault)
    if not objects.ours:
        program.fault("its link map names no object of ours")
        return
    flags = Flags(build, program.path, extra)
    check_flags(program, flags, objects.ours.values(), links)
    check_guard_code(program, link_map, objects, flags.home)
    scan_sources(program, build, objects.ours.values())
    check_objects(program, machine, build, objects.ours)


def check(path, static, extra):
    program = Program(path, static)
    if not os.path.isfile(path):
        program.fault("is no file")
        return program
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] == b"\x7fELF":
        machine, symbols = check_elf(program, path)
    elif data[:2] == b"MZ":
        machine, symbols = check_pe(program, data)
    elif data[:4] == b"\0asm":
        program.note("a WebAssembly module, which keeps its code and every "
                     "return address out of its memory: none of these "
                     "mitigations has anything to act on there")
        program.verdict = "nothing to harden"
        return program
    else:
        program.fault("is neither an ELF, a PE nor a WebAssembly program")
        return program
    if symbols:
        try:
            check_build(program, machine, extra)
        except (RuntimeError, OSError) as error:
            program.fault(str(error))
    else:
        program.note("stripped, so its functions cannot be seen here")
    return program


def main(static, extra_flags, paths):
    """Checks each of PATHS, and exits with the faults where any has one."""
    extra = [word for flags in extra_flags
             for word in words_of(shlex.split(flags), ".", False)]
    faults = []
    for path in paths:
        program = check(path, static, extra)
        for note in program.notes:
            print(note)
        if program.faults:
            faults += program.faults
        else:
            print("%s: %s" % (path, program.verdict))
    if faults:
        sys.stdout.flush()
        sys.exit("\n".join(faults))
