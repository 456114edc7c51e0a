#!/usr/bin/env python3
"""Checks the WASI host, wasi.js, where standard output is a full pipe that
does not block, the case it is kept by hand for: the program's whole line
must come once the reader drains the pipe, with exit status 0 and nothing
on standard error. Node's own node:wasi loses the line there.

    src/node/wasi_test.py NODE HOST PROGRAM.wasm

HOST is wasi.js, or another host of the same command line.
"""

import fcntl
import os
import subprocess
import sys
import time

# How long the reader leaves the pipe full before it drains it.
FULL_SECONDS = 0.5
ARGUMENTS = ("23:59:59.999", "00:00:00.001")
LINE = b"Duration: 00:00:00.002\n"


def full_pipe():
    """A pipe whose writing end does not block and is full: its two ends,
    and the bytes it holds."""
    read, write = os.pipe()
    fcntl.fcntl(write, fcntl.F_SETFL,
                fcntl.fcntl(write, fcntl.F_GETFL) | os.O_NONBLOCK)
    held = 0
    for size in (1 << 12, 1):
        while True:
            try:
                held += os.write(write, b"x" * size)
            except BlockingIOError:
                break
    return read, write, held


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.split("\n\n")[1])
    node, host, program = sys.argv[1:]
    read, write, held = full_pipe()
    child = subprocess.Popen([node, host, program] + list(ARGUMENTS),
                             stdout=write, stderr=subprocess.PIPE)
    os.close(write)
    time.sleep(FULL_SECONDS)
    out = b""
    while True:
        chunk = os.read(read, 1 << 16)
        if not chunk:
            break
        out += chunk
    errors = child.stderr.read()
    status = child.wait()
    if out != b"x" * held + LINE or status != 0 or errors:
        sys.exit("on a full pipe that does not block, %s wrote %r after the "
                 "%d bytes the pipe held, exited %d and wrote %r on standard "
                 "error, not %r, 0 and nothing" % (
                     host, out[held:][:200], held, status, errors[:200], LINE))
    print("on a full pipe that does not block, %s waits for the reader and "
          "writes the whole line" % os.path.basename(host))


if __name__ == "__main__":
    main()
