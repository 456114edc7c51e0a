"""The sandbox of the build root: the monitor that ship/root.py starts as
the root's own root, which hands the work folder to the root's nobody, runs
the command there under bubblewrap, relays its output, holds it to its
bounds, and hands the folder back once every process of it has ended. What
it keeps out, and why bubblewrap: doc/security.md#the-build-root.

It reads what to run as JSON on standard input, and writes how far the
command has got and its outcome as lines of JSON on the descriptor that
names.

Bubblewrap, and not the unshare, chroot and setpriv that this replaced: it
is Debian's, made for this job (it is Flatpak's sandbox), and does in one
step what that chain lacked: a session with no controlling terminal, the
command's death with its parent, no descriptor but 0 to 2, pivot_root in
place of chroot, and a user namespace of its own for an unprivileged user.
It costs the same: 0.06 to 0.08 s for `true`, measured with both.
"""

import ctypes
import json
import os
import resource
import select
import signal
import stat
import sys
import time

# The root's nobody: the command's user, and the owner of the work folder
# while it runs.
NOBODY = 65534
PR_SET_PDEATHSIG, PR_SET_DUMPABLE, PR_SET_CHILD_SUBREAPER = 1, 4, 36
MS_RDONLY, MS_NOSUID, MS_NODEV, MS_NOEXEC = 1, 2, 4, 8
MS_REMOUNT, MS_BIND, MS_REC = 32, 4096, 16384
# Where the monitor puts the root and the work folder for bubblewrap, which
# runs as nobody and must be able to reach both by path: over /tmp, in the
# monitor's own mount namespace, which nothing else sees.
STAGE = "/tmp"
# How often the bounds are measured: processes and memory, and the disk.
POLL_SECONDS = 0.25
DISK_POLL_SECONDS = 2.0
# The processes a bound sandbox may have beyond its bound, by the limit of
# its user's processes: bubblewrap's own, and whatever else of the root's
# nobody runs on this host, which the limit counts too.
PROCESS_MARGIN = 64
# How much of the output is kept to give bubblewrap's reason, where it
# could not set up the sandbox.
HEAD_BYTES = 4096
# Each entry of the work folder counts for at least this much disk, so that
# a million empty files meet the bound as a gigabyte would.
ENTRY_BYTES = 4096
# The folders of the work folder that the command's /tmp, /dev/shm and /run
# are, with their modes: nothing it writes goes to memory, and Wine finds
# its runtime folder, /run/user/<uid>, as a login would make it.
FOLDERS = (("home", 0o700), ("tmp", 0o700), ("shm", 0o700), ("run", 0o755),
           ("run/user", 0o755), ("run/user/%d" % NOBODY, 0o700))

libc = ctypes.CDLL(None, use_errno=True)


class Refused(Exception):
    """The sandbox cannot be set up here; the message says why."""


def check(result, what):
    if result != 0:
        number = ctypes.get_errno()
        raise Refused("%s: %s" % (what, os.strerror(number)))


def mount(source, target, kind, flags):
    check(libc.mount(source and source.encode(), target.encode(),
                     kind and kind.encode(), flags, None),
          "mount %s on %s" % (source or kind, target))


def stage(root, work):
    """The root and the work folder bound under STAGE, by descriptors
    opened here, where the monitor may still reach their paths."""
    descriptors = [os.open(path, os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW)
                   for path in (root, work)]
    mount(None, STAGE, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC)
    os.chmod(STAGE, 0o755)
    for name, descriptor in zip(("root", "work"), descriptors):
        target = os.path.join(STAGE, name)
        os.mkdir(target, 0o755)
        mount("/proc/self/fd/%d" % descriptor, target, None, MS_BIND)
        os.close(descriptor)
    mount(None, os.path.join(STAGE, "root"), None,
          MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV)


def entries(top):
    """Every entry below the folder TOP, deepest last: (folder descriptor,
    name, lstat), read by descriptors, so that no link is followed."""
    stack = [os.open(top, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)]
    try:
        while stack:
            folder = stack.pop()
            try:
                with os.scandir(folder) as listing:
                    names = [entry.name for entry in listing]
                for name in names:
                    status = os.lstat(name, dir_fd=folder)
                    yield folder, name, status
                    if stat.S_ISDIR(status.st_mode):
                        stack.append(os.open(
                            name, os.O_RDONLY | os.O_DIRECTORY |
                            os.O_NOFOLLOW, dir_fd=folder))
            finally:
                os.close(folder)
    finally:
        for folder in stack:
            os.close(folder)


def give(work, uid, gid):
    """The work folder, and everything in it, to UID and GID."""
    os.chown(work, uid, gid, follow_symlinks=False)
    for folder, name, _ in entries(work):
        os.chown(name, uid, gid, dir_fd=folder, follow_symlinks=False)
    for name, mode in FOLDERS:
        path = os.path.join(work, name)
        if not os.path.isdir(path) or os.path.islink(path):
            os.mkdir(path)
        os.chown(path, uid, gid)
        os.chmod(path, mode)


def hand_back(work, uid, gid):
    """The work folder to UID and GID once nothing of the root runs: its
    regular files and folders, with no mode above 0755, and nothing else:
    every link, pipe or socket the command left is removed. Returns how
    many were."""
    removed = 0
    os.chown(work, uid, gid, follow_symlinks=False)
    os.chmod(work, 0o700)
    for folder, name, status in entries(work):
        if stat.S_ISDIR(status.st_mode) or stat.S_ISREG(status.st_mode):
            os.chown(name, uid, gid, dir_fd=folder, follow_symlinks=False)
            extra = 0o700 if stat.S_ISDIR(status.st_mode) else 0o600
            os.chmod(name, status.st_mode & 0o755 | extra, dir_fd=folder)
        else:
            os.unlink(name, dir_fd=folder)
            removed += 1
    return removed


def holds(top, relative):
    """Whether the folder TOP holds the path RELATIVE, every part of it
    reached without following a link."""
    parts = relative.split("/")
    try:
        folder = os.open(top, os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW)
    except OSError:
        return False
    try:
        for part in parts[:-1]:
            inner = os.open(part, os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW,
                            dir_fd=folder)
            os.close(folder)
            folder = inner
        os.lstat(parts[-1], dir_fd=folder)
        return True
    except OSError:
        return False
    finally:
        os.close(folder)


def disk_used(work):
    used = 0
    for _, _, status in entries(work):
        used += max(status.st_blocks * 512, ENTRY_BYTES)
    return used


def processes_of(leader):
    """The processes of the sandbox: LEADER and every descendant, by the
    parents /proc gives, with the resident memory of each, in bytes."""
    children, memory = {}, {}
    page = os.sysconf("SC_PAGE_SIZE")
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as text:
                fields = text.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
        memory[int(name)] = int(fields[21]) * page
    found, todo = {}, [leader]
    while todo:
        pid = todo.pop()
        if pid in memory and pid not in found:
            found[pid] = memory[pid]
            todo += children.get(pid, [])
    return found


def bwrap_arguments(job):
    """bubblewrap's command line: it writes its status on descriptor 3."""
    arguments = ["bwrap", "--unshare-all", "--unshare-user", "--new-session",
                 "--die-with-parent", "--cap-drop", "ALL", "--clearenv",
                 "--uid", str(NOBODY), "--gid", str(NOBODY),
                 "--hostname", "build-root", "--json-status-fd", "3",
                 "--ro-bind", os.path.join(STAGE, "root"), "/",
                 "--dev", "/dev", "--proc", "/proc"]
    work = os.path.join(STAGE, "work")
    arguments += ["--bind", work, "/work"]
    for source, target in (("tmp", "/tmp"), ("tmp", "/var/tmp"),
                           ("shm", "/dev/shm"), ("run", "/run")):
        arguments += ["--bind", os.path.join(work, source), target]
    arguments += ["--remount-ro", "/dev", "--chdir", "/work"]
    for name, value in sorted(job["environment"].items()):
        arguments += ["--setenv", name, value]
    return arguments + ["--"] + job["command"]


def start(job, output, status):
    """bubblewrap, as nobody, with a session keyring of its own, standard
    input from /dev/null and OUTPUT as its standard output and error, and
    no other descriptor but STATUS, where it writes its own; it dies with
    the monitor. Returns its pid."""
    keyutils = ctypes.CDLL("libkeyutils.so.1", use_errno=True)
    keyutils.keyctl_join_session_keyring.restype = ctypes.c_long
    bounds = job["bounds"]
    failure_read, failure_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(failure_read)
            null = os.open(os.devnull, os.O_RDONLY)
            os.dup2(null, 0)
            os.dup2(output, 1)
            os.dup2(output, 2)
            os.dup2(status, 3)
            os.closerange(4, failure_write)
            os.closerange(failure_write + 1, resource.getrlimit(
                resource.RLIMIT_NOFILE)[0])
            os.set_inheritable(failure_write, False)
            os.setgroups([])
            os.setresgid(NOBODY, NOBODY, NOBODY)
            os.setresuid(NOBODY, NOBODY, NOBODY)
            # A change of user leaves a process undumpable, and so its
            # /proc/self root's, which bubblewrap needs to read.
            libc.prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)
            libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
            if bounds:
                # Backstops between two measures: no fork beyond the bound
                # and bubblewrap's own, no file beyond the disk's.
                processes = bounds["processes"] + PROCESS_MARGIN
                resource.setrlimit(resource.RLIMIT_NPROC,
                                   (processes, processes))
                resource.setrlimit(resource.RLIMIT_FSIZE,
                                   (bounds["disk"], bounds["disk"]))
            if keyutils.keyctl_join_session_keyring(None) < 0:
                raise OSError(ctypes.get_errno(), "a new session keyring")
            os.execvp("bwrap", bwrap_arguments(job))
        except OSError as fault:
            os.write(failure_write, str(fault).encode())
        os._exit(127)
    os.close(failure_write)
    with os.fdopen(failure_read, "rb") as failure:
        said = failure.read().decode(errors="replace")
    if said:
        os.waitpid(pid, 0)
        raise Refused("bubblewrap could not be started: " + said)
    return pid


class Result:
    """The host's pipe: a line of JSON for each change of how far the
    command has got, and the outcome last."""

    def __init__(self, descriptor):
        self.descriptor = descriptor

    def say(self, fact):
        try:
            os.write(self.descriptor, (json.dumps(fact) + "\n").encode())
        except OSError:
            pass


class Watch:
    """The running sandbox: its output relayed, its bounds measured, and
    every process of it reaped by the monitor, their subreaper."""

    def __init__(self, pid, output, bounds, work, marks, report):
        self.pid, self.output, self.bounds, self.work = pid, output, bounds, work
        # The files whose coming says how far the command has got, and how
        # many of them are there, which REPORT is told of as it changes.
        self.marks, self.report, self.reached = marks, report, 0
        # What it said first: where bubblewrap fails, its reason.
        self.head = b""
        self.started = time.monotonic()
        self.relayed = 0
        self.disk_at = 0.0
        self.looked_at = 0.0
        self.bound = None
        self.status = None
        self.peak = {"memory": 0, "processes": 0, "disk": 0}

    def relay(self, data):
        self.head += data[:HEAD_BYTES - len(self.head)]
        self.relayed += len(data)
        while data:
            try:
                data = data[os.write(1, data):]
            except BrokenPipeError:
                return

    def measure(self):
        """The bound the sandbox has met, if any."""
        now = time.monotonic()
        found = processes_of(os.getpid())
        found.pop(os.getpid())
        used = {"time": now - self.started, "processes": len(found),
                "memory": sum(found.values())}
        if now - self.disk_at >= DISK_POLL_SECONDS:
            self.disk_at = now
            self.peak["disk"] = max(self.peak["disk"],
                                    disk_used(self.work) + self.relayed)
        used["disk"] = self.peak["disk"]
        for name in ("memory", "processes"):
            self.peak[name] = max(self.peak[name], used[name])
        for name in ("time", "memory", "disk", "processes"):
            if used[name] >= self.bounds[name]:
                return name
        return None

    def stop(self, why):
        if self.bound is None:
            self.bound = why
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def reap(self):
        """Whether every process of the sandbox has ended."""
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return True
            if pid == 0:
                return False
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)

    def wait(self):
        """The command's exit status, once its output has ended and every
        process of the sandbox with it."""
        ended = gone = False
        with os.fdopen(self.output, "rb", buffering=0) as pipe:
            while not (ended and gone):
                if not ended:
                    ready, _, _ = select.select([pipe], [], [], POLL_SECONDS)
                    data = pipe.read(1 << 16) if ready else b""
                    self.relay(data)
                    ended = bool(ready) and not data
                else:
                    time.sleep(POLL_SECONDS / 10)
                gone = self.reap()
                # Output may come a line at a time: look at most each
                # POLL_SECONDS, and once more at the end.
                if gone or time.monotonic() - self.looked_at >= POLL_SECONDS:
                    self.look(gone)
        return self.status

    def look(self, gone):
        """How far the command has got, told to REPORT as it changes, and,
        while it runs, whether it has met a bound, which stops it."""
        self.looked_at = time.monotonic()
        reached = sum(1 for mark in self.marks if holds(self.work, mark))
        if reached != self.reached:
            self.reached = reached
            self.report({"marks": reached})
        if not gone and self.bounds and self.bound is None:
            bound = self.measure()
            if bound:
                self.stop(bound)


def main():
    libc.prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    # Whatever the sandbox leaves behind is reparented here and reaped.
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    job = json.load(sys.stdin)
    if os.getppid() != job["parent"]:
        sys.exit(1)
    os.chdir("/")
    result = Result(job["result"])
    outcome = {}
    work = job["work"]
    try:
        stage(job["root"], work)
        work = os.path.join(STAGE, "work")
        give(work, NOBODY, NOBODY)
        read, write = os.pipe()
        status_read, status_write = os.pipe()
        try:
            pid = start(job, write, status_write)
        finally:
            os.close(write)
            os.close(status_write)
        watch = Watch(pid, read, job["bounds"], work, job["marks"],
                      result.say)

        def interrupted(number, _):
            watch.stop("signal")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, interrupted)
        outcome["status"] = watch.wait()
        outcome["bound"] = watch.bound
        with os.fdopen(status_read, "rb") as said:
            ended = b'"exit-code"' in said.read()
        if not ended and watch.bound is None:
            reason = [line for line in watch.head.decode(
                errors="replace").splitlines() if line.startswith("bwrap:")]
            raise Refused("bubblewrap could not set up the sandbox (%s)" % (
                "; ".join(reason) or "it said nothing"))
        outcome["peak"] = dict(watch.peak, time=time.monotonic() -
                               watch.started)
    except (Refused, OSError) as fault:
        outcome["refused"] = str(fault)
    finally:
        try:
            outcome["removed"] = hand_back(work, *job["caller"])
        except OSError as fault:
            outcome.setdefault("refused", "the work folder %s could not be "
                               "handed back: %s" % (job["work"], fault))
        result.say(outcome)
