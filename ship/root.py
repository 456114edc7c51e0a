"""The build root: a Debian root that mmdebstrap makes from a list of
packages and nothing of this host, kept in the cache and used again, in
which every release is made and proven and every test runs. A command runs
there in the sandbox of ship/sandbox.py. Rules:
doc/packaging.md#the-build-root; what the sandbox keeps out:
doc/security.md#the-build-root.
"""

import ctypes
import fcntl
import hashlib
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

from ship import table
from ship.progress import Progress

LISTS = os.path.join(table.SOURCE, "scripts", "root")
SUITES = ("bookworm", "trixie")
ARCHITECTURES = ("amd64", "arm64", "armel", "armhf", "i386", "ppc64el",
                 "riscv64", "s390x")
MIRROR = "http://deb.debian.org/debian"
MIRROR_FORM = r"https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/%+-]*)?"
PACKAGE_FORM = table.SPELLINGS["Debian package"][0]
VERSION_FORM = r"[A-Za-z0-9.+~:-]+"
# What mmdebstrap takes in /tmp while it makes a whole root, at most:
# measured, 7.0 GB, on Debian 13.
TMP_NEEDED = 8 << 30
# A root made from a list with no pins serves for this long.
FRESH_SECONDS = 24 * 60 * 60
# Bumped when what goes into a root changes other than by its list.
RECIPE = 2
# The root's ids, 0 to 65535, which a user's subordinate range must hold.
IDS = 65536
# A user's own id as the root's own root sees it: outside the root's ids,
# and not next to them, where util-linux 2.38's unshare shortens the range
# by one (measured: --map-user=65536 maps 0 to 65534 only).
CALLER = 65537
# The exit status where no root can be made or entered here.
NO_ROOT = 3
# What the command's environment takes from this one; nothing else.
PASSED = ("TZ", "LANG", "LC_ALL", "SOURCE_DATE_EPOCH",
          "CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL", "CI")
ENVIRONMENT = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": "/work/home",
               "TMPDIR": "/work/tmp"}
# The monitor, started as the root's own root with this tree on its path.
MONITOR = ("import sys; sys.dont_write_bytecode = True; "
           "sys.path.insert(0, sys.argv[1]); "
           "from ship import sandbox; sandbox.main()")
# The bounds of a build from a source that nobody vouches for, in seconds,
# bytes and processes: our release without its tests took at most 21 s, 735
# MB, 23 MB and 18 processes, measured on 15 cores and on 2 (taskset).
UNVOUCHED = {"time": 60 * 60, "memory": 4 << 30, "disk": 1 << 30,
             "processes": 512}
# Each bound as --limit NAME=VALUE gives it and a verdict names it: how
# many seconds, bytes or processes one of its units is, and its unit.
BOUND_UNITS = {"time": (1, "s of time"), "memory": (1 << 20, "MiB of memory"),
               "disk": (1 << 20, "MiB of disk"), "processes": (1, "processes")}


class NoRoot(Exception):
    """No root can be made or entered here; the message says why, and the
    step that lets it be."""


class PackageList:
    """A list of the form of scripts/root/packages: its suite, its
    architectures, the root's own first, and its packages, with MORE
    packages where given."""

    def __init__(self, text, name, more=()):
        self.name, self.text = name, text
        lines = [line.split("#")[0].strip() for line in text.split("\n")]
        lines = [line for line in lines if line]
        suites = [line[6:] for line in lines if line.startswith("suite ")]
        words = [line[14:].split() for line in lines
                 if line.startswith("architectures ")]
        self.packages = [line for line in lines if not line.startswith(
            ("suite ", "architectures "))]
        for package in more:
            if package not in self.packages:
                self.packages.append(package)
        if len(suites) != 1 or suites[0] not in SUITES:
            raise ValueError("%s names no one suite of: %s" % (
                name, " ".join(SUITES)))
        if len(words) != 1 or not words[0] or \
                not set(words[0]) <= set(ARCHITECTURES):
            raise ValueError("%s names no one list of architectures of: %s"
                             % (name, " ".join(ARCHITECTURES)))
        bad = [line for line in self.packages
               if not re.fullmatch(PACKAGE_FORM, line)]
        if bad or not self.packages:
            raise ValueError("%s names no Debian package as \"%s\"" % (
                name, (bad or [""])[0]))
        self.suite, self.architectures = suites[0], words[0]
        self.digest = digest("recipe %d" % RECIPE, "suite " + self.suite,
                             "architectures " + " ".join(self.architectures),
                             *sorted(self.packages))

    @classmethod
    def named(cls, name):
        path = os.path.join(LISTS, name)
        if "/" in name or not os.path.isfile(path):
            raise ValueError("%s: no list of packages" % path)
        with open(path, encoding="utf-8") as text:
            return cls(text.read(), os.path.relpath(path, table.SOURCE))


def release_list(read, presets=None, name="this checkout"):
    """The list of a release's root, from the source whose files READ(path)
    gives, named NAME: scripts/root/packages, scripts/root/tests and every
    row's packages of packaging/targets.txt; or, for the rows of PRESETS,
    scripts/root/packages and their packages alone, with the root's own
    architecture and those they add. Raises ValueError where the source has
    no such lists."""
    texts = [read(path) for path in ("scripts/root/packages",
                                     "scripts/root/tests",
                                     "packaging/targets.txt")]
    base, tests, rows = texts
    if base is None:
        raise ValueError("%s has no scripts/root/packages" % name)
    if tests is None and presets is None:
        # A source from before the list was split: it holds every package.
        return PackageList(base, "scripts/root/packages of " + name)
    if tests is None or rows is None:
        raise ValueError("%s names no packages of each row's own, so its "
                         "files are proven only together, as the release"
                         % name)
    try:
        targets = table.parse(rows, "packaging/targets.txt of " + name)
    except table.TableFault as fault:
        raise ValueError(str(fault))
    chosen = [target for target in targets
              if presets is None or target.preset in presets]
    more = [] if presets else PackageList(
        "suite trixie\narchitectures amd64\n" + tests, "tests").packages
    more += [package for target in chosen for package in target.packages]
    whole = PackageList(base, "scripts/root/packages of " + name, more)
    if presets is None:
        return whole
    added = {package.split(":")[1] for package in whole.packages
             if ":" in package}
    architectures = [whole.architectures[0]] + [
        architecture for architecture in whole.architectures[1:]
        if architecture in added]
    return PackageList("suite %s\narchitectures %s\n%s" % (
        whole.suite, " ".join(architectures), "\n".join(whole.packages)),
        "%s, with the rows %s" % (whole.name, " ".join(presets)))


def checkout_file(path):
    """The text of PATH in this checkout, or None."""
    try:
        with open(os.path.join(table.SOURCE, path), encoding="utf-8") as text:
            return text.read()
    except OSError:
        return None


def digest(*lines):
    return hashlib.sha256("\n".join(lines).encode()).hexdigest()[:16]


def found(command):
    return shutil.which(command, path=os.environ.get("PATH", "") +
                        ":/usr/sbin:/sbin") is not None


# Why no root can be made or entered here, in the order they are looked
# for, each with the step that lets the proof run.
CHROOT = ("this is a plain chroot: its / is not the root of its mount "
          "namespace%s, and there the kernel makes no user namespace, which "
          "every command of the build root needs. Run this on the host, or "
          "in a container that enters this system with pivot_root, as "
          "Docker, Podman and LXC do, not with chroot")
CONTAINER = ("this is a container started without the privilege to make "
             "namespaces (%s said: %s): start it with --privileged (Docker "
             "or Podman), or run this on the host")
APPARMOR = ("AppArmor forbids users unprivileged user namespaces here "
            "(kernel.apparmor_restrict_unprivileged_userns is 1, as on Ubuntu "
            "23.10 and later; %s said: %s): allow them, as root, with "
            "sysctl -w kernel.apparmor_restrict_unprivileged_userns=0 (put "
            "it in /etc/sysctl.d/ to keep it), or run this as root")
REFUSED = ("this system refuses %s the namespaces a command of the build "
           "root runs in (%s said: %s)")
APPARMOR_SWITCH = "/proc/sys/kernel/apparmor_restrict_unprivileged_userns"
CONTAINER_MARKS = ("/.dockerenv", "/run/.containerenv")


def chrooted():
    """Where this process's / is not its mount namespace's, how that was
    seen; or None."""
    try:
        own, first = os.stat("/"), os.stat("/proc/1/root")
        if (own.st_dev, own.st_ino) != (first.st_dev, first.st_ino):
            return " (it is not /proc/1/root)"
        return None
    except FileNotFoundError:
        return " (and it has no /proc)"
    except PermissionError:
        pass
    try:
        with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
            points = [line.split(" ")[4] for line in mounts if line.strip()]
    except OSError:
        return None
    return None if "/" in points else " (/proc/self/mountinfo has no /)"


def in_container():
    return any(os.path.exists(mark) for mark in CONTAINER_MARKS) or \
        "container" in os.environ


def apparmor_restricts():
    try:
        with open(APPARMOR_SWITCH, encoding="utf-8") as switch:
            return switch.read().strip() == "1"
    except OSError:
        return False


class Host:
    """How this user gets the root's namespaces: as root, directly; as a
    user, through the first range of 65536 subordinate ids, the root's own
    ids, with the user as CALLER. Where it cannot, a NoRoot that names the
    first cause found."""

    def __init__(self, tools=True):
        self.as_root = os.geteuid() == 0
        self.user = pwd.getpwuid(os.geteuid()).pw_name
        how = chrooted()
        if how is not None:
            raise NoRoot(CHROOT % how)
        if not self.as_root:
            self.ranges = [self.range_of(name)
                           for name in ("subuid", "subgid")]
            if not found("newuidmap"):
                raise NoRoot("newuidmap is missing: Debian's uidmap installs "
                             "it (scripts/install-deps check)")
        self.caller = (0, 0) if self.as_root else (CALLER, CALLER)
        if tools:
            self.check_tools()

    @staticmethod
    def check_tools():
        """What a root is made and entered with, on this host."""
        for command, package in (("mmdebstrap", "mmdebstrap"),
                                 ("bwrap", "bubblewrap"),
                                 ("unshare", "util-linux")):
            if not found(command):
                raise NoRoot("%s is missing: Debian's %s installs it "
                             "(scripts/install-deps check)" % (command,
                                                               package))
        try:
            ctypes.CDLL("libkeyutils.so.1")
        except OSError:
            raise NoRoot("libkeyutils.so.1 is missing: Debian's libkeyutils1 "
                         "installs it (scripts/install-deps check)")

    def refused(self, what, said):
        """The NoRoot for WHAT, which refused a namespace and SAID so: the
        first cause found of a container's or AppArmor's, or what it said."""
        said = said.strip().split("\n")[-1][:300] or "nothing"
        if in_container():
            return NoRoot(CONTAINER % (what, said))
        if not self.as_root and apparmor_restricts():
            return NoRoot(APPARMOR % (what, said))
        return NoRoot(REFUSED % (self.user, what, said))

    def probe(self):
        """Raises the NoRoot of this system's refusal where the root's own
        root, in a mount namespace of its own, cannot be had here."""
        tried = subprocess.run(self.as_root_of_root(["true"], mount=True),
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        if tried.returncode != 0:
            raise self.refused("unshare", tried.stderr)

    def range_of(self, name):
        """The first of this user's subordinate ids in /etc/NAME."""
        try:
            with open("/etc/" + name, encoding="utf-8") as table_file:
                for line in table_file:
                    fields = line.strip().split(":")
                    if len(fields) == 3 and fields[0] in (
                            self.user, str(os.geteuid())) and \
                            fields[1].isdigit() and fields[2].isdigit() and \
                            int(fields[2]) >= IDS:
                        return int(fields[1])
        except OSError:
            pass
        raise NoRoot("%s has no range of %d subordinate ids in /etc/subuid "
                     "and /etc/subgid, so no root can be made as %s: give "
                     "them (as root, usermod --add-subuids 100000-165535 "
                     "--add-subgids 100000-165535 %s), or run this as root"
                     % (self.user, IDS, self.user, self.user))

    def as_root_of_root(self, command, mount=False):
        """COMMAND as the root's own root: this process as root, or the
        user's first subordinate id, with the user as CALLER; in a mount
        namespace of its own where MOUNT says so."""
        own = ["--mount", "--propagation", "private"] if mount else []
        if self.as_root:
            return (["unshare"] + own if own else []) + command
        uid, gid = self.ranges
        return ["unshare", "--map-users=%d,0,%d" % (uid, IDS),
                "--map-groups=%d,0,%d" % (gid, IDS),
                "--map-user=%d" % CALLER, "--map-group=%d" % CALLER,
                "--setuid", "0", "--setgid", "0"] + own + command


def cache_path():
    """Where the roots are kept."""
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(
        os.path.expanduser("~"), ".cache")
    return os.path.join(base, "elapsed", "roots")


def cache_folder():
    """The folder of cache_path(), made where it is missing, and seen to
    be writable."""
    folder = cache_path()
    try:
        os.makedirs(folder, exist_ok=True)
        probe = tempfile.NamedTemporaryFile(dir=folder)
        probe.close()
    except OSError as fault:
        raise NoRoot("the roots cannot be kept in %s (%s): set "
                     "XDG_CACHE_HOME to a folder you can write" % (
                         folder, fault.strerror))
    return folder


class Outcome:
    """What became of a command in the root: its exit status; the bound it
    met, if any; the entries of the work folder that were not regular files
    or folders, removed; what it used at most."""

    def __init__(self, result):
        self.status = result.get("status")
        self.bound = result.get("bound")
        self.removed = result.get("removed", 0)
        self.peak = result.get("peak", {})
        # What the caller found wrong with what the command left, if any.
        self.fault = None


def bound_line(name, bounds):
    """The bound NAME of BOUNDS, as the verdict names it."""
    scale, unit = BOUND_UNITS[name]
    return "%d %s" % (bounds[name] // scale, unit)


class Root:
    """The root made from LIST (a PackageList), with PINS, name to version,
    from MIRROR: one kept that fits, or a new one."""

    def __init__(self, packages, pins=None, mirror=MIRROR, progress=None):
        if not re.fullmatch(MIRROR_FORM, mirror):
            raise ValueError("%s: no http or https address of a mirror"
                             % mirror)
        self.list, self.pins, self.mirror = packages, pins, mirror
        self.progress = progress or Progress()
        self.host = Host()
        self.folder = None

    # Finding and making.

    def kept(self, cache):
        """The facts of every root kept, newest first."""
        facts = []
        for name in os.listdir(cache):
            if name.startswith("root-") and name.endswith(".json") and \
                    os.path.isdir(os.path.join(cache, name[:-5])):
                try:
                    with open(os.path.join(cache, name),
                              encoding="utf-8") as text:
                        fact = json.load(text)
                except (OSError, ValueError):
                    continue
                fact["folder"] = os.path.join(cache, name[:-5])
                facts.append(fact)
        return sorted(facts, key=lambda fact: -fact.get("made", 0))

    def request(self):
        pins = sorted("%s %s" % pair for pair in (self.pins or {}).items())
        return digest(self.list.digest, self.mirror, *pins)

    def fits(self, fact):
        """Whether a kept root serves: made from this list and, with pins,
        every package of it at its pinned version, or made for this very
        request; with none, made for it within the day."""
        if fact.get("list") != self.list.digest:
            return False
        if self.pins is None:
            return fact.get("request") == self.request() and \
                time.time() - fact.get("made", 0) < FRESH_SECONDS
        held = fact.get("packages", {})
        return fact.get("request") == self.request() or all(
            self.pins.get(name) == version for name, version in held.items())

    def path(self):
        """The root's folder, made here if no root kept serves."""
        if self.folder:
            return self.folder
        cache = cache_folder()
        with open(os.path.join(cache, "lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for fact in self.kept(cache):
                if self.fits(fact):
                    self.folder = fact["folder"]
                    return self.folder
            self.host.probe()
            self.make(cache)
        return self.folder

    def pin_lines(self):
        return "".join("Package: %s\nPin: version %s\nPin-Priority: 1001\n\n"
                       % pair for pair in sorted((self.pins or {}).items()))

    def make(self, cache):
        started = time.monotonic()
        made = os.path.join(cache, "new-" + self.request())
        if os.path.lexists(made):
            self.remove(made)
        os.mkdir(made)
        uploads = tempfile.mkdtemp()
        try:
            os.chmod(uploads, 0o755)
            for name, text in (
                    ("elapsed-root", "suite %s\nmirror %s\narchitectures %s\n"
                     % (self.list.suite, self.mirror,
                        " ".join(self.list.architectures))),
                    ("elapsed-pins", self.pin_lines())):
                with open(os.path.join(uploads, name), "w") as out:
                    out.write(text)
                os.chmod(os.path.join(uploads, name), 0o644)
            self.progress.waiting(
                "making the build root: %d packages of Debian %s and what "
                "they need, from %s" % (len(self.list.packages),
                                        self.list.suite, self.mirror),
                self.debootstrap, uploads, made)
        finally:
            self.progress.done()
            shutil.rmtree(uploads, ignore_errors=True)
        self.folder = made
        packages = self.list_packages()
        name = "root-" + digest(self.list.digest, *sorted(
            "%s %s" % pair for pair in packages.items()))
        folder = os.path.join(cache, name)
        if os.path.isdir(folder):
            self.remove(made)
        else:
            os.rename(made, folder)
        self.folder = folder
        facts = {"list": self.list.digest, "request": self.request(),
                 "mirror": self.mirror, "made": time.time(),
                 "packages": packages}
        with open(folder + ".json.new", "w", encoding="utf-8") as out:
            json.dump(facts, out, indent=1, sort_keys=True)
        os.rename(folder + ".json.new", folder + ".json")
        print("scripts/build-root: %s, made in %d s" % (
            folder, time.monotonic() - started), file=sys.stderr, flush=True)

    def debootstrap(self, uploads, made):
        """mmdebstrap's root into MADE. As a user, mmdebstrap's namespace
        has only the subordinate ids, which may not enter a 0700 home: it
        writes a tarball, which the root's own root unpacks. Its own work
        folder must be one those ids can enter too, which the caller's
        TMPDIR may not be: /tmp, which mmdebstrap empties itself. The root's
        /dev is made afresh by each command, so its nodes are left out."""
        command = [
            "mmdebstrap", "--mode=" + ("root" if self.host.as_root
                                       else "unshare"),
            "--variant=apt", "--quiet", "--format=tar",
            "--architectures=" + ",".join(self.list.architectures),
            "--include=" + ",".join(self.list.packages),
            '--setup-hook=mkdir -p "$1/etc/apt/preferences.d"',
            "--setup-hook=upload %s/elapsed-pins "
            "/etc/apt/preferences.d/elapsed-pins" % uploads,
            "--customize-hook=upload %s/elapsed-root /etc/elapsed-root"
            % uploads,
            '--customize-hook=chroot "$1" localedef -i en_US -f UTF-8 '
            'en_US.UTF-8',
            '--customize-hook=mkdir -m 0755 "$1/work"',
            self.list.suite, "-", self.mirror]
        environment = dict(os.environ, TMPDIR="/tmp", LC_ALL="C")
        maker = subprocess.Popen(command, stdout=subprocess.PIPE,
                                 env=environment)
        unpacked = subprocess.run(self.host.as_root_of_root(
            ["tar", "--extract", "--numeric-owner", "--same-owner",
             "--same-permissions", "--exclude=./dev/*", "--directory=" + made]),
            stdin=maker.stdout)
        maker.stdout.close()
        if maker.wait() != 0 or unpacked.returncode != 0:
            self.remove(made)
            free = shutil.disk_usage("/tmp").free
            if free < TMP_NEEDED // 8:
                raise NoRoot("mmdebstrap could not make the root: /tmp, "
                             "where it makes it first, has %d MB free, and "
                             "it takes up to %d GB there. Free some, or give "
                             "/tmp more room" % (free >> 20,
                                                 TMP_NEEDED >> 30))
            raise NoRoot("mmdebstrap could not make the root from %s (it "
                         "says why above)" % self.mirror)

    def remove(self, folder):
        subprocess.run(self.host.as_root_of_root(["rm", "-rf", "--", folder]),
                       check=True)

    def list_packages(self):
        """The root's packages: name, version."""
        work = tempfile.mkdtemp()
        try:
            outcome = self.run(work, [
                "sh", "-c", "dpkg-query --show --showformat='${binary:Package} "
                "${Version}\\n' >/work/packages"], output=subprocess.DEVNULL)
            if outcome.status != 0:
                raise NoRoot("dpkg-query could not list the root's packages")
            with open(os.path.join(work, "packages"), encoding="utf-8") as text:
                return dict(line.split(" ", 1) for line in
                            text.read().splitlines() if " " in line)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    # Running.

    def run(self, work, command, output=None, bounds=None, marks=(),
            reached=None):
        """COMMAND in the root, with the folder WORK at /work, its output
        to OUTPUT (a file, by default this process's standard output),
        held to BOUNDS where given: time in seconds, memory and disk in
        bytes, and processes. REACHED is told how many of MARKS, paths in
        WORK, are there, as that changes. Raises NoRoot where the sandbox
        cannot be set up here."""
        root = self.path()
        work = os.path.realpath(work)
        environment = dict(ENVIRONMENT, **{
            name: os.environ[name] for name in PASSED if name in os.environ})
        read, write = os.pipe()
        job = {"root": root, "work": work, "command": list(command),
               "environment": environment, "bounds": bounds,
               "caller": list(self.host.caller), "parent": os.getpid(),
               "marks": list(marks), "result": write}
        monitor = subprocess.Popen(
            self.host.as_root_of_root([sys.executable, "-I", "-c", MONITOR,
                                       table.SOURCE], mount=True),
            stdin=subprocess.PIPE, stdout=output, stderr=subprocess.PIPE,
            pass_fds=(write,), cwd="/")
        os.close(write)
        outcome = None
        with os.fdopen(read, encoding="utf-8") as result:
            monitor.stdin.write(json.dumps(job).encode())
            monitor.stdin.close()
            while True:
                try:
                    line = result.readline()
                    if not line:
                        break
                    fact = json.loads(line)
                    if "marks" in fact:
                        if reached:
                            reached(fact["marks"])
                    else:
                        outcome = fact
                except ValueError:
                    break
                except KeyboardInterrupt:
                    continue
            while True:
                try:
                    complained = monitor.stderr.read().decode(
                        errors="replace")
                    monitor.wait()
                    break
                except KeyboardInterrupt:
                    continue
        if outcome is None:
            raise self.host.refused("unshare" if monitor.returncode else
                                    "the monitor", complained)
        if "refused" in outcome:
            raise self.host.refused("the sandbox", outcome["refused"])
        found = Outcome(outcome)
        if found.bound == "signal":
            raise KeyboardInterrupt
        if found.removed:
            print("scripts/build-root: %d entries of %s were neither "
                     "regular files nor folders, and were removed" % (
                         found.removed, work), file=sys.stderr, flush=True)
        return found


def remove_all():
    """Every root kept, removed: its files belong to the root's ids, which
    root owns, and a user has through the namespace of its subordinate ids.
    Where that is refused, says the command that root runs to remove them.
    Returns the exit status."""
    folder = cache_path()
    try:
        os.stat(folder)
    except FileNotFoundError:
        print("scripts/build-root: no roots are kept in %s" % folder,
              file=sys.stderr)
        return 0
    except OSError as fault:
        print("scripts/build-root: %s cannot be looked into (%s): set HOME, "
              "or XDG_CACHE_HOME, to where your roots are kept" % (
                  folder, fault.strerror), file=sys.stderr)
        return NO_ROOT
    try:
        command = ["rm", "-rf", "--", folder]
        if os.geteuid() != 0:
            host = Host(tools=False)
            host.probe()
            command = host.as_root_of_root(command)
        subprocess.run(command, check=True)
        return 0
    except (NoRoot, subprocess.CalledProcessError) as fault:
        print("scripts/build-root: the roots in %s belong to the root's own "
              "ids, which cannot be had here: %s. As root, this removes them:"
              "\n  rm -rf -- %s" % (folder, fault, folder), file=sys.stderr)
        return NO_ROOT


def main(options):
    """scripts/build-root: the command line."""
    try:
        if options.remove:
            return remove_all()
        root = Root(release_list(checkout_file) if options.list == "packages"
                    else PackageList.named(options.list), None,
                    options.mirror or MIRROR)
        if not options.command:
            raise ValueError("no command to run")
        if options.work:
            work = options.work
            if not os.path.isdir(work):
                raise ValueError("%s: no folder" % work)
            return root.run(work, options.command).status
        work = tempfile.mkdtemp()
        try:
            return root.run(work, options.command).status
        finally:
            shutil.rmtree(work, ignore_errors=True)
    except ValueError as fault:
        print("scripts/build-root: %s" % fault, file=sys.stderr)
        return 2
    except NoRoot as fault:
        print("scripts/build-root: %s" % fault, file=sys.stderr)
        return 3
