#!/usr/bin/env python3
"""Start-up cost of elapsed against programs that do (almost) nothing.

Prints one table: user-space instructions of one whole run (valgrind's
callgrind, repeatable) and median wall time (hyperfine), for elapsed on a
success path and on an error path, an empty static C++ program built with the
same compiler and flags, /bin/true and a python3 one-liner doing the same job.

Wall times are taken in rounds: each round times every command once with
hyperfine, and the ratio to /bin/true is taken within the round, so that a
slow spell of the machine weighs on both sides of a ratio. The table gives the
median over the rounds.

    bench/startup.py [--build-dir build/release] [--rounds 15] [--runs 300]

It reports; it never fails on a figure.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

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


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def build(source_dir, build_dir):
    run(["cmake", "-S", source_dir, "-B", build_dir,
         "-DCMAKE_BUILD_TYPE=Release", "-DELAPSED_STATIC=ON"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "--target", "elapsed", "-j2"],
        stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "elapsed")


def build_empty(build_dir, work_dir):
    """An empty static program, built by elapsed's compiler with its flags."""
    compiler = cache_value(build_dir, "CMAKE_CXX_COMPILER")
    flags = (cache_value(build_dir, "CMAKE_CXX_FLAGS") + " " +
             cache_value(build_dir, "CMAKE_CXX_FLAGS_RELEASE")).split()
    source = os.path.join(work_dir, "empty.cpp")
    with open(source, "w") as out:
        out.write("int main() {}\n")
    binary = os.path.join(work_dir, "empty")
    run([compiler, *flags, "-static", source, "-o", binary])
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir",
                        default=os.path.join(here, "..", "build", "bench"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--runs", type=int, default=300)
    args = parser.parse_args()

    for tool in ("valgrind", "hyperfine", "cmake"):
        if shutil.which(tool) is None:
            sys.exit("bench: %s is needed (apt-get install %s)" % (tool, tool))

    with tempfile.TemporaryDirectory() as work_dir:
        elapsed = build(os.path.join(here, ".."), args.build_dir)
        empty = build_empty(args.build_dir, work_dir)
        script = os.path.join(work_dir, "elapsed.py")
        with open(script, "w") as out:
            out.write(PYTHON_ONE_LINER)

        rows = [
            ("elapsed, success", [elapsed, *SUCCESS_ARGS]),
            ("elapsed, error", [elapsed, *ERROR_ARGS]),
            ("empty static C++ program", [empty]),
            ("/bin/true", ["/bin/true"]),
        ]
        python = ("python3 one-liner", [sys.executable, script, *SUCCESS_ARGS])

        counts = [instructions(command, work_dir) for _, command in rows]
        # Every command in the environment of the others: callgrind's count
        # includes start-up work that grows with the environment.
        ratios = [[] for _ in rows]
        medians = [[] for _ in rows]
        true_index = 3
        for _ in range(args.rounds):
            times = wall_medians([command for _, command in rows], args.runs,
                                 work_dir)
            for i, seconds in enumerate(times):
                medians[i].append(seconds)
                ratios[i].append(seconds / times[true_index])
        python_ratios = []
        python_medians = []
        for _ in range(max(args.rounds // 5, 1)):
            times = wall_medians([python[1], rows[true_index][1]],
                                 max(args.runs // 10, 10), work_dir)
            python_medians.append(times[0])
            python_ratios.append(times[0] / times[1])

    empty_count = counts[2]
    print("| program | instructions per run | vs empty | median wall | "
          "wall vs /bin/true |")
    print("|---|---:|---:|---:|---:|")
    for (name, _), count, times, ratio in zip(rows, counts, medians, ratios):
        print("| %s | %s | %.3fx | %.0f us | %.3fx |" % (
            name, format(count, ","), count / empty_count,
            statistics.median(times) * 1e6, statistics.median(ratio)))
    print("| %s | | | %.0f us | %.2fx |" % (
        python[0], statistics.median(python_medians) * 1e6,
        statistics.median(python_ratios)))
    print()
    print("%d rounds of %d runs each; python3: %d rounds of %d runs." % (
        args.rounds, args.runs, max(args.rounds // 5, 1),
        max(args.runs // 10, 10)))


if __name__ == "__main__":
    main()
