#!/usr/bin/env python3
"""Watches a static ELF program run and fails unless its RELRO is in force.

    tests/relro_in_force.py PROGRAM [RUNNER...]

Runs PROGRAM once on a valid pair of readings, natively under strace or, with
a RUNNER such as `qemu-aarch64` or `qemu-arm -cpu arm1176`, under that qemu's
own -strace, and fails unless, before the first write, exactly one mprotect
with PROT_READ alone succeeds on a range that holds the page-rounded span of
the program's PT_GNU_RELRO header: its start and its end rounded down to the
page size, as glibc rounds them. A second such call would be one the C library
made already. Where that rounding leaves no page, no call may be made.

The load address comes from the trace: natively from strace's instruction
pointer and stack trace (-i -k) at the call, under qemu from the entry point
that -d page logs.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile

ARGUMENTS = ["1:00:00.000", "2:00:00.000"]
PT_LOAD = 1
PT_GNU_RELRO = 0x6474E552


def read_headers(path):
    """(entry, [(type, offset, vaddr, memsz)...]) of a little-endian ELF."""
    with open(path, "rb") as elf:
        data = elf.read()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        sys.exit("%s: not a little-endian ELF program" % path)
    wide = data[4] == 2
    if wide:
        entry, phoff = struct.unpack_from("<QQ", data, 0x18)
        phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    else:
        entry, phoff = struct.unpack_from("<II", data, 0x18)
        phentsize, phnum = struct.unpack_from("<HH", data, 0x2A)
    headers = []
    for i in range(phnum):
        at = phoff + i * phentsize
        if wide:
            kind, _, offset, vaddr, _, _, memsz = struct.unpack_from(
                "<IIQQQQQ", data, at)
        else:
            kind, offset, vaddr, _, _, memsz = struct.unpack_from(
                "<IIIIII", data, at)
        headers.append((kind, offset, vaddr, memsz))
    return entry, headers


def vaddr_of_offset(headers, offset):
    for kind, start, vaddr, memsz in headers:
        if kind == PT_LOAD and start <= offset < start + memsz:
            return vaddr + offset - start
    sys.exit("file offset %#x lies in no loaded segment" % offset)


def trace_natively(program, headers):
    """[(address, length, protection, result)] of the mprotect calls before
    the first write, the load address, and the trace."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "trace")
        subprocess.run(["strace", "-i", "-k", "-o", log, "-e",
                        "trace=mprotect,write,writev", program, *ARGUMENTS],
                       check=True, stdout=subprocess.DEVNULL)
        with open(log) as trace:
            lines = trace.read().splitlines()
    calls = []
    base = None
    written = False
    for i, line in enumerate(lines):
        pointer = re.match(r"\[([0-9a-f]+)\] ", line)
        # The innermost frame of a call's stack is the system call in the
        # program's own code: its address less its place in the file.
        frame = re.search(r"\[0x([0-9a-f]+)\]$", lines[i + 1]) if (
            pointer and i + 1 < len(lines)) else None
        if frame and base is None:
            base = int(pointer.group(1), 16) - vaddr_of_offset(
                headers, int(frame.group(1), 16))
        written = written or re.match(r"\[[0-9a-f]+\] writev?\(", line)
        call = re.match(r"\[[0-9a-f]+\] mprotect\((0x[0-9a-f]+), (\d+), "
                        r"([A-Z_|]+)\) = (-?\d+)", line)
        if call and not written:
            calls.append((int(call.group(1), 16), int(call.group(2)),
                          call.group(3), int(call.group(4))))
    return calls, base, lines


def trace_under(runner, program, entry):
    """As trace_natively, for a program that RUNNER, a qemu, runs."""
    run = subprocess.run([*runner, "-strace", "-d", "page", program,
                          *ARGUMENTS], check=True, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    lines = run.stderr.splitlines()
    calls = []
    base = None
    for line in lines:
        logged = re.match(r"entry +0x([0-9a-f]+)$", line)
        if logged:
            base = int(logged.group(1), 16) - entry
        if re.match(r"\d+ writev?\(", line):
            break
        call = re.match(r"\d+ mprotect\((0x[0-9a-f]+),(\d+),([A-Z_|]+)\) = "
                        r"(-?\d+)", line)
        if call:
            calls.append((int(call.group(1), 16), int(call.group(2)),
                          call.group(3), int(call.group(4))))
    return calls, base, lines


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[1])
    program, runner = sys.argv[1], sys.argv[2:]
    entry, headers = read_headers(program)
    relro = [(vaddr, memsz) for kind, _, vaddr, memsz in headers
             if kind == PT_GNU_RELRO]
    if len(relro) != 1:
        sys.exit("%s: %d PT_GNU_RELRO headers, not one" % (program, len(relro)))
    page = os.sysconf("SC_PAGE_SIZE")
    start = relro[0][0] // page * page
    end = (relro[0][0] + relro[0][1]) // page * page

    if runner:
        calls, base, lines = trace_under(runner, program, entry)
    else:
        calls, base, lines = trace_natively(program, headers)
    protecting = [c for c in calls if c[2] == "PROT_READ" and c[3] == 0]
    if start == end:
        ok = not protecting
        what = "no whole page of %d bytes to protect" % page
    else:
        if base is None:
            sys.exit("%s: the trace does not give the load address:\n%s" % (
                program, "\n".join(lines)))
        covering = [c for c in protecting
                    if c[0] <= base + start and base + end <= c[0] + c[1]]
        ok = len(covering) == 1
        what = "%#x to %#x, at a load address of %#x" % (
            base + start, base + end, base)
    if not ok:
        sys.exit("%s: RELRO is not in force exactly once before the first "
                 "write (%s); the trace:\n%s" % (program, what,
                                                 "\n".join(lines)))
    for address, length, protection, result in calls:
        print("%s: mprotect(%#x, %d, %s) = %d" % (
            program, address, length, protection, result))
    print("%s: RELRO in force before the first write: %s" % (program, what))


if __name__ == "__main__":
    main()
