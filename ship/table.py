"""What ships: the rows of packaging/targets.txt, and the names of the files
each row makes. CMake's reader of the same table, cmake/targets.cmake,
checks it whole at every configure, before anything here reads a build of
it; this reads the fields alone.
"""

import os

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(SOURCE, "packaging", "targets.txt")
FIELDS = ("preset", "cpu", "system", "machine", "debian", "rpm", "runner",
          "also", "node")
# The fields that hold words, each a list.
LISTS = ("debian", "runner", "also", "node")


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

    def files(self, version):
        """Every file of the release that the row makes."""
        return [self.archive(version)] + self.debs(version) + self.rpms(version)


def read(path=TABLE):
    """Every row of the table, in its order."""
    targets = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            if "|" in line and not line.startswith("#"):
                targets.append(Target([field.strip()
                                       for field in line.split("|")]))
    return targets


def row(preset, path=TABLE):
    """The row of PRESET, or None."""
    found = [target for target in read(path) if target.preset == preset]
    return found[0] if found else None
