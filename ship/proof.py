"""The proof of a release: check() makes a release folder again, in the
build root, from the source that vouches for it, and compares bytes. The
steps, the verdicts and what the record may say:
doc/packaging.md#checking-a-release.
"""

import datetime
import filecmp
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unicodedata

from ship import release
from ship import root as roots
from ship import table
from ship.progress import Progress

# The exit statuses of a proof.
PROVEN, NOT_PROVEN, CANNOT_PROVE, OWN_SOURCE_ONLY = 0, 1, 3, 4
# build-info.txt and SHA256SUMS are small; a larger one is refused unread,
# and so is any file of a release larger than its source archive may be.
INFO_LIMIT = 1 << 20
FILE_LIMIT = release.SOURCE_LIMIT
# What the check reads of build-info.txt, each the form of its value; each
# word has exactly one line.
INFO_FORMS = {"commit": release.COMMIT_FORM, "version": release.VERSION_FORM,
              "source-date-epoch": "[0-9]{1,12}", "suite": "[a-z]+",
              "architectures": "[a-z0-9]+( [a-z0-9]+)*"}
SUMS_LINE = re.compile(r"([0-9a-f]{64})  ([A-Za-z0-9._+~-]+)")
# What diffoscope may take to say where two files differ.
DIFFOSCOPE_SECONDS, DIFFOSCOPE_MEMORY, DIFFOSCOPE_FILE = 300, 1 << 30, 256 << 20
# How much of a failed build's log is shown.
LOG_TAIL = 30
# What a line quoted from a build or a report opens with: no verdict does.
QUOTE = "  | "


class Verdict(Exception):
    def __init__(self, status, lines):
        super().__init__(status)
        self.status = status
        self.lines = lines


def quoted(lines):
    """LINES of a build's log or a report, each opened with QUOTE and with
    every control or format character shown as an escape, so that nothing
    in them reads as a line of the verdict or moves the terminal."""
    def shown(character):
        if character != "\t" and unicodedata.category(character) in (
                "Cc", "Cf", "Zl", "Zp"):
            return "\\x%02x" % ord(character) if ord(character) < 0x100 \
                else "\\u%04x" % ord(character)
        return character
    return [QUOTE + "".join(shown(character) for character in line)
            for line in lines]


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for chunk in iter(lambda: data.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


class Proof:
    def __init__(self, dist, scratch, mirror, bounds, progress, named):
        self.dist = dist
        # The files to prove, or None for the whole release.
        self.named = named
        self.presets = None
        self.progress = progress
        self.scratch = scratch
        self.mirror = mirror
        self.bounds = bounds
        self.info_file = os.path.join(dist, "build-info.txt")
        self.work = os.path.join(scratch, "work")
        os.makedirs(self.work, exist_ok=True)
        self.root = None

    def differs(self, *lines):
        raise Verdict(NOT_PROVEN, list(lines) + ["%s: NOT proven." % self.dist])

    def cannot_prove(self, *lines):
        raise Verdict(CANNOT_PROVE,
                      list(lines) + ["%s: cannot prove here." % self.dist])

    def read_info(self):
        """What build-info.txt says, read as lines of data: one word, a
        space and a value, each word of INFO_FORMS once."""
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
        try:
            self.pins = release.record_packages(self.lines)
        except ValueError as fault:
            self.differs("%s: %s" % (info, fault))
        self.commit = values["commit"]
        self.version = values["version"]
        self.epoch = values["source-date-epoch"]
        self.suite = values["suite"]
        self.architectures = values["architectures"].split(" ")
        self.source_name = table.source_archive(self.version)

    def read_sums(self):
        """SHA256SUMS: at most 1 MiB, one line for each other file of the
        release in name order, each with the file's own SHA-256."""
        path = os.path.join(self.dist, "SHA256SUMS")
        if not os.path.isfile(path) or os.path.islink(path) or \
                os.path.getsize(path) > INFO_LIMIT:
            self.differs("%s: no SHA256SUMS of at most 1 MiB, a regular file"
                         % path)
        with open(path, "rb") as data:
            text = data.read().decode("utf-8", errors="replace")
        lines = text.split("\n")
        if lines.pop() != "":
            self.differs("%s: its last line has no line feed" % path)
        names = [name for name in sorted(os.listdir(self.dist))
                 if name != "SHA256SUMS"]
        listed = []
        for number, line in enumerate(lines, 1):
            match = SUMS_LINE.fullmatch(line)
            if not match:
                self.differs("%s:%d: no line \"SHA-256  NAME\"" % (path,
                                                                  number))
            listed.append(match.groups())
        order = [name for _, name in listed]
        if order != sorted(set(order)):
            self.differs("%s lists %s: one line for each file, in name "
                         "order" % (path, " ".join(order)[:400]))
        unlisted = sorted(set(names) - set(order))
        if unlisted:
            self.differs("%s: not a file of the release, which SHA256SUMS "
                         "lists" % os.path.join(self.dist, unlisted[0]))
        if self.named is None and order != names:
            self.differs("%s lists %s, and the folder holds %s: one line for "
                         "each file, in name order" % (
                             path, " ".join(order)[:400],
                             " ".join(names)[:400]))
        for name in self.named or ():
            if name not in names or name in ("SHA256SUMS", "build-info.txt"):
                self.differs("%s: no file of the release here to prove alone"
                             % os.path.join(self.dist, name))
        for digest, name in listed:
            file_path = os.path.join(self.dist, name)
            if name not in names:
                continue
            if not os.path.isfile(file_path) or os.path.islink(file_path) or \
                    os.path.getsize(file_path) > FILE_LIMIT:
                self.differs("%s: not a regular file of at most %d MiB" % (
                    file_path, FILE_LIMIT >> 20))
            if sha256_of(file_path) != digest:
                self.differs("%s: SHA256SUMS gives it another SHA-256"
                             % file_path)

    def read_git(self):
        """Whether this clone has the commit, and what its tag says."""
        self.has_commit, self.tag_note = False, ""
        if not os.path.exists(os.path.join(table.SOURCE, ".git")):
            return
        readable = release.git("rev-parse", "--git-dir", check=False)
        if readable.returncode != 0:
            self.cannot_prove("%s is a git checkout that git cannot read:"
                              % table.SOURCE, readable.stderr.decode().strip())
        self.has_commit = release.git(
            "cat-file", "-t", self.commit,
            check=False).stdout.decode().strip() == "commit"
        tag = "refs/tags/v" + self.version
        if release.git("rev-parse", "--verify", "--quiet", tag,
               check=False).returncode != 0:
            self.tag_note = "No tag v%s names commit %s here." % (
                self.version, self.commit)
            return
        named = release.git("rev-parse", "--verify", "--quiet", tag + "^{}",
                    check=False).stdout.decode().strip()
        kind = release.git("cat-file", "-t", named, check=False
                   ).stdout.decode().strip() if named else "nothing"
        if kind != "commit" or named != self.commit:
            self.differs("the tag v%s names %s %s here, and build-info.txt "
                         "names commit %s" % (self.version, kind, named,
                                              self.commit))

    def vouch(self, trusted):
        """The source, vouched for by git or by the caller, or nobody's;
        the list of packages of the release's root that the vouched source
        names, and that of the root of the files named, which the rows of
        its table make."""
        made = os.path.join(self.dist, self.source_name)
        present = os.path.isfile(made) and not os.path.islink(made)
        self.vouched = ""
        read, name = roots.checkout_file, "this checkout"
        if self.has_commit:
            os.makedirs(os.path.join(self.scratch, "source"), exist_ok=True)
            ours = os.path.join(self.scratch, "source", self.source_name)
            release.source_archive(self.commit, self.version, ours)
            if present and not filecmp.cmp(ours, made, shallow=False):
                self.differs("%s: differs from what the source builds: commit "
                             "%s" % (made, self.commit), "gives other bytes")
            made, self.vouched = ours, "commit " + self.commit

            def read(path):
                shown = release.git("show", "%s:%s" % (self.commit, path),
                            check=False)
                return shown.stdout.decode(errors="replace") \
                    if shown.returncode == 0 else None
            name = "commit " + self.commit[:12]
        elif trusted:
            if present and not filecmp.cmp(trusted, made, shallow=False):
                self.differs("%s: differs from what the source builds: %s, "
                             "named" % (made, trusted), "as trusted, holds "
                             "other bytes")
            made, self.vouched = trusted, trusted

            def read(path):
                return file_in_archive(trusted, self.version, path)
            name = trusted
        elif not present:
            self.cannot_prove("%s: missing, and nothing here vouches for the "
                              "source: no git here has commit %s. Fetch it "
                              "(git fetch), name a source archive you trust "
                              "with --source ARCHIVE, or download %s too." % (
                                  made, self.commit, self.source_name))
        self.source = made
        try:
            self.whole = roots.release_list(read, None, name)
            self.list = self.whole
            if self.named is not None:
                self.presets = self.rows_of(read, name)
                self.list = roots.release_list(read, self.presets, name)
        except ValueError as fault:
            self.differs(str(fault))

    def rows_of(self, read, name):
        """The presets of the rows that make the files named: every row for
        the npm package, none for the source archive."""
        targets = table.parse(read("packaging/targets.txt") or "",
                              "packaging/targets.txt of " + name)
        presets = []
        for named in self.named:
            making = [target.preset for target in targets
                      if named in target.files(self.version)]
            if named == table.npm_package(self.version):
                making = [target.preset for target in targets]
            elif named in (self.source_name, "build-info.txt", "SHA256SUMS"):
                making = []
            elif not making:
                self.differs("%s: made by no row of packaging/targets.txt "
                             "of %s" % (os.path.join(self.dist, named), name))
            presets += [preset for preset in making if preset not in presets]
        return presets

    def check_record(self):
        """The record's suite and architectures are the vouched list's."""
        if self.suite != self.whole.suite or \
                self.architectures != self.whole.architectures:
            self.differs('%s: names the suite "%s" and the architectures "%s",'
                         ' and %s names "%s" and "%s"' % (
                             self.info_file, self.suite,
                             " ".join(self.architectures), self.whole.name,
                             self.whole.suite,
                             " ".join(self.whole.architectures)))

    def the_root(self):
        if self.root is None:
            try:
                self.root = roots.Root(self.list, self.pins, self.mirror,
                                       self.progress)
            except roots.NoRoot as fault:
                self.cannot_prove("no build root can be made here: %s" % fault)
        return self.root

    def in_root(self, command, output, bounds=None):
        try:
            return self.the_root().run(self.work, command, output, bounds)
        except roots.NoRoot as fault:
            self.cannot_prove("no build root can be made here: %s" % fault)

    def bound_source(self):
        """A source that nobody vouches for is read in the root alone."""
        shutil.copyfile(self.source, os.path.join(self.work, "source.tar.gz"))
        self.the_root().path()
        self.progress.say("reading the source archive in the build root")
        outcome = self.in_root(["python3", "-c", release.SOURCE_BOUND,
                                str(release.SOURCE_LIMIT)], subprocess.DEVNULL,
                               self.bounds)
        if outcome.bound:
            self.cannot_prove("%s: reading it met the bound of %s" % (
                self.source, roots.bound_line(outcome.bound, self.bounds)))
        if outcome.status != 0:
            self.differs("%s: it is no gzip file that unpacks to at most 64 "
                         "MiB" % self.source)

    def rebuild(self):
        """The release as the source builds it, its output in a log."""
        log = os.path.join(self.scratch, "release.log")
        os.environ["SOURCE_DATE_EPOCH"] = self.epoch
        bounds = None if self.vouched else self.bounds
        with open(log, "w") as out:
            try:
                self.the_root().path()
                outcome = release.make(os.path.join(self.scratch, "rebuilt"),
                               self.the_root(),
                               os.path.join(self.scratch, "build"), False,
                               self.source, self.commit, out, bounds,
                               self.progress, self.presets)
            except roots.NoRoot as fault:
                self.cannot_prove("no build root can be made here: %s"
                                  % fault)
        if outcome.bound:
            self.cannot_prove("the build of %s met its bound of %s, and was "
                              "stopped (its log is %s)" % (
                                  self.source_name,
                                  roots.bound_line(outcome.bound, bounds),
                                  log))
        if outcome.status != 0 or outcome.fault:
            with open(log, encoding="utf-8", errors="replace") as text:
                tail = text.read().split("\n")[-LOG_TAIL - 1:]
            self.cannot_prove(*quoted(tail) + [
                "the source of %s did not build here: %s (the end of its log "
                "is above; --keep keeps it whole)" % (
                    self.commit, outcome.fault or "it exited %d"
                    % outcome.status)])
        return os.path.join(self.scratch, "build", "out")

    def versions(self, rebuilt):
        """The packages at other versions in the rebuild's root than in the
        record. Where the root holds every package it has at its recorded
        version and no other, it is the root the vouched list makes at
        those versions: a package the record names beyond it is forged."""
        info = os.path.join(rebuilt, "build-info.txt")
        if not os.path.isfile(info) or os.path.islink(info):
            self.cannot_prove("the rebuild wrote no build-info.txt")
        with open(info, encoding="utf-8") as text:
            here = release.record_packages(text.read().split("\n"))
        recorded = self.pins
        beyond = sorted(set(recorded) - set(here))
        other = sorted(name for name in here
                       if recorded.get(name) != here[name])
        if self.named is not None:
            # A root of some rows' packages holds only some of the record's.
            beyond = []
        if beyond and not other:
            self.differs("%s names packages that the root %s makes at the "
                         "recorded versions does not hold: %s" % (
                             self.info_file, self.list.name,
                             " ".join(beyond)[:400]))
        return ["%s is %s here, and %s in build-info.txt" % (
            name, here.get(name, "not in the root"),
            recorded.get(name, "not in the root"))
            for name in sorted(set(beyond) | set(other))]

    def explain(self, name, rebuilt):
        """Where the release's NAME and its rebuild differ, as diffoscope
        says it in the root, held to bounds of time, memory and file size
        whatever the file holds."""
        if os.path.getsize(os.path.join(self.dist, name)) > DIFFOSCOPE_FILE:
            return quoted(["(larger than diffoscope is given: %d MiB)"
                           % (DIFFOSCOPE_FILE >> 20)])
        folder = os.path.join(self.work, "explain")
        shutil.rmtree(folder, ignore_errors=True)
        for side, path in (("shipped", self.dist), ("rebuilt", rebuilt)):
            os.makedirs(os.path.join(folder, side))
            release.copy_regular(os.path.join(path, name),
                         os.path.join(folder, side, name))
        outcome = self.in_root([
            "timeout", str(DIFFOSCOPE_SECONDS), "prlimit",
            "--as=%d" % DIFFOSCOPE_MEMORY, "--fsize=%d" % DIFFOSCOPE_FILE, "--",
            "diffoscope", "--no-progress", "--max-text-report-size", "40000",
            "--text", "explain/report", "explain/shipped/" + name,
            "explain/rebuilt/" + name], subprocess.DEVNULL)
        report = os.path.join(folder, "report")
        if outcome.status == 1 and os.path.isfile(report) and \
                os.path.getsize(report):
            with open(report, encoding="utf-8", errors="replace") as text:
                return quoted(text.read().splitlines()[:40])
        return quoted(["(diffoscope could not say where: it exited %s)"
                       % outcome.status])

    def same(self, name, shipped, rebuilt):
        """The release's NAME is its rebuild, but for the record's lines
        of build-info.txt, and SHA256SUMS's line for it, which gives the
        SHA-256 of the shipped one."""
        if name == "build-info.txt":
            # A root of some rows' packages has only their architectures,
            # and the record's were held to the vouched list's.
            record = re.compile(rb"^(mirror|package) " if self.named is None
                                else rb"^(mirror|package|architectures) ")
            return [line for line in read_lines(shipped)
                    if not record.search(line)] == \
                [line for line in read_lines(rebuilt)
                 if not record.search(line)]
        if name == "SHA256SUMS":
            line = re.compile(rb"^[0-9a-f]{64}  build-info\.txt$")
            own = ("%s  build-info.txt" % sha256_of(self.info_file)).encode()
            return read_lines(shipped) == [
                own if line.match(each) else each
                for each in read_lines(rebuilt)]
        return filecmp.cmp(shipped, rebuilt, shallow=False)

    def compare(self, rebuilt):
        """Every file of the release and of the rebuild, by name, or the
        files named and build-info.txt: each a regular file, and the same
        bytes in both. The source archive, where named, was compared with
        the vouched one."""
        shipped = sorted(os.listdir(self.dist))
        wanted = {name for name in os.listdir(rebuilt)
                  if os.path.isfile(os.path.join(rebuilt, name))}
        if self.named is not None:
            shipped = sorted(set(self.named) - {self.source_name} |
                             {"build-info.txt"})
            wanted &= set(shipped)
        faults = []
        for number, name in enumerate(shipped, 1):
            self.progress.say("comparing %d of %d: %s" % (
                number, len(shipped), name))
            path = os.path.join(self.dist, name)
            if name not in wanted:
                faults.append("%s: not a file of the release" % path)
            elif not os.path.isfile(path) or os.path.islink(path):
                faults.append("%s: not a regular file" % path)
            elif not self.same(name, path, os.path.join(rebuilt, name)):
                faults.append("%s: differs from what the source builds" % path)
                faults += self.explain(name, rebuilt)
            wanted.discard(name)
        faults += ["%s: missing, and the source builds it" %
                   os.path.join(self.dist, name) for name in sorted(wanted)]
        return shipped, faults

    def run(self, trusted, rebuilt, argv0, argument):
        self.read_info()
        self.read_sums()
        self.read_git()
        self.vouch(trusted)
        self.check_record()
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
        if self.named is not None:
            what = "%s: proven: %s %s, byte for byte, what %s builds at " \
                "SOURCE_DATE_EPOCH %s, and build-info.txt and SHA256SUMS " \
                "hold for %s." % (
                    self.dist, ", ".join(self.named),
                    "is" if len(self.named) == 1 else "are",
                    self.vouched or self.source_name, self.epoch,
                    "it" if len(self.named) == 1 else "them")
            if not self.vouched:
                raise Verdict(OWN_SOURCE_ONLY, lines + [what.replace(
                    ": proven: ", ": built from its own source only: ") +
                    " Nothing here vouches for that source: no git here has "
                    "commit %s." % self.commit])
            raise Verdict(PROVEN, lines + [what])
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


def read_lines(path):
    with open(path, "rb") as data:
        return data.read(INFO_LIMIT + 1).split(b"\n")


def file_in_archive(archive, version, path):
    """The text of PATH in a source archive the caller trusts, or None."""
    try:
        with tarfile.open(archive) as source:
            member = source.getmember("elapsed-%s/%s" % (version, path))
            if member.isreg() and member.size <= INFO_LIMIT:
                return source.extractfile(member).read().decode(
                    errors="replace")
    except (OSError, KeyError, tarfile.TarError):
        pass
    return None


def check(dist, keep=None, rebuilt=None, trusted=None, mirror=roots.MIRROR,
          bounds=None, argv0="scripts/ship check-release", argument=None,
          named=None):
    """The verdict on the release in DIST, printed once the root has ended;
    returns its exit status. Every file it writes stays in one folder of its
    own, removed at the end; KEEP, a new folder, keeps it: the source
    archive made from git in source/, the rebuild's work folder in build/
    (its release in build/out). REBUILT, what an earlier KEEP left, is
    compared in place of building again: the caller vouches for it as its
    own. A build from a source nobody vouches for is held to BOUNDS. NAMED,
    names of files in DIST, proves those alone, in a root of what their
    rows need."""
    os.environ["LC_ALL"] = "C"
    dist = os.path.abspath(dist)
    if keep and os.path.lexists(keep):
        print("scripts/ship check-release: %s exists: --keep names a new "
              "folder" % keep, file=sys.stderr)
        return 2
    if not os.path.isdir(dist):
        print("scripts/ship check-release: %s: no folder" % dist,
              file=sys.stderr)
        return 2
    if keep:
        os.mkdir(keep)
        scratch = os.path.abspath(keep)
    else:
        scratch = tempfile.mkdtemp()
    try:
        os.mkdir(os.path.join(scratch, "tmp"))
        os.environ["TMPDIR"] = os.path.join(scratch, "tmp")
        tempfile.tempdir = None
        progress = Progress()
        proof = Proof(dist, scratch, mirror, dict(roots.UNVOUCHED,
                                                  **(bounds or {})), progress,
                      sorted(set(named)) if named else None)
        try:
            proof.run(trusted and os.path.realpath(trusted),
                      rebuilt and os.path.join(rebuilt, "build", "out"),
                      argv0, argument or dist)
        except Verdict as verdict:
            progress.done()
            print("\n".join(verdict.lines), flush=True)
            return verdict.status
        finally:
            progress.done()
    finally:
        if not keep:
            shutil.rmtree(scratch, ignore_errors=True)
