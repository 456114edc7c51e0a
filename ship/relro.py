"""Watches a static ELF program run, on a valid pair of readings and on an
error of each kind, and fails unless its RELRO is in force before its own
code runs, and to the end:

    scripts/ship relro-in-force PROGRAM [RUNNER...]

natively under strace, or under RUNNER's qemu -strace. What a run must show,
and why: doc/security.md#how-to-check-them.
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


# A traced call, as strace -i gives it, "[POINTER] NAME(ARGUMENTS) = RESULT",
# or qemu's -strace, "PID NAME(ARGUMENTS) = RESULT".
CALL = re.compile(r"(?:\[[0-9a-f]+\]|\d+) (\w+)\((.*)\) += (.*)$")


def traced(program, runner, entry, headers, arguments):
    """The calls of one run in order, the load address, the exit status and
    the trace: natively under strace, or under RUNNER's qemu -strace."""
    if runner:
        run = subprocess.run([*runner, "-strace", "-d", "page", program,
                              *arguments], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=False)
        lines = run.stderr.splitlines()
    else:
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "trace")
            run = subprocess.run(
                ["strace", "-i", "-k", "-o", log, program, *arguments],
                stdout=subprocess.DEVNULL, check=False)
            with open(log) as trace:
                lines = trace.read().splitlines()
    calls = [call_of(*found.groups()) for found in map(CALL.match, lines)
             if found]
    return calls, load_address(lines, runner, entry, headers), \
        run.returncode, lines


def load_address(lines, runner, entry, headers):
    """Where the program was loaded: under qemu, the entry point that
    -d page logs, less the program's; natively, a call's instruction
    pointer less its place in the file, which the innermost frame of its
    stack gives (execve's pointer is the old program's)."""
    for number, line in enumerate(lines):
        if runner:
            logged = re.match(r"entry +0x([0-9a-f]+)$", line)
            if logged:
                return int(logged.group(1), 16) - entry
            continue
        pointer = re.match(r"\[([0-9a-f]+)\] ", line)
        frame = re.search(r"\[0x([0-9a-f]+)\]$", lines[number + 1]) if (
            pointer and number + 1 < len(lines) and
            not re.match(r"\[[0-9a-f]+\] execve\(", line)) else None
        if frame:
            return int(pointer.group(1), 16) - vaddr_of_offset(
                headers, int(frame.group(1), 16))
    return None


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
    calls, base, exited, lines = traced(program, runner, entry, headers,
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

