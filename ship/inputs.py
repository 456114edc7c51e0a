"""Every input of a program's link, by its link map, is an object of ours
or a file of the toolchain, and the canary's code is the C library's.
Rules: doc/security.md#how-to-check-them.
"""

import os
import re

from ship.owners import aliases, owned_by_system
from ship.commands import output_of


# The code of a stack canary's check, and of its setting up: the C
# library's, or the toolchain's stand-in for it in cmake/.
GUARD_SYMBOLS = ("__stack_chk_fail", "__stack_chk_fail_local",
                 "__stack_chk_guard", "__init_ssp", "__security_check_cookie",
                 "__security_cookie", "__security_init_cookie")


def spelled(archive, name, gnu=True):
    if archive is None:
        return name
    return "%s(%s)" % (archive, name) if gnu else "%s:%s" % (archive, name)


class Objects:
    """Accounts for every input of a program's link: each is an object that
    one of its build's compile commands made (ours), or a file of the
    toolchain, one a package of the system installed. A member of one of
    our archives is ours or nothing."""

    def __init__(self, build, program, link_map, commands, link_inputs):
        self.build = build
        self.here = os.path.dirname(os.path.abspath(program))
        self.stem = os.path.splitext(os.path.basename(program))[0]
        self.outputs = [(output_of(entry), entry) for entry in commands]
        self.ours = {}  # path of the object: its compile command
        self.kind = {}  # input as the map spells it: "ours" or "toolchain"
        self.entry_of = {}  # input of ours as the map spells it: its command
        self.faults = []
        gnu = bool(link_map.files)
        # lld-link names a library by its name alone; the link command
        # gives its path.
        libraries = {os.path.splitext(os.path.basename(path))[0]: path
                     for path in link_inputs}
        wanted = {}
        for archive, name in link_map.inputs():
            if archive is None:
                path = self.path_of(name) if gnu or "/" in name else None
            elif gnu:
                path = self.path_of(archive)
            else:
                path = libraries.get(archive)
            wanted[(archive, name)] = path
        owned = owned_by_system(
            alias for path in wanted.values()
            if path and not self.in_build(path) for alias in aliases(path))
        for (archive, name), path in wanted.items():
            where = spelled(archive, name, gnu)
            if self.toolchains(path, owned):
                self.kind[where] = "toolchain"
            elif archive is None and path and self.is_archive_of_ours(path):
                continue
            elif self.resource(link_map, archive, name, where):
                self.kind[where] = "resource"
            else:
                entry = self.made_by(archive, name, path)
                if entry is None:
                    self.faults.append(
                        "its link map names %s, which no compile command of "
                        "its build made and no package of the system "
                        "installed" % where)
                else:
                    self.kind[where] = "ours"
                    self.entry_of[where] = entry
                    self.ours[output_of(entry)] = entry

    def path_of(self, name):
        return os.path.normpath(os.path.join(self.here, name))

    def in_build(self, path):
        return path.startswith(self.build + "/")

    def toolchains(self, path, owned):
        if not path or self.in_build(path):
            return False
        return not owned.isdisjoint(aliases(path))

    def is_archive_of_ours(self, path):
        """An archive CMake made of a target's objects, whose members are
        accounted for one by one."""
        return self.in_build(path) and path.endswith((".a", ".lib")) and \
            any("/%s.dir/" % target in output for output, _ in self.outputs
                for target in self.targets_of(path))

    @staticmethod
    def targets_of(archive):
        if os.path.dirname(archive).endswith(".dir"):
            return [os.path.basename(os.path.dirname(archive))[:-4]]
        return [re.sub(r"^lib|\.a$|\.lib$", "", os.path.basename(archive))]

    @staticmethod
    def resource(link_map, archive, name, where):
        """A Windows resource of ours, compiled by the resource compiler,
        which no compile command names: it may hold resources alone."""
        if not name.endswith(".rc.res") or archive is None:
            return False
        placed = [section for section, source in link_map.sections
                  if source == where]
        return bool(placed) and all(section.startswith(".rsrc")
                                    for section in placed)

    def made_by(self, archive, name, path):
        """The compile command that made the input, or None."""
        if archive is None and path and "/" in name:
            matches = [entry for output, entry in self.outputs
                       if output == path]
        else:
            if archive is None:
                targets = [self.stem]
            elif path and not self.is_archive_of_ours(path):
                return None
            else:
                targets = self.targets_of(path or archive)
            matches = [entry for output, entry in self.outputs
                       if os.path.basename(output) == name and any(
                           "/%s.dir/" % target in output
                           for target in targets)]
        return matches[0] if len(matches) == 1 else None


def check_guard_code(program, link_map, objects, home):
    """The code that checks a stack canary, and sets it up, is the C
    library's, or the toolchain's stand-in for it in cmake/."""
    stand_in = os.path.join(home, "cmake") + "/"
    for symbol in GUARD_SYMBOLS:
        where = link_map.definer.get(symbol)
        if where is None:
            continue
        entry = objects.entry_of.get(where)
        if objects.kind.get(where) == "toolchain" or (
                entry and entry["file"].startswith(stand_in)):
            continue
        program.fault("its %s comes from %s, not from the C library" %
                      (symbol, where))
