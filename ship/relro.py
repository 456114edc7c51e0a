"""Watches a static ELF program run and fails unless its RELRO is in force.

    scripts/ship relro-in-force PROGRAM [RUNNER...]

Runs PROGRAM on a valid pair of readings and on one case of each kind of
error (shape, scan, range, count), natively under strace or, with a RUNNER
such as `qemu-aarch64` or `qemu-arm -cpu arm1176`, under that qemu's own
-strace. Each run must exit as the program should and, before its first
write (an error line is a write too), make exactly one mprotect with
PROT_READ alone that succeeds on a range holding the page-rounded span of the
program's PT_GNU_RELRO header: its start and its end rounded down to 4 KiB,
as the C library rounds them on a system of 4 KiB pages, which every
program we ship runs on. A second such call would be one the C library made
already. Every system call before it must be one of the C library's
start-up (START_UP): the program's own code, which reads the arguments,
makes none until RELRO is in force. After that call, no mprotect,
pkey_mprotect, mmap, mremap or munmap may touch the span until the program
exits. A span that covers no whole 4 KiB page fails: nothing of it could be
protected.

The load address comes from the trace: natively from strace's instruction
pointer and stack trace (-i -k) at a call, under qemu from the entry point
that -d page logs.
"""

import os
import re
import subprocess
import sys
import tempfile

from elftools.elf.elffile import ELFFile  # python3-pyelftools

# What each run passes the program, and the status it must exit with.
RUNS = [
    ("success", ["1:00:00.000", "2:00:00.000"], 0),
    ("shape error", ["1:00", "2:00:00.000"], 1),
    ("scan error", ["12:3a:56.789", "2:00:00.000"], 1),
    ("range error", ["24:00:00.000", "2:00:00.000"], 1),
    ("count error", [], 1),
]
PAGE = 4096
# The calls that can change what the span's pages are or allow.
MAPPING = ("mprotect", "pkey_mprotect", "mmap", "mmap2", "mremap", "munmap")
WRITES = ("write", "writev")
# The calls that musl's and glibc's start-up of a static program make before
# main: the thread pointer and its ID, the heap, glibc's look at the stack
# limit, its own name and the random canary, qemu's record of the exec, and
# the kernel's name, which Debian 13's glibc asks for on aarch64.
START_UP = ("execve", "brk", "arch_prctl", "set_thread_area", "set_tls",
            "set_tid_address", "set_robust_list", "rseq", "prlimit64",
            "readlink", "readlinkat", "getrandom", "uname")


def read_headers(path):
    """(entry, [(type, offset, vaddr, memsz)...]) of an ELF program."""
    with open(path, "rb") as program:
        if program.read(4) != b"\x7fELF":
            sys.exit("%s: not an ELF program" % path)
        elf = ELFFile(program)
        return elf["e_entry"], [
            (segment["p_type"], segment["p_offset"], segment["p_vaddr"],
             segment["p_memsz"]) for segment in elf.iter_segments()]


def vaddr_of_offset(headers, offset):
    for kind, start, vaddr, memsz in headers:
        if kind == "PT_LOAD" and start <= offset < start + memsz:
            return vaddr + offset - start
    sys.exit("file offset %#x lies in no loaded segment" % offset)


def number(text):
    text = text.strip()
    if text == "NULL":
        return 0
    try:
        return int(text, 0)
    except ValueError:
        return None


def call_of(name, arguments, result):
    """(name, [numbers or texts], result) of one traced call."""
    values = []
    for argument in arguments.split(","):
        value = number(argument)
        values.append(argument.strip() if value is None else value)
    return name, values, number(result.split()[0]) if result else None


def trace_natively(program, headers, arguments):
    """The calls traced in order, the load address, the exit status and the
    trace."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "trace")
        run = subprocess.run(
            ["strace", "-i", "-k", "-o", log, program, *arguments],
            stdout=subprocess.DEVNULL, check=False)
        with open(log) as trace:
            lines = trace.read().splitlines()
    calls = []
    base = None
    for i, line in enumerate(lines):
        pointer = re.match(r"\[([0-9a-f]+)\] ", line)
        # The innermost frame of a call's stack is the system call in the
        # program's own code: its address less its place in the file.
        # execve's pointer is the old program's.
        frame = re.search(r"\[0x([0-9a-f]+)\]$", lines[i + 1]) if (
            pointer and i + 1 < len(lines) and
            not re.match(r"\[[0-9a-f]+\] execve\(", line)) else None
        if frame and base is None:
            base = int(pointer.group(1), 16) - vaddr_of_offset(
                headers, int(frame.group(1), 16))
        call = re.match(r"\[[0-9a-f]+\] (\w+)\((.*)\) += (.*)$", line)
        if call:
            calls.append(call_of(*call.groups()))
    return calls, base, run.returncode, lines


def trace_under(runner, program, entry, arguments):
    """As trace_natively, for a program that RUNNER, a qemu, runs."""
    run = subprocess.run([*runner, "-strace", "-d", "page", program,
                          *arguments], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=False)
    lines = run.stderr.splitlines()
    calls = []
    base = None
    for line in lines:
        logged = re.match(r"entry +0x([0-9a-f]+)$", line)
        if logged:
            base = int(logged.group(1), 16) - entry
        call = re.match(r"\d+ (\w+)\((.*)\) = (.*)$", line)
        if call:
            calls.append(call_of(*call.groups()))
    return calls, base, run.returncode, lines


def touched(call):
    """The ranges (start, length) a successful mapping call changed."""
    name, values, result = call
    if result is None or result == -1 or not values:
        return []
    if name in ("mprotect", "pkey_mprotect", "munmap"):
        return [(values[0], values[1])]
    if name in ("mmap", "mmap2"):
        return [(result, values[1])]
    if name == "mremap":
        return [(values[0], values[1]), (result, values[2])]
    return []


def overlaps(ranges, start, end):
    return any(isinstance(at, int) and isinstance(length, int) and
               at < end and start < at + length for at, length in ranges)


def check_run(program, runner, entry, headers, span, kind, arguments, status):
    """None if RELRO is in force through the run, else what went wrong."""
    if runner:
        calls, base, exited, lines = trace_under(runner, program, entry,
                                                 arguments)
    else:
        calls, base, exited, lines = trace_natively(program, headers,
                                                    arguments)
    trace = "\n".join(lines)
    if base is None:
        return "the trace of the %s run does not give the load address:\n%s" % (
            kind, trace)
    start, end = base + span[0], base + span[1]
    where = "%#x to %#x, at a load address of %#x" % (start, end, base)
    first_write = next((i for i, call in enumerate(calls)
                        if call[0] in WRITES), len(calls))
    protecting = [i for i, (name, values, result) in enumerate(calls)
                  if i < first_write and name == "mprotect" and
                  result == 0 and values[2] == "PROT_READ" and
                  values[0] <= start and end <= values[0] + values[1]]
    faults = []
    if len(protecting) != 1:
        faults.append("RELRO is not in force exactly once before the first "
                      "write")
    else:
        own = [name for name, _, _ in calls[:protecting[0]]
               if name not in START_UP]
        if own:
            faults.append("the program made %s before RELRO was in force, "
                          "calls of its own code, not of its C library's "
                          "start-up" % ", ".join(own))
    for name, values, result in calls[protecting[0] + 1 if protecting else 0:]:
        if overlaps(touched((name, values, result)), start, end):
            faults.append("%s touches the span after it was made read-only" %
                          name)
    if exited != status:
        faults.append("the program exited %d, not %d" % (exited, status))
    if faults:
        return "in the %s run (%s): %s; the trace:\n%s" % (
            kind, where, "; ".join(faults), trace)
    for name, values, result in calls:
        if name in MAPPING and kind == RUNS[0][0]:
            print("%s, %s run: %s(%s) = %s" % (
                program, kind, name, ", ".join(
                    "%#x" % v if isinstance(v, int) else v for v in values),
                result))
    print("%s, %s run: RELRO in force before the program's first call of "
          "its own, and to the end: %s" % (program, kind, where))
    return None


def main(program, runner):
    """Watches PROGRAM, through RUNNER, and exits with its faults."""
    entry, headers = read_headers(program)
    relro = [(vaddr, memsz) for kind, _, vaddr, memsz in headers
             if kind == "PT_GNU_RELRO"]
    if len(relro) != 1:
        sys.exit("%s: %d PT_GNU_RELRO headers, not one" % (program, len(relro)))
    span = (relro[0][0] // PAGE * PAGE,
            (relro[0][0] + relro[0][1]) // PAGE * PAGE)
    if span[0] == span[1]:
        sys.exit("%s: its RELRO span, %#x bytes from %#x, covers no whole "
                 "page of %d bytes, so nothing of it can be made read-only" % (
                     program, relro[0][1], relro[0][0], PAGE))
    faults = [fault for fault in (
        check_run(program, runner, entry, headers, span, kind, arguments,
                  status)
        for kind, arguments, status in RUNS) if fault]
    if faults:
        sys.exit("%s:\n%s" % (program, "\n".join(faults)))

