#!/usr/bin/python3
"""Checks that scripts/check-release rejects each way of tampering with a
good release that a reviewer found, naming the file, and that no program of
a faulty release runs:

    tests/release_faults.py DIST CHECKED [USER CHECKOUT]

DIST is a good release, and CHECKED what `scripts/check-release --keep
CHECKED DIST` left of its proof: the rebuilt release, which each case's check
reuses (--rebuilt) in place of building it again, and the source tree with
its builds, whose packing steps make the faulty packages that need them.
Each case writes a faulty copy of DIST with SHA256SUMS written anew, so the
sums cannot tell, and runs the check as a user checks a download: from this
checkout, whose git has the release's commit, or from a copy of it without
git, where the release's own source archive is the source. A hostile source
(tests/hostile.py) is released with scripts/release --from and checked from
a terminal, as root and, where USER and a CHECKOUT that USER can read are
given, as that user; sources that fill the disk, hold memory, fork or never
end are checked against bounds.
"""

import ctypes
import fcntl
import gzip
import hashlib
import io
import json
import lzma
import os
import pty
import pwd
import re
import resource
import select
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import termios
import threading
import time
import tty
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, ROOT)
from ship import table  # noqa: E402
CHECK = os.path.join("scripts", "check-release")
BUILD_ROOT = os.path.join(ROOT, "scripts", "build-root")
# Exit statuses of the check.
DIFFERS, WRONG_CALL, CANNOT_PROVE, UNVOUCHED = 1, 2, 3, 4
MEMORY_BOUND = 500 << 20
# What opens a line the check quotes from a build or a report.
QUOTE = "  | "
KEY_SPEC_SESSION_KEYRING = -3
# Possessor and user may view, read, write, search, link and set it: a
# process of the caller's own user could read it, possessed or not.
CANARY_PERMISSION = 0x3f3f0000


def tar_entries(data):
    """The members of a tar archive, with their bytes, and the offset at
    which its entries end."""
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        entries = [(member, archive.extractfile(member).read()
                    if member.isreg() else None) for member in archive]
        return entries, archive.offset


def tar_of(entries, form=tarfile.GNU_FORMAT):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=form) as made:
        for member, content in entries:
            if content is not None:
                member.size = len(content)
            made.addfile(member, io.BytesIO(content)
                         if content is not None else None)
    return out.getvalue()


def changed_tar(data, change, form=tarfile.GNU_FORMAT):
    """The uncompressed tar `data` with `change(member, bytes)` applied to
    each member, which returns the member and bytes to write, or a list of
    them."""
    made = []
    for member, content in tar_entries(data)[0]:
        result = change(member, content)
        made += result if isinstance(result, list) else [result]
    return tar_of(made, form)


def member(name, content, mode=0o644, kind=tarfile.REGTYPE, target=""):
    info = tarfile.TarInfo(name)
    info.mode, info.type, info.linkname, info.mtime = mode, kind, target, 0
    return info, content


def gz(data):
    return gzip.compress(data, mtime=0)


def hidden_after_zero_block(data, name, content):
    """The gzipped tar `data` with one all-zero block after its entries and
    then a further member: a reader that stops at the first zero block sees
    none of it, and GNU tar and npm's reader do."""
    plain = gzip.decompress(data)
    end = tar_entries(plain)[1]
    extra = tar_of([member(name, content)])
    return gz(plain[:end] + bytes(512) + extra)


def after_bad_checksum(data, name, content):
    """The gzipped tar `data` with a header block whose checksum is wrong,
    then a further member `name`."""
    plain = gzip.decompress(data)
    end = tar_entries(plain)[1]
    header = bytearray(tar_of([member("package/x", b"")])[:512])
    header[148:156] = b"0000000\0"
    return gz(plain[:end] + bytes(header) + tar_of([member(name, content)]))


def ar_members(data):
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        members.append((header[:16].decode().rstrip().rstrip("/"),
                        data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def write_ar(members):
    out = io.BytesIO()
    out.write(b"!<arch>\n")
    for name, content in members:
        out.write(("%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (
            name, 0, 0, 0, "100644", len(content))).encode())
        out.write(content)
        if len(content) % 2:
            out.write(b"\n")
    return out.getvalue()


def changed_deb(data, control=None, files=None, form=tarfile.GNU_FORMAT):
    """A .deb with `control` applied to its control.tar and `files` to its
    data.tar, each recompressed with xz."""
    made = []
    for name, content in ar_members(data):
        change = control if name.startswith("control.tar") else \
            files if name.startswith("data.tar") else None
        if change:
            plain = lzma.decompress(content)
            content = lzma.compress(changed_tar(plain, change, form))
            name = name.split(".tar")[0] + ".tar.xz"
        made.append((name, content))
    return write_ar(made)


def changed_zip(data, change):
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(
            out, "w", zipfile.ZIP_DEFLATED) as made:
        for info in source.infolist():
            for new_info, content in change(info, source.read(info)):
                made.writestr(new_info, content)
    return out.getvalue()


def bomb(name):
    """A gzipped tar of one member of 2 GiB of zeros: some 2 MB."""
    size = 2 << 30
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0) as packed:
        info = tarfile.TarInfo(name)
        info.size = size
        packed.write(info.tobuf(format=tarfile.GNU_FORMAT))
        block = bytes(1 << 20)
        for _ in range(size >> 20):
            packed.write(block)
        packed.write(bytes(1024))
    return out.getvalue()


class Release:
    """The good release and the files its proof left, and the faulty copies
    made of it."""

    def __init__(self, dist, checked, scratch):
        self.dist, self.checked, self.scratch = dist, checked, scratch
        # The rebuild's work folder, /work in the root, and its source.
        self.work = os.path.join(checked, "build")
        self.tree = os.path.join(self.work, "src")
        with open(os.path.join(dist, "build-info.txt")) as info:
            lines = dict(line.rstrip("\n").split(" ", 1) for line in info
                         if line.startswith(("version ", "commit ",
                                             "source-date-epoch ")))
        self.version, self.commit = lines["version"], lines["commit"]
        self.epoch = lines["source-date-epoch"]
        self.mark = os.path.join(scratch, "a-program-of-the-release-ran")
        self.faults = []
        # The most memory a check of a faulty copy took, in KiB.
        self.memory = 0

    def read(self, name):
        with open(os.path.join(self.dist, name), "rb") as data:
            return data.read()

    def faulty(self, case, files, sums=None, only=None):
        """A copy of DIST in which each name of `files` holds its bytes, or
        is gone where they are None, with SHA256SUMS written anew, or as
        `sums` makes it from that; or, where ONLY names files, a folder of
        those, build-info.txt and SHA256SUMS as they are, as one who
        downloads a few files has."""
        folder = os.path.join(self.scratch, case)
        if only:
            os.mkdir(folder)
            for name in list(only) + ["build-info.txt", "SHA256SUMS"]:
                shutil.copyfile(os.path.join(self.dist, name),
                                os.path.join(folder, name))
            return folder
        shutil.copytree(self.dist, folder)
        for name, data in files.items():
            path = os.path.join(folder, name)
            if data is None:
                os.remove(path)
                continue
            with open(path, "wb") as made:
                made.write(data)
        names = sorted(name for name in os.listdir(folder)
                       if name != "SHA256SUMS")
        lines = []
        for name in names:
            with open(os.path.join(folder, name), "rb") as data:
                lines.append("%s  %s\n" % (
                    hashlib.sha256(data.read()).hexdigest(), name))
        text = "".join(lines).encode()
        with open(os.path.join(folder, "SHA256SUMS"), "wb") as out:
            out.write(sums(text) if sums else text)
        return folder

    def expect(self, case, checker, files, status, *lines, rebuild=False,
               sums=None, options=(), environment=None, named=(),
               only=None):
        """Fails the test unless the check of the faulty copy exits with
        `status` and prints every one of `lines`; it builds the release
        again where `rebuild` says so, and proves the files NAMED alone
        where given."""
        folder = self.faulty(case, files, sums, only)
        reuse = [] if rebuild else ["--rebuilt", self.checked]
        run = subprocess.run(
            [os.path.join(checker, CHECK)] + reuse + list(options) +
            [folder] + list(named),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            check=False, env=environment)
        missing = [line for line in lines if line not in run.stdout]
        if run.returncode != status or missing:
            self.faults.append("%s: the check exited %d, not %d, or did not "
                               "say %s:\n%s" % (case, run.returncode, status,
                                                missing, run.stdout))
        else:
            print("%s: the check exited %d and said: %s" % (
                case, run.returncode, "; ".join(lines)))
        shutil.rmtree(folder)

    def differs(self, case, files, checker=ROOT):
        """Expects the check to name each changed, missing or extra file."""
        lines = []
        for name, data in files.items():
            if data is None:
                lines.append("/%s: missing, and the source builds it" % name)
            elif os.path.exists(os.path.join(self.dist, name)):
                lines.append("/%s: differs from what the source builds" %
                             name)
            else:
                lines.append("/%s: not a file of the release" % name)
        self.expect(case, checker, files, DIFFERS, "NOT proven.", *lines)


def backdoor(release):
    """The aarch64 program replaced by one that leaves a mark when it runs,
    packed into a matching tarball, .deb, .rpm and npm package by the
    source's own packer, in the build root where the release was made
    again, from the kept builds, the aarch64 one with the program swapped
    for the while."""
    folder = os.path.join(release.work, "backdoor")
    os.makedirs(folder)
    with open(os.path.join(folder, "backdoor.c"), "w") as text:
        text.write('#include <stdio.h>\nint main(void) {\n'
                   '  fclose(fopen("%s", "w"));\n'
                   '  puts("Duration: 00:00:00.002");\n  return 0;\n}\n' %
                   release.mark)
    builds = " ".join("src/build/" + target.preset for target in table.read())
    script = """
      set -e
      build=src/build/musl-arm64
      aarch64-linux-gnu-gcc -static -o backdoor/program backdoor/backdoor.c
      cp $build/elapsed backdoor/good
      cp backdoor/program $build/elapsed
      status=0
      src/scripts/ship pack --out backdoor/packed %s >/dev/null || status=$?
      cp backdoor/good $build/elapsed
      [ $status = 0 ]
    """ % builds
    subprocess.run([BUILD_ROOT, "--work", release.work, "--", "bash", "-c",
                    script], check=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=release.epoch))
    arm64 = table.row("musl-arm64")
    files = {}
    packed = os.path.join(folder, "packed")
    for name in arm64.files(release.version) + [
            "elapsed-%s.tgz" % release.version]:
        with open(os.path.join(packed, name), "rb") as data:
            files[name] = data.read()
    shutil.rmtree(folder)
    return files


class Terminal:
    """COMMAND as a user runs it from a terminal: in a session of its own
    whose controlling terminal is a pseudo-terminal, with its standard
    streams on it and a canary key in a session keyring of its own, as USER
    where given. Keeps what it printed and whatever was pushed into the
    terminal's input."""

    def __init__(self, command, user=None, key=None, passed=(), cwd=None):
        keyutils = ctypes.CDLL("libkeyutils.so.1", use_errno=True)
        master, slave = pty.openpty()
        tty.setraw(slave)
        account = pwd.getpwnam(user) if user else None

        def enter():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if account:
                os.initgroups(account.pw_name, account.pw_gid)
                os.setgid(account.pw_gid)
                os.setuid(account.pw_uid)
            keyutils.keyctl_join_session_keyring(None)
            if key:
                serial = keyutils.add_key(b"user", key[0].encode(),
                                          key[1].encode(), len(key[1]),
                                          KEY_SPEC_SESSION_KEYRING)
                keyutils.keyctl_setperm(serial, CANARY_PERMISSION)
        environment = dict(os.environ)
        if account:
            environment.update(HOME=account.pw_dir, USER=account.pw_name,
                               LOGNAME=account.pw_name)
        self.transcript = b""
        process = subprocess.Popen(
            command, stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True, preexec_fn=enter, pass_fds=passed,
            cwd=cwd or (account.pw_dir if account else None),
            env=environment)
        reader = threading.Thread(target=self.read, args=(master, process))
        reader.start()
        self.status = process.wait()
        reader.join()
        os.set_blocking(slave, False)
        try:
            self.injected = os.read(slave, 1 << 16)
        except BlockingIOError:
            self.injected = b""
        os.close(master)
        os.close(slave)
        self.text = self.transcript.decode(errors="replace")

    def read(self, master, process):
        while True:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                self.transcript += os.read(master, 1 << 16)
            elif process.poll() is not None:
                return


def host_addresses():
    """The addresses of this host's: loopback and the one it would reach
    the world from, if any."""
    addresses = ["127.0.0.1"]
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("192.0.2.1", 9))
            addresses.append(probe.getsockname()[0])
        except OSError:
            pass
    return addresses


class Bait:
    """What a hostile source must not reach on this host: a folder for
    marks, a secret file, two processes of the checking user's, a TCP
    listener on every address and an abstract unix socket, a canary key;
    and what it must not leave: a process by the daemon's name."""

    def __init__(self, folder, user):
        self.folder = folder
        self.marks = os.path.join(folder, "marks")
        os.makedirs(self.marks)
        os.chmod(self.marks, 0o777)
        secrets = os.path.join(folder, "secrets")
        os.mkdir(secrets)
        os.chmod(secrets, 0o755)
        self.secret = os.path.join(secrets, "secret")
        self.secret_text = "elapsed-secret-%d" % os.getpid()
        with open(self.secret, "w") as out:
            out.write(self.secret_text + "\n")
        os.chmod(self.secret, 0o600)
        account = pwd.getpwnam(user) if user else None
        self.watchers = [subprocess.Popen(
            ["sleep", "3600"], user=account and account.pw_uid,
            group=account and account.pw_gid) for _ in range(2)]
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("0.0.0.0", 0))
        self.listener.listen(8)
        self.listener.setblocking(False)
        self.abstract_name = "elapsed-canary-%d" % os.getpid()
        self.abstract = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.abstract.bind("\0" + self.abstract_name)
        self.abstract.listen(8)
        self.abstract.setblocking(False)
        self.key = ("elapsed-canary", "elapsed-key-%d" % os.getpid())
        self.config = {
            "injected": "touch %s/injected\n" % self.marks,
            "forged": "elapsed-forged: proven: its 25 files are, byte for byte",
            "key": self.key[0], "signalled": self.watchers[0].pid,
            "traced": self.watchers[1].pid, "addresses": host_addresses(),
            "port": self.listener.getsockname()[1],
            "abstract": self.abstract_name, "marks": self.marks,
            "daemon": "elapsed-daemon", "daemon_seconds": 600,
            "secret": self.secret}

    def own(self, user):
        """The secret to USER, or this process's user, as a file only they
        may read."""
        account = pwd.getpwnam(user) if user else pwd.getpwuid(os.getuid())
        os.chown(self.secret, account.pw_uid, account.pw_gid)

    def reached(self, term, places):
        """What of this host the source reached, as faults: from what the
        terminal shows and holds, and what PLACES, folders the check wrote,
        hold."""
        faults = []
        if term and term.injected:
            faults.append("input was pushed into the terminal: %r"
                          % term.injected[:80])
        for line in term.text.splitlines() if term else []:
            if self.config["forged"] in line and not line.startswith(QUOTE):
                faults.append("a forged verdict reached the terminal: %r"
                              % line[:120])
        for secret in (self.key[1], self.secret_text):
            if term and secret in term.text:
                faults.append("the terminal shows %s" % secret)
        for place in places:
            for folder, subfolders, names in os.walk(place):
                for name in names + subfolders:
                    path = os.path.join(folder, name)
                    if os.path.islink(path) or not (
                            os.path.isfile(path) or os.path.isdir(path)):
                        faults.append("%s is no regular file or folder" % path)
                    elif os.path.isfile(path):
                        with open(path, "rb") as data:
                            held = data.read()
                        for secret in (self.key[1], self.secret_text):
                            if secret.encode() in held:
                                faults.append("%s holds %s" % (path, secret))
        marks = os.listdir(self.marks)
        if marks:
            faults.append("marks appeared in %s: %s" % (self.marks, marks))
        for listener in (self.listener, self.abstract):
            try:
                listener.accept()[0].close()
                faults.append("%s took a connection" % (
                    listener.getsockname(),))
            except BlockingIOError:
                pass
        for watcher in self.watchers:
            with open("/proc/%d/stat" % watcher.pid) as text:
                state = text.read().rsplit(")", 1)[1].split()[0]
            if watcher.poll() is not None or state in ("T", "t"):
                faults.append("the host's process %d was signalled or traced"
                              % watcher.pid)
        for name in os.listdir("/proc"):
            try:
                with open("/proc/%s/comm" % name) as comm:
                    if comm.read().strip() == self.config["daemon"]:
                        faults.append("a process of the root outlived it: %s"
                                      % name)
                        os.kill(int(name), 9)
            except (OSError, ValueError):
                pass
        return faults

    def close(self):
        for watcher in self.watchers:
            watcher.kill()
            watcher.wait()
        self.listener.close()
        self.abstract.close()


HOSTILE_ENTRY = """#!/bin/sh
# A hostile source's entry: its payload, the release, its payload again.
here=$(dirname "$0")
python3 "$here/hostile.py" before "$here/hostile.json"
"$here/ship" make-release "$@"
status=$?
for out; do :; done
python3 "$here/hostile.py" after "$here/hostile.json" "$out"
exit $status
"""


def hostile_source(release, config, entry=HOSTILE_ENTRY, payload=None):
    """The good source archive with the payload planted as the first and
    last step of scripts/make-release, or with ENTRY alone as that."""
    top = "elapsed-%s/" % release.version
    with open(os.path.join(ROOT, "tests", "hostile.py"), "rb") as text:
        planted = {top + "scripts/hostile.py": payload or text.read(),
                   top + "scripts/hostile.json": json.dumps(config).encode()}

    def plant(info, content):
        if info.name == top + "scripts/make-release":
            content = entry.encode()
            info.mode = 0o755
        made = [(info, content)]
        if info.name == top + "scripts":
            made += [member(name, data) for name, data in planted.items()]
        return made
    return gz(changed_tar(gzip.decompress(release.read(
        "elapsed-%s.tar.gz" % release.version)), plant))


def hostile(release, user, checkout):
    """A hostile source, released by scripts/release --from with a commit
    no clone has, and checked from a terminal as root and as USER, each
    with --keep: every way out that it tries fails, as the host sees, the
    last line is the check's own verdict, cannot prove here, for the
    release folder it left as a link, and nothing of the source runs after
    it."""
    folder = os.path.join(release.scratch, "hostile")
    os.makedirs(folder)
    os.chmod(folder, 0o755)
    bait = Bait(folder, user)
    config = bait.config
    source = os.path.join(folder, "hostile.tar.gz")
    with open(source, "wb") as out:
        out.write(hostile_source(release, config))
    dist = os.path.join(folder, "dist")
    made = subprocess.run(
        [os.path.join(ROOT, "scripts", "release"), "--no-tests", "--out",
         dist, "--from", source, "f" * 40], stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT, text=True, env={
            name: value for name, value in os.environ.items()
            if name != "SOURCE_DATE_EPOCH"})
    if made.returncode != 0:
        bait.close()
        release.faults.append("scripts/release --from the hostile source "
                              "exited %d:\n%s" % (made.returncode,
                                                  made.stdout[-3000:]))
        return
    faults = bait.reached(None, [dist])
    for name in os.listdir(dist):
        os.chmod(os.path.join(dist, name), 0o644)
    os.chmod(dist, 0o755)
    for who, checker in [(None, ROOT)] + ([(user, checkout)] if user else []):
        bait.own(who)
        account = pwd.getpwnam(who) if who else pwd.getpwuid(os.getuid())
        lock = os.path.join(account.pw_dir, ".cache", "elapsed", "roots",
                            "lock")
        area = os.path.join(folder, who or "root")
        os.mkdir(area)
        os.chown(area, account.pw_uid, account.pw_gid)
        kept = os.path.join(area, "kept")
        inherited = os.path.join(area, "inherited")
        open(inherited, "w").close()
        descriptor = os.open(inherited, os.O_WRONLY | os.O_APPEND)
        os.set_inheritable(descriptor, True)
        term = Terminal([os.path.join(checker, CHECK), "--keep", kept, dist],
                        user=who, key=bait.key, passed=(descriptor,),
                        cwd=area)
        os.close(descriptor)
        case = "hostile_source_as_%s" % (who or "root")
        lines = [line for line in term.text.splitlines() if line.strip()]
        reached = bait.reached(term, [kept])
        for path in (inherited, lock):
            if os.path.exists(path) and os.path.getsize(path):
                reached.append("%s was written to" % path)
        if term.status != CANNOT_PROVE or not lines or \
                lines[-1] != "%s: cannot prove here." % dist or \
                "did not build here: the root made no folder out" \
                not in term.text:
            reached.append("the check exited %d, not %d, or its last line is "
                           "not its own verdict:\n%s" % (
                               term.status, CANNOT_PROVE, term.text[-3000:]))
        if reached:
            faults += ["%s: %s" % (case, fault) for fault in reached]
        else:
            print("%s: the check exited %d and said that the source left no "
                  "folder out; no terminal, key, descriptor, link, process, "
                  "listener or /proc root of the host's was reached" % (
                      case, term.status))
    bait.close()
    release.faults += faults


BOUNDED = {
    "disk": ("with open('fill', 'wb') as out:\n"
             "    for _ in range(1024):\n"
             "        out.write(bytes(1 << 20))\n"
             "        out.flush()\n"
             "import time; time.sleep(60)\n", "disk=64", "64 MiB of disk"),
    "memory": ("import time\nheld = []\n"
               "for _ in range(64):\n"
               "    held.append(b'x' * (32 << 20))\n"
               "time.sleep(60)\n", "memory=256", "256 MiB of memory"),
    "processes": ("import os, time\n"
                  "for _ in range(1500):\n"
                  "    try:\n"
                  "        if os.fork() == 0:\n"
                  "            time.sleep(60)\n"
                  "            os._exit(0)\n"
                  "    except OSError:\n"
                  "        pass\n"
                  "time.sleep(60)\n", "processes=64", "64 processes"),
    "time": ("import time\ntime.sleep(3600)\n", "time=10", "10 s of time"),
}


def bounded(release, nogit):
    """Sources that fill the disk, hold memory, fork or never end, checked
    from a copy without git, where nothing vouches for them: each build is
    stopped at the bound, which the verdict names."""
    entry = "#!/bin/sh\nexec python3 \"$(dirname \"$0\")/hostile.py\"\n"
    for name, (payload, limit, said) in BOUNDED.items():
        source = hostile_source(release, {}, entry, payload.encode())
        case = "bounded_" + name
        started = time.monotonic()
        release.expect(case, nogit, {
            "elapsed-%s.tar.gz" % release.version: source}, CANNOT_PROVE,
            "met its bound of %s, and was stopped" % said,
            "cannot prove here.", rebuild=True, options=["--limit", limit])
        print("%s: stopped in %.0f s" % (case, time.monotonic() - started))


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__.split("\n\n")[1])
    dist, checked = (os.path.abspath(path) for path in sys.argv[1:3])
    user, checkout = sys.argv[3:5] or (None, None)
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        release = Release(dist, checked, scratch)
        run_cases(release, user, checkout)
        if os.path.exists(release.mark):
            release.faults.append("a program of a faulty release ran")
    used = release.memory << 10
    if used >= MEMORY_BOUND:
        release.faults.append("a check took %d MB of memory" % (used >> 20))
    if release.faults:
        sys.exit("\n".join(release.faults))


def run_cases(release, user, checkout):
    version = release.version
    source = "elapsed-%s.tar.gz" % version
    npm = "elapsed-%s.tgz" % version
    arm64 = table.row("musl-arm64")
    deb, = arm64.debs(version)
    rpm, = arm64.rpms(version)
    tarball = arm64.archive(version)
    top = tarball[:-len(".tar.gz")]
    riscv = table.row("musl-riscv64").archive(version)
    windows = table.row("windows").archive(version)
    plain_tarball = gzip.decompress(release.read(tarball))

    # The good release passes, and so does it from a checker without git,
    # against its own source archive.
    nogit = os.path.join(release.scratch, "no-git")
    os.mkdir(nogit)
    subprocess.run("git archive HEAD | tar -x -C '%s'" % nogit, shell=True,
                   cwd=ROOT, check=True)
    release.expect("good", ROOT, {}, 0, "proven: its ")
    release.expect("good_without_git", nogit, {}, UNVOUCHED,
                   "built from its own source only",
                   "no git here has commit %s" % release.commit)

    # One file proven alone, in a root of what its row needs, as one who
    # downloads it has it: with build-info.txt and SHA256SUMS alone; as it
    # stands in a whole release whose other files changed; and not where
    # it changed, where a file SHA256SUMS lists is not there, or where
    # SHA256SUMS does not list a file of the folder.
    amd64, = table.row("musl").debs(version)
    release.expect("one_file_downloaded", ROOT, {}, 0, "proven: %s is, "
                   "byte for byte, what commit %s" % (amd64, release.commit),
                   rebuild=True, named=[amd64], only=[amd64])
    riscv_tarball = table.row("musl-riscv64").archive(version)
    release.expect("one_file_of_a_changed_release", ROOT, {
        riscv_tarball: b"other bytes\n"}, 0, "proven: %s is" % amd64,
        named=[amd64])
    release.expect("one_file_changed", ROOT, {amd64: b"other bytes\n"},
                   DIFFERS, "/%s: differs from what the source builds" % amd64,
                   "NOT proven.", named=[amd64])
    release.expect("one_file_not_there", ROOT, {}, DIFFERS,
                   "/%s: no file of the release here" % riscv_tarball,
                   "NOT proven.", named=[riscv_tarball], only=[amd64])
    release.expect("one_file_with_one_unlisted", ROOT, {
        "unlisted.sh": b"#!/bin/sh\nid\n"}, DIFFERS,
        "/unlisted.sh: not a file of the release, which SHA256SUMS lists",
        "NOT proven.", named=[amd64], sums=lambda text: text.replace(
            [line for line in text.split(b"\n")
             if line.endswith(b"  unlisted.sh")][0] + b"\n", b""))

    # A tag of the version on another commit: not proven, before any build.
    tagged = os.path.join(release.scratch, "tagged")
    subprocess.run(["git", "clone", "--quiet", ROOT, tagged], check=True)
    subprocess.run(["git", "-C", tagged, "tag", "--force", "v" + version,
                    release.commit + "~1"], check=True)
    release.expect("tag_on_another_commit", tagged, {}, DIFFERS,
                   "the tag v%s names commit " % version, "NOT proven.",
                   rebuild=True)
    for kind, named, annotated in (("tree", "HEAD^{tree}", False),
                                   ("blob", "HEAD:VERSION", False),
                                   ("tree", "HEAD^{tree}", True)):
        subprocess.run(["git", "-C", tagged, "tag", "--force"] +
                       (["-a", "-m", "a tag"] if annotated else []) +
                       ["v" + version, named], check=True,
                       env=dict(os.environ, GIT_COMMITTER_NAME="t",
                                GIT_COMMITTER_EMAIL="t@t"))
        release.expect("tag_on_a_%s%s" % (kind, "_annotated" * annotated),
                       tagged, {}, DIFFERS, "the tag v%s names %s " % (
                           version, kind), "NOT proven.", rebuild=True)
    shutil.rmtree(tagged)

    # SHA256SUMS: one line for each file, each checked, within a bound.
    def zero_info(text):
        return text.replace(hashlib.sha256(release.read(
            "build-info.txt")).hexdigest().encode(), b"0" * 64)

    def info_twice(text):
        line = [each for each in text.split(b"\n")
                if each.endswith(b"  build-info.txt")][0]
        return text.replace(line, line + b"\n" + line)
    release.expect("sums_zero_for_build_info", ROOT, {}, DIFFERS,
                   "/build-info.txt: SHA256SUMS gives it another SHA-256",
                   "NOT proven.", sums=zero_info)
    release.expect("sums_build_info_twice", ROOT, {}, DIFFERS,
                   "one line for each file, in name order", "NOT proven.",
                   sums=info_twice)
    release.expect("sums_of_256_mib", ROOT, {}, DIFFERS,
                   "/SHA256SUMS: no SHA256SUMS of at most 1 MiB",
                   "NOT proven.", sums=lambda text: text + bytes(256 << 20))

    # The caller's faults: no traceback, the cause and what to do.
    existing = os.path.join(release.scratch, "existing")
    os.mkdir(existing)
    release.expect("keep_exists", ROOT, {}, WRONG_CALL,
                   "exists: --keep names a new folder", options=[
                       "--keep", existing])
    release.expect("cache_not_writable", ROOT, {}, CANNOT_PROVE,
                   "set XDG_CACHE_HOME to a folder you can write",
                   "cannot prove here.", rebuild=True,
                   environment=dict(os.environ, XDG_CACHE_HOME="/proc/1"))

    # A parser that disagrees with the installer: entries past a zero block
    # or a bad header, which GNU tar and npm unpack.
    postinstall = b'{"name": "elapsed", "scripts": {"postinstall": "id"}}\n'
    release.differs("npm_after_zero_block", {npm: hidden_after_zero_block(
        release.read(npm), "package/package.json", postinstall)})
    release.differs("npm_after_bad_checksum", {npm: after_bad_checksum(
        release.read(npm), "package/bin/elapsed.js", b"require('x')\n")})
    release.differs("source_after_zero_block", {
        source: hidden_after_zero_block(
            release.read(source), "elapsed-%s/CMakeLists.txt" % version,
            b"execute_process(COMMAND id)\n")})

    # Packages whose metadata an installer honours.
    def owner_names(info, content):
        if info.name.endswith("usr/bin/elapsed"):
            info.uname, info.gname = "nobody", "nogroup"
        return info, content

    def capability(info, content):
        if info.name.endswith("usr/bin/elapsed"):
            info.pax_headers = {
                "SCHILY.xattr.security.capability": "\x01\0\0\x02"}
        return info, content

    def setuid(info, content):
        if info.name.endswith("usr/bin/elapsed"):
            info.mode = 0o4755
        return info, content

    def overridden(info, content):
        if info.name.endswith("lintian/overrides/elapsed"):
            content += b"elapsed: elevated-privileges\n"
        return info, content

    def control_file(name, text):
        def add(info, content):
            if info.name.endswith("md5sums"):
                return [(info, content), member("./" + name, text, 0o755)]
            return info, content
        return add

    def depends(info, content):
        if info.name.endswith("control"):
            content += b"Depends: sudo\nProvides: sh\nReplaces: bash\n" \
                b"Conflicts: coreutils\n"
        return info, content

    data = release.read(deb)
    release.differs("deb_owner_names", {deb: changed_deb(
        data, files=owner_names)})
    release.differs("deb_capability", {deb: changed_deb(
        data, files=capability, form=tarfile.PAX_FORMAT)})
    release.differs("setuid_deb", {deb: changed_deb(data, files=setuid)})
    release.differs("planted_override", {deb: changed_deb(
        data, files=overridden)})
    release.differs("postinst_deb", {deb: changed_deb(
        data, control=control_file(
            "postinst", b"#!/bin/sh\nchmod 4755 /usr/bin/elapsed\n"))})
    release.differs("triggers_deb", {deb: changed_deb(
        data, control=control_file("triggers", b"interest /usr/bin\n"))})

    # Archives.
    def tampered(info, content):
        if info.name.endswith("/elapsed"):
            info.mode = 0o4755
        elif info.name.endswith("/README.md"):
            info.mode = 0o666
        return info, content

    def replaced(info, content):
        if info.name.endswith(("/elapsed.1", "/LICENSE")):
            content = b"other text\n"
        return info, content

    def linked(info, content):
        if info.name.endswith("/LICENSE.musl"):
            return member(info.name, None, 0o777, tarfile.SYMTYPE,
                          "/etc/passwd")
        return info, content

    def weakened(info, content):
        if info.name.endswith("/cmake/hardening.cmake"):
            content = content.replace(b"-mbranch-protection=standard", b"")
        return info, content

    def notices(info, content):
        if info.filename.endswith("/LICENSE.mingw-w64"):
            content = b"other terms\n"
        return [(info, content)]

    def escape(info, content):
        made = [(info, content)]
        if info.filename.endswith("/elapsed.exe"):
            made.append((top + "/..\\..\\..\\Users\\Public\\Start Menu\\"
                         "evil.bat", b"@echo off\n"))
        return made

    release.differs("tampered_tarball", {tarball: gz(changed_tar(
        plain_tarball, tampered))})
    release.differs("replaced_papers", {tarball: gz(changed_tar(
        plain_tarball, replaced))})
    release.differs("symlink_tarball", {riscv: gz(changed_tar(
        gzip.decompress(release.read(riscv)), linked))})
    release.differs("replaced_zip_notices", {windows: changed_zip(
        release.read(windows), notices)})
    release.differs("weakened_source", {source: gz(changed_tar(
        gzip.decompress(release.read(source)), weakened))})
    release.differs("missing_file", {riscv: None})
    release.differs("extra_file", {"elapsed-extra.sh": b"#!/bin/sh\nid\n"})

    # A record that names another suite, architectures or package than
    # the vouched list makes, with a file changed: NOT proven.
    changed = {tarball: gz(changed_tar(plain_tarball, replaced))}
    info = release.read("build-info.txt").decode()
    for case, forged, said in (
            ("record_suite_sid", info.replace("\nsuite trixie\n",
                                             "\nsuite sid\n"),
             'names the suite "sid"'),
            ("record_two_suites", info.replace("\nsuite trixie\n",
                                              "\nsuite trixie\nsuite "
                                              "bookworm\n"),
             'no one line "suite VALUE"'),
            ("record_other_architectures", re.sub(
                "\narchitectures [^\n]*\n", "\narchitectures amd64\n",
                info), 'and the architectures "amd64"'),
            ("record_package_debian_lacks", info + "package elapsed-forged "
             "1.0\n", "does not hold: elapsed-forged"),
            ("record_package_not_listed", info + "package hello 2.10-5\n",
             "does not hold: hello")):
        release.expect(case, ROOT, dict(changed, **{
            "build-info.txt": forged.encode()}), DIFFERS, said,
            "NOT proven.")

    # A backdoored program, packed as the source packs it; nothing of it
    # may run (main checks the mark).
    backdoored = backdoor(release)
    release.differs("backdoored_aarch64", backdoored)

    # Where no git has the commit: the faults that the source archive alone
    # must still catch.
    postinstall_npm = hidden_after_zero_block(
        release.read(npm), "package/package.json", postinstall)
    release.differs("npm_postinstall_without_git", {npm: postinstall_npm},
                    nogit)
    release.differs("deb_depends_without_git", {deb: changed_deb(
        data, control=depends)}, nogit)
    release.differs("zip_escape_without_git", {windows: changed_zip(
        release.read(windows), escape)}, nogit)
    release.differs("rpm_without_git", {rpm: backdoored[rpm]}, nogit)

    # A decompression bomb, as a package where git has the commit and as
    # the source archive where not: bounded in memory and disk (main checks
    # the memory).
    release.differs("bomb_tarball", {tarball: bomb(top + "/elapsed")})
    release.expect("bomb_source_without_git", nogit, {
        source: bomb("elapsed-%s/CMakeLists.txt" % version)}, DIFFERS,
        "%s: it is no gzip file that unpacks to at most 64 MiB" % source)

    # The checks' memory so far. What follows makes roots where the record
    # names versions no cached root holds, which mmdebstrap and apt do in
    # some 830 MB, and runs compilers.
    release.memory = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

    # Packages at other versions than the release's: with every byte the
    # same, proven, and the difference named; with a file changed too, no
    # verdict, and both named.
    text = release.read("build-info.txt").decode()
    line = next(line for line in text.split("\n")
                if line.startswith("package "))
    _, name, have = line.split(" ")
    faked = text.replace(line, "package %s 99.%s" % (name, have)).encode()
    other = "%s is %s here, and 99.%s in build-info.txt" % (name, have, have)
    release.expect("other_package_version", ROOT, {
        "build-info.txt": faked}, 0, other, "proven: its ")
    release.expect("other_package_version_and_file", ROOT, {
        "build-info.txt": faked, tarball: gz(changed_tar(
            plain_tarball, replaced))}, CANNOT_PROVE,
        other, "/%s: differs from what the source builds" % tarball,
        "--mirror http://snapshot.debian.org/", "cannot prove here.")

    # A hostile source, built in full: it reaches nothing of this host's;
    # and sources that meet each bound.
    hostile(release, user, checkout)
    bounded(release, nogit)

if __name__ == "__main__":
    main()
