#!/usr/bin/python3
"""Checks that scripts/check-release rejects each way of tampering with a
good release that a reviewer found, naming the file, and that no program of
a faulty release runs:

    tests/release_faults.py DIST CHECKED

DIST is a good release, and CHECKED what `scripts/check-release --keep
CHECKED DIST` left of its proof: the rebuilt release, which each case's check
reuses (--rebuilt) in place of building it again, and the source tree with
its builds, whose packing steps make the faulty packages that need them.
Each case writes a faulty copy of DIST with SHA256SUMS written anew, so the
sums cannot tell, and runs the check as a user checks a download: from this
checkout, whose git has the release's commit, or from a copy of it without
git, where the release's own source archive is the source.
"""

import gzip
import hashlib
import io
import lzma
import os
import resource
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, ROOT)
from ship import table  # noqa: E402
CHECK = os.path.join("scripts", "check-release")
BUILD_ROOT = os.path.join(ROOT, "scripts", "build-root")
# Exit statuses of the check.
DIFFERS, CANNOT_PROVE, UNVOUCHED = 1, 3, 4
MEMORY_BOUND = 500 << 20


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

    def faulty(self, case, files):
        """A copy of DIST in which each name of `files` holds its bytes, or
        is gone where they are None, with SHA256SUMS written anew."""
        folder = os.path.join(self.scratch, case)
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
        with open(os.path.join(folder, "SHA256SUMS"), "w") as sums:
            for name in names:
                with open(os.path.join(folder, name), "rb") as data:
                    sums.write("%s  %s\n" % (
                        hashlib.sha256(data.read()).hexdigest(), name))
        return folder

    def expect(self, case, checker, files, status, *lines, rebuild=False):
        """Fails the test unless the check of the faulty copy exits with
        `status` and prints every one of `lines`; it builds the release
        again where `rebuild` says so."""
        folder = self.faulty(case, files)
        reuse = [] if rebuild else ["--rebuilt", self.checked]
        run = subprocess.run(
            [os.path.join(checker, CHECK)] + reuse + [folder],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            check=False)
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


def planted(release, nogit):
    """A release made in full from a source archive whose CMakeLists.txt
    first writes a file under /tmp, checked from a clone without its commit
    and from a copy without git: the line runs in the root alone, where /tmp
    is the root's own, so the file never appears here, and nothing vouches
    for that source, so the check never exits 0."""
    mark = "/tmp/elapsed-planted-%d" % os.getpid()
    line = b'file(WRITE "%s" "ran")\n' % mark.encode()

    def plant(info, content):
        if info.name.endswith("-%s/CMakeLists.txt" % release.version) and \
                info.name.count("/") == 1:
            content = line + content
        return info, content

    source = os.path.join(release.scratch, "planted.tar.gz")
    with open(source, "wb") as made:
        made.write(gz(changed_tar(gzip.decompress(release.read(
            "elapsed-%s.tar.gz" % release.version)), plant)))
    dist = os.path.join(release.scratch, "planted-dist")
    # A commit that no clone has.
    subprocess.run([os.path.join(ROOT, "scripts", "release"), "--no-tests",
                    "--out", dist, "--from", source, "f" * 40], check=True,
                   stdout=subprocess.DEVNULL,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=release.epoch))
    for case, checker in (("planted_source_clone", ROOT),
                          ("planted_source_without_git", nogit)):
        run = subprocess.run([os.path.join(checker, CHECK), dist],
                             stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, check=False)
        if run.returncode != UNVOUCHED or os.path.exists(mark) or \
                "nothing here vouches for that source" not in run.stdout:
            release.faults.append(
                "%s: the check exited %d, not %d, or the planted line ran "
                "on this host (%s), or it did not say that nothing vouches "
                "for the source:\n%s" % (case, run.returncode, UNVOUCHED,
                                          os.path.exists(mark), run.stdout))
        else:
            print("%s: the check exited %d, and %s never appeared" % (
                case, run.returncode, mark))
    shutil.rmtree(dist)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    dist, checked = (os.path.abspath(path) for path in sys.argv[1:])
    with tempfile.TemporaryDirectory() as scratch:
        release = Release(dist, checked, scratch)
        run_cases(release)
        if os.path.exists(release.mark):
            release.faults.append("a program of a faulty release ran")
    used = release.memory << 10
    if used >= MEMORY_BOUND:
        release.faults.append("a check took %d MB of memory" % (used >> 20))
    if release.faults:
        sys.exit("\n".join(release.faults))


def run_cases(release):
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

    # A tag of the version on another commit: not proven, before any build.
    tagged = os.path.join(release.scratch, "tagged")
    subprocess.run(["git", "clone", "--quiet", ROOT, tagged], check=True)
    subprocess.run(["git", "-C", tagged, "tag", "--force", "v" + version,
                    release.commit + "~1"], check=True)
    release.expect("tag_on_another_commit", tagged, {}, DIFFERS,
                   "the tag v%s names commit " % version, "NOT proven.",
                   rebuild=True)
    shutil.rmtree(tagged)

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

    # A source that nothing vouches for, built in full: it never runs here.
    planted(release, nogit)

if __name__ == "__main__":
    main()
