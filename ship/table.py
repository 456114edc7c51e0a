"""What ships: the rows of packaging/targets.txt, the one reader of the
table, and the names of the files each row makes. Every read checks the
whole table first, and a fault stops it with a line that names its row,
before anything is built or packed from it.
"""

import functools
import os
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(SOURCE, "packaging", "targets.txt")
FIELDS = ("preset", "cpu", "system", "machine", "debian", "rpm", "also",
          "node", "packages")
# The fields that hold words, each a list.
LISTS = ("debian", "also", "node", "packages")
SYSTEMS = ("linux", "windows", "wasi")
# How the names of a row are spelled: the CPU and the system are the last
# two words of the archive's name, which "-" separates.
SPELLINGS = {
    "preset": ("[a-z0-9][a-z0-9-]*", "a-z, 0-9 and -"),
    "cpu": ("[a-z0-9_]+", "a-z, 0-9 and _"),
    "Debian architecture": ("[a-z0-9]+", "a-z and 0-9"),
    "RPM architecture": ("[a-z0-9_]+", "a-z, 0-9 and _"),
    "Node platform-arch": ("[a-z0-9]+-[a-z0-9]+",
                           "a-z and 0-9 on either side of one -"),
    "Debian package": ("[a-z0-9][a-z0-9+.-]*(:[a-z0-9]+)?",
                       "a-z, 0-9, +, . and -, then :ARCH"),
}


class TableFault(Exception):
    pass


class Target:
    """One row: each field by name, "none" as "" or []."""

    def __init__(self, fields):
        for name, value in zip(FIELDS, fields):
            value = "" if value == "none" else value
            setattr(self, name, value.split() if name in LISTS else value)

    @property
    def program(self):
        """The program's file name."""
        return {"windows": "elapsed.exe", "wasi": "elapsed.wasm"}.get(
            self.system, "elapsed")

    def folder(self, version):
        """The one folder of its archive, named like the archive."""
        return "elapsed-%s-%s-%s" % (version, self.cpu, self.system)

    def archive(self, version):
        return self.folder(version) + (
            ".zip" if self.system == "windows" else ".tar.gz")

    def debs(self, version):
        return ["elapsed_%s_%s.deb" % (version, architecture)
                for architecture in self.debian]

    def rpms(self, version):
        return ["elapsed-%s-1.%s.rpm" % (version, self.rpm)] if self.rpm else []

    def pages(self, version):
        """The web page, which the WebAssembly program's row makes."""
        return ["elapsed-%s.html" % version] if self.system == "wasi" else []

    def files(self, version):
        """Every file of the release that the row makes."""
        return [self.archive(version)] + self.debs(version) + \
            self.rpms(version) + self.pages(version)


def source_archive(version):
    """The release's source archive, which no row makes."""
    return "elapsed-%s.tar.gz" % version


def npm_package(version):
    """The npm package, which the builds of every row make together."""
    return "elapsed-%s.tgz" % version


@functools.lru_cache(maxsize=None)
def read(path=TABLE):
    """Every row of the table, in its order, once the whole table is seen
    to be sound: read once, as each build's packer asks for its row."""
    with open(path, encoding="utf-8") as table:
        return parse(table.read(), path)


def parse(text, path):
    """The rows of TEXT, a table read from PATH, once it is seen to be
    sound."""
    targets, claimed = [], {}

    def fault(row, text):
        raise TableFault("%s, row %s: %s" % (path, row, text))

    def spelled(row, kind, value):
        pattern, characters = SPELLINGS[kind]
        if not re.fullmatch(pattern, value):
            fault(row, '%s "%s" is empty or holds a character other than %s'
                  % (kind, value, characters))

    def claim(row, kind, name):
        # Two files of one name would overwrite each other in the release.
        if (kind, name) in claimed:
            fault(row, "%s %s is named by row %s too"
                  % (kind, name, claimed[(kind, name)]))
        claimed[(kind, name)] = row

    rows = [line for line in text.split("\n")
            if "|" in line and not line.startswith("#")]
    for line in rows:
        fields = [field.strip() for field in line.split("|")]
        if len(fields) != len(FIELDS):
            fault(fields[0], "%d fields, not %d" % (len(fields), len(FIELDS)))
        target = Target(fields)
        spelled(target.preset, "preset", target.preset)
        spelled(target.preset, "cpu", target.cpu)
        if target.system not in SYSTEMS:
            fault(target.preset, 'system "%s" is not linux, windows or wasi'
                  % target.system)
        if not target.machine:
            fault(target.preset, "it names no machine")
        claim(target.preset, "preset", target.preset)
        claim(target.preset, "archive", target.archive("VERSION"))
        for architecture in target.debian:
            spelled(target.preset, "Debian architecture", architecture)
            claim(target.preset, "Debian architecture", architecture)
        if target.rpm:
            spelled(target.preset, "RPM architecture", target.rpm)
            claim(target.preset, "RPM architecture", target.rpm)
        for pair in target.node:
            spelled(target.preset, "Node platform-arch", pair)
            claim(target.preset, "Node platform-arch", pair)
        for package in target.packages:
            spelled(target.preset, "Debian package", package)
        targets.append(target)
    return targets


def row(preset, path=TABLE):
    """The row of PRESET, or None."""
    found = [target for target in read(path) if target.preset == preset]
    return found[0] if found else None
