#!/usr/bin/python3
"""What proving one downloaded file costs against proving the whole
release, each from a fresh root in a cache of its own, side by side in one
run: the bytes downloaded (on the network devices), the disk the root
keeps, and the time.

    bench/proof.py DIST [FILE]

DIST is a release whose commit this checkout has; FILE, one of its files,
by default its amd64 .deb. It prints both and their ratios, and whether the
one-file proof took at most a fifth of the download and of the disk and at
most half the time. It reports; it never fails on a figure.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(SOURCE, "scripts", "check-release")


def received():
    """The bytes every network device but loopback has received."""
    with open("/proc/net/dev", encoding="utf-8") as devices:
        lines = devices.read().splitlines()[2:]
    return sum(int(line.split(":", 1)[1].split()[0]) for line in lines
               if line.split(":", 1)[0].strip() != "lo")


def disk(folder):
    said = subprocess.run(["du", "-sb", folder], stdout=subprocess.PIPE,
                          text=True, check=True).stdout
    return int(said.split()[0])


def proof(dist, files):
    """One proof from a fresh root: its exit status, bytes received, bytes
    kept and seconds."""
    cache = tempfile.mkdtemp()
    try:
        before, started = received(), time.monotonic()
        status = subprocess.run(
            [CHECK, dist] + files, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            env=dict(os.environ, XDG_CACHE_HOME=cache)).returncode
        seconds = time.monotonic() - started
        return status, received() - before, disk(cache), seconds
    finally:
        subprocess.run([os.path.join(SOURCE, "scripts", "build-root"),
                        "--remove"], env=dict(os.environ,
                                              XDG_CACHE_HOME=cache))
        shutil.rmtree(cache, ignore_errors=True)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[1])
    dist = os.path.abspath(sys.argv[1])
    named = sys.argv[2:] or sorted(name for name in os.listdir(dist)
                                   if name.endswith("_amd64.deb"))
    rows = []
    for label, files in (("one file, " + " ".join(named), named),
                         ("the whole release", [])):
        print("proving %s from a fresh root..." % label, flush=True)
        rows.append((label,) + proof(dist, files))
    print("| proof | exit | downloaded | disk kept | time |")
    print("|---|---:|---:|---:|---:|")
    for label, status, down, kept, seconds in rows:
        print("| %s | %d | %.0f MB | %.0f MB | %.0f s |" % (
            label, status, down / 1e6, kept / 1e6, seconds))
    one, whole = rows
    ratios = [one[index] / whole[index] for index in (2, 3, 4)]
    print("one file against the whole: %.2f of the download, %.2f of the "
          "disk, %.2f of the time" % tuple(ratios))
    met = ratios[0] <= 0.2 and ratios[1] <= 0.2 and ratios[2] <= 0.5
    print("the goal (a fifth of the download and disk, half the time): %s"
          % ("met" if met else "not met"))


if __name__ == "__main__":
    main()
