"""The release made on this host's side of the build root: make() runs the
source's own scripts/make-release (ship/maker.py) in a fresh root, from the
committed tree or a source archive, and copies out the files it made.
Rules: doc/packaging.md#releases.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

from ship import root as roots
from ship import table

COMMIT_FORM = "[0-9a-f]{40}"
VERSION_FORM = "[0-9]+(\\.[0-9]+)*"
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
    if not re.fullmatch(VERSION_FORM, version):
        raise RuntimeError("VERSION of %s holds no version" % commit)
    return version


def copy_regular(source, target):
    """The regular file SOURCE into TARGET, opened without following a
    link; False where SOURCE is no regular file."""
    try:
        descriptor = os.open(source, os.O_RDONLY | os.O_NOFOLLOW |
                             os.O_NONBLOCK)
    except OSError:
        return False
    with os.fdopen(descriptor, "rb") as data:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            return False
        with open(target, "wb") as out:
            shutil.copyfileobj(data, out)
    return True


def make(out, root, keep=None, tests=True, source=None, commit=None,
         output=None, bounds=None, progress=None, only=None):
    """The release of HEAD, or of SOURCE, the archive of COMMIT, made in
    ROOT (a ship.root.Root) into OUT; KEEP, a new folder, keeps the root's
    work folder: the source in src/, its builds in src/build/<preset>, the
    release in out/. What the build says goes to OUTPUT, a file, by default
    this process's standard output, and it is held to BOUNDS where given;
    PROGRESS, where given, is told how many programs are built. ONLY, a
    list of presets, builds those rows' files alone. Returns the root's
    outcome; raises ValueError on a wrong call."""
    if keep and os.path.lexists(keep):
        raise ValueError("%s exists: --keep names a new folder" % keep)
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
        if not re.fullmatch(COMMIT_FORM, commit or ""):
            raise ValueError("%s: no commit id" % commit)
        # In the root: unpack as a user unpacks, then the source's own maker.
        outcome = root.run(work, ["bash", "-euc", """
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
            [word for preset in only or () for word in ("--only", preset)] +
            ["source.tar.gz", commit, "out"], output, bounds,
            *marks(progress, only))
        if outcome.status != 0 or outcome.bound:
            return outcome
        # The release, file by file: each one a regular file the root made.
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        made = os.path.join(work, "out")
        if not os.path.isdir(made) or os.path.islink(made):
            outcome.fault = "the root made no folder out"
            return outcome
        for name in sorted(os.listdir(made)):
            if not copy_regular(os.path.join(made, name),
                                os.path.join(out, name)):
                outcome.fault = "%s: the root made no regular file" % name
                return outcome
        return outcome
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def marks(progress, only=None):
    """What says how far a release's build has got, in its work folder:
    each row's program, of the presets ONLY where given, then the
    release's SHA256SUMS; and what tells PROGRESS of it."""
    if progress is None:
        return (), None
    rows = [row for row in table.read() if not only or row.preset in only]
    paths = ["src/build/%s/%s" % (row.preset, row.program) for row in rows]

    def reached(count):
        progress.say("building the release in the build root: %d of %d "
                     "programs built" % (min(count, len(rows)), len(rows))
                     if count <= len(rows) else
                     "building the release in the build root: packed")
    reached(0)
    return paths + ["out/SHA256SUMS"], reached


def main(options):
    """scripts/ship release: the release of HEAD, or of an archive, made in
    a root of this checkout's list, with the pins of a record if named."""
    try:
        pins = None
        if options.record:
            with open(options.record, encoding="utf-8") as text:
                pins = record_packages(text.read().split("\n"))
        root = roots.Root(roots.release_list(roots.checkout_file), pins,
                          options.mirror or roots.MIRROR)
        source, commit = options.source or (None, None)
        outcome = make(options.out, root, options.keep, not options.no_tests,
                       source and os.path.abspath(source), commit)
    except (ValueError, OSError) as fault:
        print("scripts/ship release: %s" % fault, file=sys.stderr)
        return 2
    except roots.NoRoot as fault:
        print("scripts/ship release: %s" % fault, file=sys.stderr)
        return roots.NO_ROOT
    if outcome.status != 0:
        return outcome.status
    if outcome.fault:
        print("scripts/ship release: " + outcome.fault, file=sys.stderr)
        return 1
    out = os.path.abspath(options.out)
    print("%s, made in a build root:" % out)
    for name in sorted(os.listdir(out)):
        print("  %8d %s" % (os.path.getsize(os.path.join(out, name)), name))
    return 0


def record_packages(lines):
    """The package lines of a build-info.txt: name to version. Raises
    ValueError on a line of another form, or a name given twice."""
    packages = {}
    for line in lines:
        if line.startswith("package "):
            words = line.split(" ")
            if len(words) != 3 or not re.fullmatch(roots.PACKAGE_FORM,
                                                   words[1]) or \
                    not re.fullmatch(roots.VERSION_FORM, words[2]) or \
                    words[1] in packages:
                raise ValueError('"%s" is no line "package NAME VERSION" of '
                                 "a package named once" % line[:200])
            packages[words[1]] = words[2]
    return packages


