#!/usr/bin/env python3
"""The end-to-end table, e2e_cases.txt, run against one program.

    tests/e2e.py [--crlf] [--node] [--case NAME]... [RUNNER...] PROGRAM

Each case runs PROGRAM, through RUNNER where one is given (an emulator, Wine,
valgrind), and passes when it prints exactly the case's line and a line feed
on standard output, nothing on standard error, and exits with the case's
status. --crlf asks for the carriage return that a Windows C runtime writes
before each line feed; --node says that Node stands between the program and
its command line and standard output. Each --case runs that case alone and
prints "SKIP: reason" where it cannot run here, as CTest expects; with none,
the whole table runs and a summary line is printed. Exit status 0 when no
case failed.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e_cases.txt")
# A Windows command line is at most 32767 UTF-16 characters, each argument
# taking its quotes and a space besides.
WINDOWS_LINE_LIMIT = 32767
ARGUMENT_OVERHEAD = 3
# What Wine itself says when it, not the program, failed.
WINE_DIAGNOSTIC = re.compile(
    rb"(^|\n)(Inconsistency detected by ld\.so: |wine: |wineserver: |[0-9a-f]+:err:)")
# Where standard output goes in a case that cannot read it back, as the
# POSIX shell script that runs "$@" so.
OUTPUT_TARGETS = {
    ">/dev/full": 'exec "$@" >/dev/full',
    ">&-": 'exec "$@" >&-',
    # A FIFO opened for reading and writing has a reader while its write end
    # is opened, and then none: a pipe whose only reader is gone.
    ">reader-gone": 'dir=$(mktemp -d) && mkfifo "$dir/pipe" &&'
                    ' exec 3<>"$dir/pipe" 4>"$dir/pipe" 3<&- && rm -r "$dir" &&'
                    ' exec "$@" >&4 4>&-',
    ">file-size-limit": 'dir=$(mktemp -d) || exit 99\n'
                        'prlimit --fsize=10 "$@" >"$dir/out"\n'
                        'status=$?\nrm -r "$dir"\nexit $status',
}


class Case:
    def __init__(self, name, status, line, arguments):
        self.name = name
        self.status = status
        self.line = line
        self.arguments = arguments


def decode_argument(text):
    """The bytes that an argument of the table stands for."""
    if text == '""':
        return b""
    repeat = re.fullmatch(r"repeat\(([0-9]+),(.*)\)", text)
    if repeat:
        return decode_argument(repeat.group(2)) * int(repeat.group(1))
    parts = re.split(r"\\x([0-9a-fA-F]{2})", text)
    return b"".join(part.encode() if index % 2 == 0 else bytes([int(part, 16)])
                    for index, part in enumerate(parts))


def read_table(path=TABLE):
    """Every case of the table at PATH, in its order."""
    cases = []
    with open(path, encoding="utf-8") as table:
        for row in table:
            if row.startswith("#") or "|" not in row:
                continue
            fields = [field.strip() for field in row.rstrip("\n").split("|")]
            name, status, line = fields[:3]
            cases.append(Case(name, int(status), line,
                              [decode_argument(field) for field in fields[3:]]))
    return cases


def skip_reason(case, crlf, node):
    """Why CASE cannot run here, or None."""
    if case.line.startswith(">") and os.name == "nt":
        return "no POSIX shell to redirect the output"
    # A file-size limit is a POSIX resource limit, which no Windows program
    # meets; under Wine, the write that passes it kills Wine itself.
    if case.line == ">file-size-limit" and crlf:
        return "no file-size limit on Windows"
    # Node opens /dev/null in place of a closed standard output before any
    # script runs, so a write there succeeds.
    if case.line == ">&-" and node:
        return "Node opens /dev/null in place of a closed standard output"
    length = sum(len(argument) + ARGUMENT_OVERHEAD for argument in case.arguments)
    if crlf and length > WINDOWS_LINE_LIMIT:
        return "longer than any Windows command line"
    for argument in case.arguments:
        try:
            argument.decode("utf-8")
        except UnicodeDecodeError:
            # Node decodes its command line as UTF-8 and puts U+FFFD in place
            # of what is not, which tests/npm_install.sh shows; Wine, started
            # from a UTF-8 locale, hands on an argument as typed only when
            # it is UTF-8.
            if node:
                return "not UTF-8, which Node decodes to U+FFFD"
            if crlf:
                return "not UTF-8, which no Windows command line carries"
    return None


def show(data):
    return data.decode("utf-8", "backslashreplace").replace("\r", "\\r").replace("\n", "\\n")


def run_once(command, folder):
    """Runs COMMAND with its streams caught in files of FOLDER, byte for byte."""
    stem = os.path.join(folder, "run-%016x" % random.getrandbits(64))
    with open(stem + ".out", "w+b") as out, open(stem + ".err", "w+b") as err:
        status = subprocess.call(command, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=err)
        out.seek(0)
        err.seek(0)
        caught = out.read(), err.read()
    os.remove(stem + ".out")
    os.remove(stem + ".err")
    return status, caught[0], caught[1]


def check_run(program, runner, crlf, arguments, status, line, folder):
    """The faults of one run of PROGRAM with ARGUMENTS: none when it prints
    LINE, writes nothing on standard error and exits with STATUS."""
    expected = (line + ("\r\n" if crlf else "\n")).encode()
    command = list(runner)
    if line.startswith(">"):
        command = ["sh", "-c", OUTPUT_TARGETS[line], "sh"] + command
        expected = b""
    if os.name == "nt":
        # Windows takes a command line of characters, never of bytes.
        arguments = [argument.decode("utf-8") for argument in arguments]
    command += [program] + arguments
    notes = []
    # Under Wine, a run has now and then ended at once with status 1 and
    # nothing on either stream: twice in some five thousand runs, both in the
    # release's builds, and never when we tried to make it happen again;
    # natively and under qemu, never. Once in some 1,400 runs, the right line
    # came out but the host's loader failed as Wine exited, with status 127
    # and its diagnostic on standard error. A run of a Windows program that
    # ends either way is made once more, and said so. The program itself
    # exits only with 0 or 1, so one that prints nothing, a wrong line or its
    # own words on standard error, or exits 1 wrongly, still fails.
    attempts = 2 if crlf else 1
    for attempt in range(1, attempts + 1):
        result, out, err = run_once(command, folder)
        if attempt == attempts:
            break
        if not out and not err and expected:
            notes.append("%s: the run printed nothing (status %d); running it"
                         " once more" % (program, result))
        elif WINE_DIAGNOSTIC.search(err) and result not in (0, 1):
            notes.append("%s: Wine itself failed (status %d: %s); running it"
                         " once more" % (program, result, show(err.strip())))
        else:
            break
    faults = []
    if out != expected:
        faults.append("stdout was [%s] (hex %s), expected [%s]"
                      % (show(out), out.hex(), show(expected)))
    if err:
        faults.append("stderr was [%s], expected nothing" % show(err))
    if result != status:
        faults.append("exit status was %d, expected %d" % (result, status))
    return notes, faults


def run_case(case, program, runner, crlf, node, folder):
    """Runs CASE: 'skip' and the reason, or 'pass' or 'fail' and what to say."""
    reason = skip_reason(case, crlf, node)
    if reason:
        return "skip", ["SKIP: " + reason]
    notes, faults = check_run(program, runner, crlf, case.arguments,
                              case.status, case.line, folder)
    if faults:
        return "fail", notes + ["%s, case %s:" % (program, case.name)] + faults
    return "pass", notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--node", action="store_true")
    parser.add_argument("--case", action="append", default=[])
    # The runner's own options are its own, not these.
    parser.add_argument("command", nargs=argparse.REMAINDER,
                        metavar="[RUNNER...] PROGRAM")
    options = parser.parse_args()
    if not options.command:
        parser.error("no program to run")
    *runner, program = options.command
    cases = {case.name: case for case in read_table()}
    unknown = [name for name in options.case if name not in cases]
    if unknown:
        parser.error("no case named " + ", ".join(unknown))
    chosen = [cases[name] for name in options.case] or list(cases.values())
    counts = {"pass": 0, "skip": 0, "fail": 0}
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        for case in chosen:
            outcome, said = run_case(case, program, runner, options.crlf,
                                     options.node, folder)
            counts[outcome] += 1
            if outcome == "fail":
                failed.append(case.name)
            for line in said:
                print(line, flush=True)
    if not options.case:
        print("%s: %d cases passed, %d skipped, %d failed"
              % (program, counts["pass"], counts["skip"], counts["fail"]))
    if failed:
        print("failed: " + " ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
