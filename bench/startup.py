#!/usr/bin/python3
"""Start-up cost of elapsed against programs that do (almost) nothing: one
table of user-space instructions of a run (callgrind) and median wall
times (hyperfine, in rounds). What it times and how: doc/performance.md.

    bench/startup.py [--build-dir build/bench] [--rounds 15] [--runs 300]
                     [--compare NAME=PROGRAM]...

It reports; it never fails on a figure.
"""

import argparse
import json
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship import build as builds  # noqa: E402
from ship import pack  # noqa: E402

SUCCESS_ARGS = ["23:59:59.999", "00:00:00.001"]
ERROR_ARGS = ["12:00:00.000", "24:00:00.000"]
PYTHON_ONE_LINER = (
    "import sys\n"
    "def ms(t):\n"
    "    h, m, s = t.split(':'); s, f = s.split('.')\n"
    "    return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(f)\n"
    "d = (ms(sys.argv[2]) - ms(sys.argv[1])) % 86400000\n"
    "print('Duration: %02d:%02d:%02d.%03d' % (d // 3600000, d // 60000 % 60,"
    " d // 1000 % 60, d % 1000))\n"
)

EXIT_FLOOR_SOURCE = """\
void _start(void) {
  /* exit(0): system call 60 with status 0. */
  __asm__ volatile("mov $60, %eax\\n\\txor %edi, %edi\\n\\tsyscall");
  __builtin_unreachable();
}
"""

WRITE_FLOOR_SOURCE = """\
static const char kLine[] = "Duration: 00:00:00.002\\n";

void _start(void) {
  /* write(1, kLine, 23): system call 1. */
  long written;
  __asm__ volatile("syscall" : "=a"(written)
                   : "a"(1L), "D"(1L), "S"(kLine), "d"(sizeof kLine - 1)
                   : "rcx", "r11", "memory");
  /* exit(0): system call 60 with status 0. */
  __asm__ volatile("syscall" : : "a"(60L), "D"(0L));
  __builtin_unreachable();
}
"""


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def build(source_dir, build_dir, toolchain=None):
    """The static elapsed and an empty program built and linked as it is,
    both stripped as the packages ship them."""
    configure = ["cmake", "-S", source_dir, "-B", build_dir,
                 "-DCMAKE_BUILD_TYPE=Release", "-DELAPSED_STATIC=ON",
                 "-DELAPSED_BENCH=ON", "-DBUILD_TESTING=OFF",
                 "--no-warn-unused-cli"]
    if toolchain:
        configure.append("-DCMAKE_TOOLCHAIN_FILE=" + toolchain)
    run(configure, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "--target", "elapsed", "elapsed_empty",
         "-j2"], stdout=subprocess.DEVNULL)
    strip = builds.Build(build_dir).cache["CMAKE_STRIP"]
    binaries = []
    for name in ("elapsed", "elapsed_empty"):
        binary = os.path.join(build_dir, name + "-stripped")
        pack.strip(strip, os.path.join(build_dir, name), binary)
        binaries.append(binary)
    return binaries


def build_floor(work_dir, name, text):
    """A floor of process start-up on x86-64: no C library, and an entry
    point that makes only the system calls of `text`, linked as elapsed is: a
    static PIE with its relocated data read-only."""
    source = os.path.join(work_dir, name + ".c")
    with open(source, "w") as out:
        out.write(text)
    binary = os.path.join(work_dir, name)
    run(["cc", "-O2", "-fPIE", "-nostdlib", "-static-pie",
         "-Wl,-z,relro,-z,now", "-s", source, "-o", binary])
    return binary


def instructions(command, work_dir):
    """User-space instructions of one run, as callgrind counts them."""
    out_file = os.path.join(work_dir, "callgrind.out")
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
         *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        text=True)
    match = re.search(r"Collected : (\d+)", result.stderr)
    return int(match.group(1)) if match else None


def wall_medians(commands, runs, work_dir):
    """Median wall seconds of each command in one hyperfine session."""
    export = os.path.join(work_dir, "hyperfine.json")
    run(["hyperfine", "-N", "--ignore-failure", "--warmup", str(max(runs // 10, 5)),
         "--runs", str(runs), "--export-json", export, "--style", "none",
         *[" ".join(c) for c in commands]],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(export) as data:
        return [r["median"] for r in json.load(data)["results"]]


def timed_rounds(commands, rounds, runs, work_dir):
    """The median wall seconds of each command in each round, one list a
    command: every round times every command once with hyperfine, in an
    order shuffled anew, so that no command always runs first and a slow
    spell of the machine weighs on all the commands of a round."""
    times = [[] for _ in commands]
    shuffler = random.Random(1)
    for _ in range(rounds):
        order = list(range(len(commands)))
        shuffler.shuffle(order)
        shuffled = wall_medians([commands[i] for i in order], runs, work_dir)
        for position, i in enumerate(order):
            times[i].append(shuffled[position])
    return times


def median_ratio(times, reference):
    """The median over the rounds of each round's ratio of `times` to
    `reference`."""
    return statistics.median(ours / theirs
                             for ours, theirs in zip(times, reference))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir",
                        default=os.path.join(here, "..", "build", "bench"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--compare", action="append", default=[],
                        metavar="NAME=PROGRAM",
                        help="also time PROGRAM, another elapsed, as NAME, "
                             "and its wall time against the musl elapsed's")
    args = parser.parse_args()

    for tool in ("valgrind", "hyperfine", "cmake", "musl-gcc"):
        if shutil.which(tool) is None:
            sys.exit("bench: %s is needed (apt-get install %s)" % (
                tool, "musl-tools" if tool == "musl-gcc" else tool))
    if platform.machine() != "x86_64":
        sys.exit("bench: the floor program is written for x86-64")

    source_dir = os.path.join(here, "..")
    musl_dir = args.build_dir.rstrip("/") + "-musl"
    with tempfile.TemporaryDirectory() as work_dir:
        glibc, empty_glibc = build(source_dir, args.build_dir)
        musl, empty_musl = build(source_dir, musl_dir,
                                 os.path.join(source_dir, "cmake",
                                              "musl.cmake"))
        script = os.path.join(work_dir, "elapsed.py")
        with open(script, "w") as out:
            out.write(PYTHON_ONE_LINER)

        rows = [
            ("elapsed (musl), success", [musl, *SUCCESS_ARGS]),
            ("elapsed (musl), error", [musl, *ERROR_ARGS]),
            ("elapsed (glibc), success", [glibc, *SUCCESS_ARGS]),
            ("elapsed (glibc), error", [glibc, *ERROR_ARGS]),
            ("empty static program, musl", [empty_musl]),
            ("empty static program, glibc", [empty_glibc]),
            ("floor: _start that writes the line and exits",
             [build_floor(work_dir, "write-floor", WRITE_FLOOR_SOURCE)]),
            ("_start that only exits",
             [build_floor(work_dir, "exit-floor", EXIT_FLOOR_SOURCE)]),
            ("/bin/true", ["/bin/true"]),
        ]
        floor_index = 6
        true_index = 8
        # Other builds of elapsed, timed in the same rounds: an earlier
        # commit's, say, to hold a change to.
        for name_and_path in args.compare:
            name, path = name_and_path.split("=", 1)
            rows.append((name + ", success", [path, *SUCCESS_ARGS]))
        python = ("python3 one-liner", [sys.executable, script, *SUCCESS_ARGS])

        sizes = [os.path.getsize(command[0]) for _, command in rows]
        # Every command in the environment of the others: callgrind's count
        # includes start-up work that grows with the environment.
        counts = [instructions(command, work_dir) for _, command in rows]
        medians = timed_rounds([command for _, command in rows],
                               args.rounds, args.runs, work_dir)
        python_ratios = []
        python_medians = []
        for _ in range(max(args.rounds // 5, 1)):
            times = wall_medians([python[1], rows[true_index][1]],
                                 max(args.runs // 10, 10), work_dir)
            python_medians.append(times[0])
            python_ratios.append(times[0] / times[1])

    print("| program | instructions per run | size | median wall | "
          "wall vs floor | wall vs /bin/true |")
    print("|---|---:|---:|---:|---:|---:|")
    for i, (name, _) in enumerate(rows):
        print("| %s | %s | %s | %.0f us | %.2fx | %.2fx |" % (
            name, format(counts[i], ","), format(sizes[i], ","),
            statistics.median(medians[i]) * 1e6,
            median_ratio(medians[i], medians[floor_index]),
            median_ratio(medians[i], medians[true_index])))
    print("| %s | | | %.0f us | | %.2fx |" % (
        python[0], statistics.median(python_medians) * 1e6,
        statistics.median(python_ratios)))
    print()
    for i in range(len(rows) - len(args.compare), len(rows)):
        print("Wall time of elapsed (musl), success, against %s: %.3fx "
              "(median of the rounds' ratios)" % (
                  rows[i][0], median_ratio(medians[0], medians[i])))
    print("Sizes in bytes, stripped (/bin/true as installed). "
          "%d rounds of %d runs each; python3: %d rounds of %d runs." % (
              args.rounds, args.runs, max(args.rounds // 5, 1),
              max(args.runs // 10, 10)))

if __name__ == "__main__":
    main()
