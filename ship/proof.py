"""The release made on this host's side of the build root, and its proof.

make() makes a release in a fresh build root (scripts/build-root), from the
committed tree, HEAD, or from a source archive: the source archive is made
from git, or is the one given with the commit it is of; it is unpacked in
the root, and the source's own scripts/make-release makes the release
there, as nobody, with no network and nothing of the host in sight:
nothing uncommitted, no earlier build and none of the host's tools reach it.

check() proves a release folder, made here or downloaded, by making it
again from its source in the build root that its build-info.txt records,
and comparing bytes. Bytes decide; versions inform. If every file of the
release is the bytes that the source builds, nothing can hide in any of
them, so nothing of it is parsed to reach the verdict: only build-info.txt's
data lines are read (commit, version, source-date-epoch, suite,
architectures, package), as data, and no program of the release ever runs
on this host. The root is made from the record: each package at its
recorded version where the mirror has it, from the caller's mirror
(Debian's by default), never from a mirror the record names.
build-info.txt's mirror and package lines, and SHA256SUMS's line for
build-info.txt, are the record, not a fault: everything else is compared.

The source is vouched for when this checkout's git has the commit that
build-info.txt names, and its source archive is the release's byte for
byte; or when an archive the caller trusts is. Where nothing vouches for
it, the release's own source archive is unpacked and built in the root
alone, and the verdict is never 0. A tag vVERSION in this clone that names
another commit is a fault found before anything builds.
"""

import datetime
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

from ship import table

BUILD_ROOT = os.path.join(table.SOURCE, "scripts", "build-root")
# The exit statuses of a proof.
PROVEN, NOT_PROVEN, CANNOT_PROVE, OWN_SOURCE_ONLY = 0, 1, 3, 4
# build-root's status where no root can be made here.
NO_ROOT = 3
# A source archive that unpacks to more than this is refused: ours is a few
# MiB, and a few bytes of gzip can unpack to gigabytes.
SOURCE_LIMIT = 64 << 20
# In the root, with the archive as source.tar.gz in the work folder: exit 0
# where it is gzip that unpacks to at most the limit, read a MiB at a time
# and no further than the limit.
SOURCE_BOUND = """
import gzip, sys
left = int(sys.argv[1])
with gzip.open("source.tar.gz") as data:
    while left >= 0:
        chunk = data.read(1 << 20)
        if not chunk:
            sys.exit(0)
        left -= len(chunk)
sys.exit(1)
"""
# build-info.txt is small; a larger one is refused unread.
INFO_LIMIT = 1 << 20
# What the check reads of build-info.txt, each the form of its value.
INFO_FORMS = {"commit": "[0-9a-f]{40}", "version": "[0-9]+(\\.[0-9]+)*",
              "source-date-epoch": "[0-9]{1,12}"}
# What diffoscope may take to say where two files differ.
DIFFOSCOPE_SECONDS, DIFFOSCOPE_MEMORY, DIFFOSCOPE_FILE = 300, 1 << 30, 256 << 20


class Verdict(Exception):
    def __init__(self, status, lines):
        super().__init__(status)
        self.status = status
        self.lines = lines


def git(*arguments, check=True):
    """git in this checkout, which may be another user's: git refuses such a
    folder unless told that it is safe, and this is the checker's own."""
    environment = dict(os.environ, GIT_CONFIG_COUNT="1",
                       GIT_CONFIG_KEY_0="safe.directory",
                       GIT_CONFIG_VALUE_0=table.SOURCE)
    return subprocess.run(["git", "-C", table.SOURCE] + list(arguments),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, check=check)


def source_archive(commit, version, out):
    """The source archive of COMMIT, elapsed-VERSION.tar.gz, into OUT: the
    committed tree in one folder elapsed-VERSION/. git writes the commit's
    time into every entry and its id into the header; files get 0644, or
    0755 where git keeps them executable, and folders 0755, whatever the
    umask; gzip -n stores no name or time of its own."""
    archived = git("-c", "tar.umask=0022", "archive", "--format=tar",
                   "--prefix=elapsed-%s/" % version, commit).stdout
    with open(out, "wb") as archive:
        archive.write(subprocess.run(["gzip", "-9n"], input=archived,
                                     stdout=subprocess.PIPE,
                                     check=True).stdout)


def committed_version(commit):
    """The version that COMMIT's file VERSION holds."""
    version = git("show", "%s:VERSION" % commit).stdout.decode().strip()
    if not re.fullmatch(INFO_FORMS["version"], version):
        raise RuntimeError("VERSION of %s holds no version" % commit)
    return version


def in_root(work, command, root_options, output=None):
    """COMMAND in the build root, with WORK at /work, its output to OUTPUT
    (by default this process's); its exit status."""
    return subprocess.run([BUILD_ROOT] + root_options + ["--work", work, "--"]
                          + command, stdout=output, stderr=output).returncode


def make(out, keep=None, root_options=(), tests=True, source=None,
         commit=None, output=None):
    """The release of HEAD, or of SOURCE, the archive of COMMIT, into OUT;
    KEEP, a new folder, keeps the root's work folder: the source in src/,
    its builds in src/build/<preset>, the release in out/. What it says
    goes to OUTPUT, a file, by default this process's. Returns the exit
    status."""
    if keep:
        os.mkdir(keep)
    work = os.path.abspath(keep) if keep else tempfile.mkdtemp()
    out = os.path.abspath(out)
    try:
        archive = os.path.join(work, "source.tar.gz")
        if source:
            shutil.copyfile(source, archive)
        else:
            commit = git("rev-parse", "HEAD").stdout.decode().strip()
            source_archive(commit, committed_version(commit), archive)
        if not re.fullmatch(INFO_FORMS["commit"], commit or ""):
            print("scripts/ship release: %s: no commit id" % commit,
                  file=output or sys.stderr)
            return 2
        # In the root: unpack as a user unpacks, then the source's own maker.
        status = in_root(work, ["bash", "-euc", """
          bound=$1 limit=$2
          shift 2
          python3 -c "$bound" "$limit" || {
            echo "source.tar.gz is no gzip file that unpacks to at most" \\
              "$limit bytes" >&2
            exit 1
          }
          mkdir src
          tar --extract --gzip --file=source.tar.gz --directory=src \\
            --strip-components=1 --no-same-owner
          exec src/scripts/make-release "$@"
        """, "-", SOURCE_BOUND, str(SOURCE_LIMIT)] +
            ([] if tests else ["--no-tests"]) +
            ["source.tar.gz", commit, "out"], list(root_options), output)
        if status != 0:
            return status
        # The release, file by file: each one a regular file the root made.
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        made = os.path.join(work, "out")
        for name in sorted(os.listdir(made)):
            path = os.path.join(made, name)
            if not os.path.isfile(path) or os.path.islink(path):
                print("scripts/ship release: %s: the root made no regular "
                      "file" % name, file=output or sys.stderr)
                return 1
            shutil.copyfile(path, os.path.join(out, name))
        print("%s, made from %s in a build root:" % (out, commit[:7]),
              file=output)
        for name in sorted(os.listdir(out)):
            print("  %8d %s" % (os.path.getsize(os.path.join(out, name)), name),
                  file=output)
        return 0
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


class Proof:
    def __init__(self, dist, scratch, mirror_options):
        self.dist = dist
        self.scratch = scratch
        self.mirror_options = mirror_options
        self.info_file = os.path.join(dist, "build-info.txt")
        self.work = os.path.join(scratch, "work")
        os.makedirs(self.work, exist_ok=True)

    def differs(self, *lines):
        raise Verdict(NOT_PROVEN, list(lines) + ["%s: NOT proven." % self.dist])

    def cannot_prove(self, *lines):
        raise Verdict(CANNOT_PROVE,
                      list(lines) + ["%s: cannot prove here." % self.dist])

    def read_info(self):
        """What build-info.txt says, read as lines of data: one word, a
        space and a value."""
        info = self.info_file
        if not os.path.isfile(info) or os.path.islink(info) or \
                os.path.getsize(info) > INFO_LIMIT:
            self.differs("%s: no build-info.txt of at most 1 MiB, a regular "
                         "file" % info)
        with open(info, encoding="utf-8", errors="replace") as text:
            self.lines = text.read().split("\n")
        values = {}
        for word, form in INFO_FORMS.items():
            found = [line[len(word) + 1:] for line in self.lines
                     if line.startswith(word + " ")]
            if len(found) != 1 or not re.fullmatch(form, found[0]):
                self.differs('%s: no one line "%s VALUE" with a VALUE of the '
                             "form %s" % (info, word, form))
            values[word] = found[0]
        self.commit = values["commit"]
        self.version = values["version"]
        self.epoch = values["source-date-epoch"]
        self.source_name = "elapsed-%s.tar.gz" % self.version

    def read_git(self):
        """Whether this clone has the commit, and what its tag says."""
        self.has_commit, self.tag_note = False, ""
        if not os.path.exists(os.path.join(table.SOURCE, ".git")):
            return
        readable = git("rev-parse", "--git-dir", check=False)
        if readable.returncode != 0:
            self.cannot_prove("%s is a git checkout that git cannot read:"
                              % table.SOURCE, readable.stderr.decode().strip())
        self.has_commit = git("cat-file", "-t", self.commit, check=False
                              ).stdout.decode().strip() == "commit"
        tagged = git("rev-parse", "--verify", "--quiet",
                     "refs/tags/v%s^{commit}" % self.version,
                     check=False).stdout.decode().strip()
        if tagged and tagged != self.commit:
            self.differs("the tag v%s names commit %s here, and "
                         "build-info.txt" % (self.version, tagged),
                         "names %s" % self.commit)
        elif not tagged:
            self.tag_note = "No tag v%s names commit %s here." % (
                self.version, self.commit)

    def vouch(self, trusted):
        """The source, vouched for by git or by the caller, or nobody's."""
        made = os.path.join(self.dist, self.source_name)
        if not os.path.isfile(made) or os.path.islink(made):
            self.differs("%s: missing, or not a regular file" % made)
        self.vouched = ""
        if self.has_commit:
            os.makedirs(os.path.join(self.scratch, "source"), exist_ok=True)
            ours = os.path.join(self.scratch, "source", self.source_name)
            source_archive(self.commit, self.version, ours)
            if not filecmp.cmp(ours, made, shallow=False):
                self.differs("%s: differs from what the source builds: commit "
                             "%s" % (made, self.commit), "gives other bytes")
            made, self.vouched = ours, "commit " + self.commit
        elif trusted:
            if not filecmp.cmp(trusted, made, shallow=False):
                self.differs("%s: differs from what the source builds: %s, "
                             "named" % (made, trusted), "as trusted, holds "
                             "other bytes")
            made, self.vouched = trusted, trusted
        self.source = made

    def in_root(self, command, output=None):
        return in_root(self.work, command, self.mirror_options +
                       ["--record", self.info_file], output)

    def bound_source(self):
        """A source that nobody vouches for is read in the root alone."""
        shutil.copyfile(self.source, os.path.join(self.work, "source.tar.gz"))
        status = self.in_root(["python3", "-c", SOURCE_BOUND, str(SOURCE_LIMIT)],
                              subprocess.DEVNULL)
        if status == NO_ROOT:
            self.cannot_prove("no build root can be made here (scripts/"
                              "build-root says why above)")
        if status != 0:
            self.differs("%s: it is no gzip file that unpacks to at most 64 "
                         "MiB" % self.source)

    def rebuild(self):
        """The release as the source builds it."""
        log = os.path.join(self.scratch, "release.log")
        os.environ["SOURCE_DATE_EPOCH"] = self.epoch
        with open(log, "w") as out:
            status = make(os.path.join(self.scratch, "rebuilt"),
                          os.path.join(self.scratch, "build"),
                          self.mirror_options + ["--record", self.info_file],
                          False, self.source, self.commit, out)
        if status != 0:
            with open(log, encoding="utf-8", errors="replace") as text:
                tail = text.read().split("\n")[-31:]
            print("\n".join(tail).rstrip("\n"))
            if status == NO_ROOT:
                self.cannot_prove("no build root can be made here (the log "
                                  "is above)")
            self.cannot_prove("the source of %s did not build here (its log "
                              "is" % self.commit, "above; --keep keeps it "
                              "whole)")
        return os.path.join(self.scratch, "build", "out")

    def versions(self, rebuilt):
        """The packages at other versions in the rebuild's root than in the
        record."""
        info = os.path.join(rebuilt, "build-info.txt")
        if not os.path.isfile(info) or os.path.islink(info):
            self.cannot_prove("the rebuild wrote no build-info.txt")
        recorded = packages_of(self.lines)
        with open(info, encoding="utf-8") as text:
            here = packages_of(text.read().split("\n"))
        return ["%s is %s here, and %s in build-info.txt" % (
            name, here.get(name, "not in the root"),
            recorded.get(name, "not in the root"))
            for name in sorted(set(recorded) | set(here))
            if recorded.get(name) != here.get(name)]

    def explain(self, name, rebuilt):
        """Where the release's NAME and its rebuild differ, as diffoscope
        says it in the root, held to bounds of time, memory and file size
        whatever the file holds."""
        folder = os.path.join(self.work, "explain")
        shutil.rmtree(folder, ignore_errors=True)
        for side, path in (("shipped", self.dist), ("rebuilt", rebuilt)):
            os.makedirs(os.path.join(folder, side))
            shutil.copyfile(os.path.join(path, name),
                            os.path.join(folder, side, name))
        status = self.in_root([
            "timeout", str(DIFFOSCOPE_SECONDS), "prlimit",
            "--as=%d" % DIFFOSCOPE_MEMORY, "--fsize=%d" % DIFFOSCOPE_FILE, "--",
            "diffoscope", "--no-progress", "--max-text-report-size", "40000",
            "--text", "explain/report", "explain/shipped/" + name,
            "explain/rebuilt/" + name], subprocess.DEVNULL)
        report = os.path.join(folder, "report")
        if status == 1 and os.path.isfile(report) and os.path.getsize(report):
            with open(report, encoding="utf-8", errors="replace") as text:
                return "\n".join("    " + line
                                 for line in text.read().splitlines()[:40])
        return "    (diffoscope could not say where: it exited %d)" % status

    def compare(self, rebuilt):
        """Every file of the release and of the rebuild, by name: each a
        regular file, and the same bytes in both."""
        shipped = sorted(os.listdir(self.dist))
        wanted = {name for name in os.listdir(rebuilt)
                  if os.path.isfile(os.path.join(rebuilt, name))}
        faults = []
        for name in shipped:
            path = os.path.join(self.dist, name)
            if name not in wanted:
                faults.append("%s: not a file of the release" % path)
            elif not os.path.isfile(path) or os.path.islink(path):
                faults.append("%s: not a regular file" % path)
            elif not same(name, path, os.path.join(rebuilt, name)):
                faults.append("%s: differs from what the source builds" % path)
                faults.append(self.explain(name, rebuilt))
            wanted.discard(name)
        faults += ["%s: missing, and the source builds it" %
                   os.path.join(self.dist, name) for name in sorted(wanted)]
        return shipped, faults

    def run(self, trusted, rebuilt, argv0, argument):
        self.read_info()
        self.read_git()
        self.vouch(trusted)
        if not self.vouched:
            self.bound_source()
        rebuilt = rebuilt or self.rebuild()
        versions = self.versions(rebuilt)
        shipped, faults = self.compare(rebuilt)
        if faults and versions:
            snapshot = datetime.datetime.fromtimestamp(
                int(self.epoch), datetime.timezone.utc).strftime(
                    "%Y%m%dT%H%M%SZ")
            self.cannot_prove(*faults + versions + [
                "These packages were at other versions here than when the "
                "release was made, so the difference may be theirs. A mirror "
                "of the release's date has the recorded versions, such as a "
                "snapshot of Debian's archive:",
                "  %s --mirror http://snapshot.debian.org/archive/debian/%s/ %s"
                % (argv0, snapshot, argument)])
        if faults:
            self.differs(*faults)
        lines = []
        if versions:
            lines.append("These packages were at other versions here than in "
                         "build-info.txt, and every file is the same all the "
                         "same:")
            lines += ["  " + version for version in versions]
        if self.tag_note:
            lines.append(self.tag_note)
        if not self.vouched:
            raise Verdict(OWN_SOURCE_ONLY, lines + [
                "%s: built from its own source only: its %d files are, byte "
                "for byte, what %s builds at SOURCE_DATE_EPOCH %s, and nothing "
                "here vouches for that source: no git here has commit %s. "
                "Fetch it (git fetch, in a clone of elapsed), or name a source "
                "archive you trust with --source ARCHIVE." % (
                    self.dist, len(shipped), self.source_name, self.epoch,
                    self.commit)])
        raise Verdict(PROVEN, lines + [
            "%s: proven: its %d files are, byte for byte, what %s builds at "
            "SOURCE_DATE_EPOCH %s." % (self.dist, len(shipped), self.vouched,
                                       self.epoch)])


def packages_of(lines):
    """The package lines of a build-info.txt: name, version."""
    packages = {}
    for line in lines:
        if line.startswith("package "):
            words = line.split(" ")
            if len(words) == 3:
                packages[words[1]] = words[2]
    return packages


def same(name, shipped, rebuilt):
    """The release's NAME is its rebuild, but for the record's lines."""
    def lines(path, record):
        with open(path, "rb") as data:
            return [line for line in data.read().split(b"\n")
                    if not record.search(line)]
    if name == "build-info.txt":
        record = re.compile(rb"^(mirror|package) ")
    elif name == "SHA256SUMS":
        record = re.compile(rb"  build-info\.txt$")
    else:
        return filecmp.cmp(shipped, rebuilt, shallow=False)
    return lines(shipped, record) == lines(rebuilt, record)


def check(dist, keep=None, rebuilt=None, trusted=None, mirror_options=(),
          argv0="scripts/ship check-release", argument=None):
    """The verdict on the release in DIST, printed; returns its exit status.
    Every file it writes stays in one folder of its own, removed at the
    end; KEEP, a new folder, keeps it: the source archive made from git in
    source/, the rebuild's work folder in build/ (its release in build/out).
    REBUILT, what an earlier KEEP left, is compared in place of building
    again: the caller vouches for it as its own."""
    os.environ["LC_ALL"] = "C"
    dist = os.path.abspath(dist)
    if keep:
        os.mkdir(keep)
        scratch = os.path.abspath(keep)
    else:
        scratch = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(scratch, "tmp"))
        os.environ["TMPDIR"] = os.path.join(scratch, "tmp")
        tempfile.tempdir = None
        proof = Proof(dist, scratch, list(mirror_options))
        try:
            proof.run(trusted and os.path.realpath(trusted),
                      rebuilt and os.path.join(rebuilt, "build", "out"),
                      argv0, argument or dist)
        except Verdict as verdict:
            print("\n".join(verdict.lines), flush=True)
            return verdict.status
    finally:
        if not keep:
            shutil.rmtree(scratch, ignore_errors=True)
