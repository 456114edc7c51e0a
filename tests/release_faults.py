#!/usr/bin/python3
"""Checks that the checks of a release reject each way of tampering with a
good release that got past them once, with a line that names the fault, and
that none of them runs a package's code:

    tests/release_faults.py DIST CHECKED

DIST is a good release, and CHECKED what `scripts/check-release --keep
CHECKED DIST` left of its check: the source, the files it unpacked and those
it made again. Each case writes a faulty copy of one file of DIST, as a
reviewer did (the sums of SHA256SUMS would be written anew, so they cannot
tell), and runs the check that must fail on it.
"""

import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKS = os.path.join(HERE, "..", "scripts", "checks")


def changed_tar(data, change, compression="gz"):
    """The tar archive `data` with `change(member, bytes)` applied to each
    member: it returns the member and bytes to write, or None to drop it,
    or a list of them to write in its place."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(data)) as source, \
            tarfile.open(fileobj=out, mode="w:" + compression,
                         format=source.format) as made:
        for member in source:
            content = source.extractfile(member).read() \
                if member.isreg() else None
            result = change(member, content)
            if result is None:
                continue
            for new_member, new_content in (
                    result if isinstance(result, list) else [result]):
                if new_content is not None:
                    new_member.size = len(new_content)
                made.addfile(new_member, io.BytesIO(new_content)
                             if new_content is not None else None)
    return out.getvalue()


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


def changed_deb(path, change_control=None, change_data=None):
    with open(path, "rb") as deb:
        members = ar_members(deb.read())
    made = []
    for name, content in members:
        if name.startswith("control.tar") and change_control:
            content = changed_tar(content, change_control, "xz")
        elif name.startswith("data.tar") and change_data:
            content = changed_tar(content, change_data, "xz")
        made.append((name, content))
    return write_ar(made)


def changed_zip(path, change):
    out = io.BytesIO()
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(
            out, "w", zipfile.ZIP_DEFLATED) as made:
        for info in source.infolist():
            content = change(info, source.read(info))
            made.writestr(info, content)
    return out.getvalue()


def member(name, mode, content=None, kind=tarfile.REGTYPE, target=""):
    info = tarfile.TarInfo(name)
    info.mode, info.type, info.linkname = mode, kind, target
    info.mtime = 0
    return info, content


class Cases:
    def __init__(self, dist, checked, version, scratch):
        self.dist, self.version, self.scratch = dist, version, scratch
        self.tree = os.path.join(checked, "source", "elapsed-" + version)
        self.checked = checked
        self.faults = []

    def remade(self, preset, name):
        return os.path.join(self.checked, "remade", preset, name)

    def path(self, name):
        return os.path.join(self.dist, name)

    def write(self, name, data):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as made:
            made.write(data)
        return path

    def expect(self, case, command, *lines):
        """Fails the test unless `command` fails and says every line."""
        run = subprocess.run(command, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True,
                             check=False)
        missing = [line for line in lines if line not in run.stdout]
        if run.returncode == 0 or missing:
            self.faults.append("%s: %s exited %d, without %s:\n%s" % (
                case, " ".join(command), run.returncode, missing,
                run.stdout))
        else:
            print("%s: rejected, %s" % (case, "; ".join(lines)))

    def contents(self, case, path, *lines, top=None):
        folder = os.path.join(self.scratch, "unpacked-" + case)
        self.expect(case, [os.path.join(CHECKS, "contents"), path, folder] +
                    ([top] if top else []), *lines)
        if os.path.exists(folder):
            self.faults.append("%s: unpacked before it was judged" % case)

    def same(self, case, path, made, *lines):
        self.expect(case, [os.path.join(CHECKS, "same"), path, made], *lines)


def deb_cases(cases, version):
    deb = cases.path("elapsed_%s_arm64.deb" % version)

    def setuid(info, content):
        if info.name.endswith("usr/bin/elapsed"):
            info.mode = 0o4755
        return info, content

    def overridden(info, content):
        if info.name.endswith("lintian/overrides/elapsed"):
            content += b"elapsed: elevated-privileges\n"
        return info, content

    cases.contents("setuid_deb", cases.write(
        "setuid.deb", changed_deb(deb, change_data=setuid)),
        "usr/bin/elapsed has mode 4755: setuid")
    planted = os.path.join(cases.scratch, "planted")
    overrides = cases.write("overrides.deb", changed_deb(
        deb, change_data=overridden))
    subprocess.run([os.path.join(CHECKS, "contents"), overrides, planted],
                   check=True, stdout=subprocess.DEVNULL)
    cases.expect("planted_override", [
        os.path.join(CHECKS, "lint"), overrides, planted,
        os.path.join(cases.tree, "packaging", "debian", "lintian-overrides")],
        "carries lintian overrides that the source does not make")
    cases.same("planted_override_same", overrides,
               cases.remade("musl-arm64", os.path.basename(deb)),
               "usr/share/lintian/overrides/elapsed: its bytes differ")

    def postinst(info, content):
        if info.name in ("./md5sums", "md5sums"):
            script = b"#!/bin/sh\nchmod 4755 /usr/bin/elapsed\n"
            return [(info, content), member("./postinst", 0o755, script)]
        return info, content

    cases.contents("postinst_deb", cases.write("postinst.deb", changed_deb(
        deb, change_control=postinst)),
        "carries DEBIAN/postinst, a maintainer script, which dpkg runs as "
        "root")

    def triggers(info, content):
        if info.name in ("./md5sums", "md5sums"):
            return [(info, content),
                    member("./triggers", 0o644, b"interest /usr/bin\n")]
        return info, content

    cases.contents("triggers_deb", cases.write("triggers.deb", changed_deb(
        deb, change_control=triggers)),
        "carries DEBIAN/triggers, which has dpkg run triggers")


def rpm_case(cases, version):
    """An .rpm with a Lua %post that would leave a mark and make the program
    setuid, made by the source's own packaging with that added."""
    tree = os.path.join(cases.scratch, "tree")
    shutil.copytree(cases.tree, tree, ignore=shutil.ignore_patterns(
        "build", ".git"))
    recipe = os.path.join(tree, "packaging", "rpm", "elapsed.rpmbuild.in")
    mark = os.path.join(cases.scratch, "the-scriptlet-ran")
    with open(recipe, "a") as text:
        text.write("\n%%post -p <lua>\nio.open(%r, 'w'):close()\n"
                   "posix.chmod('/usr/bin/elapsed', '4755')\n" % mark)
    stage = os.path.join(cases.scratch, "stage")
    os.makedirs(os.path.join(stage, "bin"))
    os.makedirs(os.path.join(stage, "share", "man", "man1"))
    os.makedirs(os.path.join(stage, "share", "doc", "elapsed"))
    top = "elapsed-%s-aarch64-linux" % version
    shutil.copy(os.path.join(cases.checked, "unpacked", "musl-arm64",
                             top + ".tar.gz", top, "elapsed"),
                os.path.join(stage, "bin", "elapsed"))
    for paper in ("LICENSE", "LICENSE.musl"):
        with open(os.path.join(stage, "share", "doc", "elapsed", paper),
                  "w") as made:
            made.write(paper)
    with open(os.path.join(stage, "share", "man", "man1", "elapsed.1"),
              "w") as made:
        made.write(".TH ELAPSED 1\n")
    out = os.path.join(cases.scratch, "rpm")
    subprocess.run(
        [os.path.join(tree, "scripts", "package"), "--stage", stage, "--out",
         out, "--archive", "elapsed-%s-aarch64-linux.tar.gz" % version,
         "--version", version, "--strip", "true", "--rpm", "aarch64",
         "--maintainer", "M <m@example.org>", "--musl", "1.2.3-1"],
        check=True, stdout=subprocess.DEVNULL)
    rpm = os.path.join(out, "elapsed-%s-1.aarch64.rpm" % version)
    cases.contents("lua_post_rpm", rpm,
                   "carries a %post scriptlet, which rpm runs as root: "
                   "io.open(")
    if os.path.exists(mark):
        cases.faults.append("lua_post_rpm: the scriptlet ran")


def archive_cases(cases, version):
    tarball = cases.path("elapsed-%s-aarch64-linux.tar.gz" % version)
    top = "elapsed-%s-aarch64-linux" % version
    with open(tarball, "rb") as archive:
        data = archive.read()

    def tampered(info, content):
        if info.name.endswith("/elapsed"):
            info.mode = 0o4755
        elif info.name.endswith("/README.md"):
            info.mode = 0o666
        elif info.name.endswith(("/elapsed.1", "/LICENSE")):
            content = b"other text\n"
        return info, content

    cases.contents("tampered_tarball", cases.write(
        top + ".tar.gz", changed_tar(data, tampered)),
        "%s/elapsed has mode 4755: setuid" % top,
        "%s/README.md has mode 0666: writable by its group" % top,
        "%s/README.md has mode 0666: writable by everyone" % top, top=top)

    def replaced(info, content):
        if info.name.endswith(("/elapsed.1", "/LICENSE")):
            content = b"other text\n"
        return info, content

    os.makedirs(os.path.join(cases.scratch, "replaced"))
    cases.same("replaced_papers", cases.write(
        os.path.join("replaced", top + ".tar.gz"), changed_tar(data, replaced)),
        cases.remade("musl-arm64", top + ".tar.gz"),
        "%s/LICENSE: its bytes differ from what the source makes" % top,
        "%s/elapsed.1: its bytes differ from what the source makes" % top)

    riscv = "elapsed-%s-riscv64-linux" % version
    with open(cases.path(riscv + ".tar.gz"), "rb") as archive:
        data = archive.read()

    def linked(info, content):
        if info.name.endswith("/LICENSE.musl"):
            return member(info.name, 0o777, None, tarfile.SYMTYPE,
                          "/etc/passwd")
        return info, content

    cases.contents("symlink_tarball", cases.write(
        riscv + ".tar.gz", changed_tar(data, linked)),
        "%s/LICENSE.musl is a symbolic link to /etc/passwd" % riscv,
        top=riscv)

    windows = "elapsed-%s-x86_64-windows.zip" % version

    def license_replaced(info, content):
        if info.filename.endswith("/LICENSE.mingw-w64"):
            return b"other terms\n"
        return content

    os.makedirs(os.path.join(cases.scratch, "zip"))
    cases.same("replaced_zip_notices", cases.write(
        os.path.join("zip", windows),
        changed_zip(cases.path(windows), license_replaced)),
        cases.remade("windows", windows),
        "LICENSE.mingw-w64: its bytes differ from what the source makes")


def source_case(cases, version):
    name = "elapsed-%s.tar.gz" % version
    with open(cases.path(name), "rb") as archive:
        data = archive.read()

    def weakened(info, content):
        if info.name.endswith("/cmake/hardening.cmake"):
            content = content.replace(b"-mbranch-protection=standard", b"")
        return info, content

    os.makedirs(os.path.join(cases.scratch, "source"))
    cases.same("weakened_source", cases.write(
        os.path.join("source", name), changed_tar(data, weakened)),
        os.path.join(cases.checked, "commit", name),
        "elapsed-%s/cmake/hardening.cmake: its bytes differ" % version)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    dist, checked = (os.path.abspath(path) for path in sys.argv[1:])
    version = next(name[len("elapsed-"):-len(".tar.gz")]
                   for name in os.listdir(dist)
                   if name.startswith("elapsed-") and
                   name.endswith(".tar.gz") and name.count("-") == 1)
    with tempfile.TemporaryDirectory() as scratch:
        cases = Cases(dist, checked, version, scratch)
        deb_cases(cases, version)
        rpm_case(cases, version)
        archive_cases(cases, version)
        source_case(cases, version)
    if cases.faults:
        sys.exit("\n".join(cases.faults))


if __name__ == "__main__":
    main()
