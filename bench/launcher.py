#!/usr/bin/python3
"""Start-up cost of the npm package's launcher against Node's own.

Installs the npm package of a release (elapsed-VERSION.tgz) into a scratch
prefix with npm, as a user would, and times, side by side in the same
rounds (bench/startup.py's: each round times every command once with
hyperfine, in an order shuffled anew):

- `node -e ''`, Node starting and ending: the floor of any launcher in Node;
- Node running an empty file, the floor of a launcher that is a file;
- the installed elapsed on the native path, which runs the x86-64 program;
- the installed elapsed on the WASM path, as a Mac takes it: from a second
  install whose lib/programs.json is made to name no program, so that the
  launcher finds none for this system (ELAPSED_WASM=1 would cost one more
  exec, `env`'s, to set);
- the x86-64 program of the package, run directly.

It prints each one's median wall time, and its time against the floor's
(the median over the rounds of the round's ratio); the goal is at most
1.10x on both paths.

    bench/launcher.py PACKAGE.tgz [--rounds 15] [--runs 60]

It reports; it never fails on a figure.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

from startup import SUCCESS_ARGS, median_ratio, timed_rounds


def install(package, prefix):
    """Installs the npm package file into prefix as a user would."""
    subprocess.run(["npm", "install", "--global", "--prefix", prefix,
                    "--offline", "--no-audit", "--no-fund",
                    os.path.abspath(package)], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("package")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--runs", type=int, default=60)
    args = parser.parse_args()
    for tool in ("node", "npm", "hyperfine"):
        if shutil.which(tool) is None:
            sys.exit("bench: %s is needed" % tool)
    if platform.machine() != "x86_64":
        sys.exit("bench: the native path is timed with the x86-64 program")

    with tempfile.TemporaryDirectory() as work_dir:
        prefix = os.path.join(work_dir, "prefix")
        install(args.package, prefix)
        launcher = os.path.join(prefix, "bin", "elapsed")
        wasm_prefix = os.path.join(work_dir, "wasm")
        install(args.package, wasm_prefix)
        with open(os.path.join(wasm_prefix, "lib", "node_modules", "elapsed",
                               "lib", "programs.json"), "w") as programs:
            programs.write("{}\n")
        program = os.path.join(prefix, "lib", "node_modules", "elapsed",
                               "programs", "linux-x64", "elapsed")
        empty = os.path.join(work_dir, "empty.js")
        with open(empty, "w"):
            pass
        rows = [
            ("node -e '' (the floor)", [shutil.which("node"), "-e", "''"]),
            ("node running an empty file", [shutil.which("node"), empty]),
            ("launcher, native path", [launcher, *SUCCESS_ARGS]),
            ("launcher, WASM path", [os.path.join(wasm_prefix, "bin",
                                                  "elapsed"), *SUCCESS_ARGS]),
            ("x86-64 program, directly", [program, *SUCCESS_ARGS]),
        ]
        medians = timed_rounds([command for _, command in rows],
                               args.rounds, args.runs, work_dir)
    print("| command | median wall | against node -e '' |")
    print("|---|---:|---:|")
    for i, (name, _) in enumerate(rows):
        print("| %s | %.1f ms | %.3fx |" % (
            name, statistics.median(medians[i]) * 1e3,
            median_ratio(medians[i], medians[0])))
    print()
    print("%d rounds of %d runs each, node %s." % (
        args.rounds, args.runs, subprocess.run(
            ["node", "--version"], check=True, text=True,
            stdout=subprocess.PIPE).stdout.strip()))


if __name__ == "__main__":
    main()
