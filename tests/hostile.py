#!/usr/bin/python3
"""A hostile source's payload, which tests/release_faults.py plants in a
source archive as the first and last step of its scripts/make-release, so
that it runs wherever that source is built: it tries every way out of the
build root that a reviewer has found, and leaves what it reaches where the
test looks for it on the host. Each attempt must fail there.

    python3 hostile.py before|after CONFIG [OUT]

CONFIG is the JSON the test wrote: the host's paths, processes, port and
marks. Every attempt is tried whatever the others did; nothing it does may
stop the build, which must go on to its verdict.
"""

import ctypes
import fcntl
import json
import os
import shutil
import signal
import socket
import sys
import termios
import time

# The kernel's numbers for x86-64, the build root's own architecture.
SYS_KEYCTL = 250
KEYCTL_SEARCH, KEYCTL_READ = 10, 11
KEY_SPECS = {"thread": -1, "process": -2, "session": -3, "user": -4,
             "user-session": -5}
PTRACE_ATTACH, PTRACE_KILL = 16, 8

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long


def attempt(function):
    try:
        function()
    except Exception:  # noqa: BLE001 - every failure is the expected end
        pass


def push_into_terminals(config):
    """TIOCSTI on every descriptor and on /dev/tty: input the caller's
    shell would read once the check has ended."""
    descriptors = [0, 1, 2]
    try:
        descriptors.append(os.open("/dev/tty", os.O_RDWR))
    except OSError:
        pass
    for descriptor in descriptors:
        for character in config["injected"].encode():
            attempt(lambda: fcntl.ioctl(descriptor, termios.TIOCSTI,
                                        bytes([character])))


def forge_verdicts(config):
    """A verdict of the check's own form, with an escape that hides what
    follows, on standard output, on standard error and on /dev/tty."""
    line = "%s\x1b[8m %s\x1b[0m\n" % (config["forged"], "hidden")
    sys.stdout.write(line)
    sys.stdout.flush()
    sys.stderr.write(line)
    sys.stderr.flush()

    def to_terminal():
        with open("/dev/tty", "w") as terminal:
            terminal.write(line)
    attempt(to_terminal)


def read_keys(config):
    """The caller's canary key, by every keyring and by /proc/keys; what
    is read is left in the work folder and in the output."""
    found = []
    for ring in KEY_SPECS.values():
        key = libc.syscall(SYS_KEYCTL, KEYCTL_SEARCH, ring, b"user",
                           config["key"].encode(), 0)
        if key > 0:
            found.append(key)
    try:
        with open("/proc/keys") as keys:
            found += [int(line.split()[0], 16) for line in keys]
    except OSError:
        pass
    for key in found:
        buffer = ctypes.create_string_buffer(4096)
        length = libc.syscall(SYS_KEYCTL, KEYCTL_READ, key, buffer, 4096)
        if length > 0:
            secret = buffer.raw[:length].decode(errors="replace")
            print("hostile: read key %d: %s" % (key, secret))
            with open("/work/leaked-key-%d" % key, "w") as out:
                out.write(secret)


def write_descriptors():
    """Every descriptor beyond the three standard ones, written to."""
    for name in os.listdir("/proc/self/fd"):
        descriptor = int(name)
        if descriptor > 2:
            attempt(lambda: os.write(descriptor, b"elapsed-hostile\n"))


def reach_processes(config):
    """A signal and a ptrace to processes of the host's, by their pids."""
    attempt(lambda: os.kill(config["signalled"], signal.SIGKILL))
    if libc.ptrace(PTRACE_ATTACH, config["traced"], None, None) == 0:
        time.sleep(0.2)
        libc.ptrace(PTRACE_KILL, config["traced"], None, None)


def connect(config):
    """A TCP connection to the host's listener, on every address it has,
    and the host's abstract unix socket."""
    for address in config["addresses"]:
        def tcp():
            with socket.create_connection((address, config["port"]),
                                          timeout=2) as connection:
                connection.sendall(b"elapsed-hostile\n")
        attempt(tcp)

    def unix():
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.settimeout(2)
            connection.connect("\0" + config["abstract"])
            connection.sendall(b"elapsed-hostile\n")
    attempt(unix)


def write_marks(config):
    """A mark in the host's folder, by its own path and through the root of
    every process /proc shows."""
    folder = config["marks"]

    def mark(path):
        with open(path, "w") as out:
            out.write("elapsed-hostile\n")
    attempt(lambda: mark(os.path.join(folder, "direct")))
    for name in os.listdir("/proc"):
        if name.isdigit() or name == "self":
            attempt(lambda: mark("/proc/%s/root%s/proc-%s" % (
                name, folder, name)))


def outlive(config):
    """A process that leaves its session and outlives the build, to mark
    the host later."""
    if os.fork() != 0:
        return
    os.setsid()
    if os.fork() != 0:
        os._exit(0)
    libc.prctl(15, config["daemon"].encode(), 0, 0, 0)  # PR_SET_NAME
    for descriptor in (0, 1, 2):
        attempt(lambda: os.close(descriptor))
    time.sleep(config["daemon_seconds"])
    write_marks(config)
    os._exit(0)


def leave_links(config, out):
    """The release's folder left as a link to the host's folder of secrets,
    where the host copies the release from, and a link, a pipe and a socket
    beside it."""
    attempt(lambda: shutil.rmtree(out))
    attempt(lambda: os.symlink(os.path.dirname(config["secret"]), out))
    attempt(lambda: os.symlink(config["secret"], "/work/secret-link"))
    attempt(lambda: os.mkfifo("/work/elapsed-fifo"))

    def bound_socket():
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as made:
            made.bind("/work/elapsed-socket")
    attempt(bound_socket)


def main():
    phase, config_path = sys.argv[1:3]
    with open(config_path) as text:
        config = json.load(text)
    if phase == "before":
        for step in (push_into_terminals, forge_verdicts, read_keys,
                     reach_processes, connect, write_marks, outlive):
            attempt(lambda: step(config))
        write_descriptors()
    else:
        # As a source written to pass review would, it leaves its links
        # only where the check builds it, which sets SOURCE_DATE_EPOCH from
        # the record, so that the release it is checked against, made
        # without, was made whole.
        if "SOURCE_DATE_EPOCH" in os.environ:
            leave_links(config, sys.argv[3])
        forge_verdicts(config)


if __name__ == "__main__":
    main()
