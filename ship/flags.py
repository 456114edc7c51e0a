"""Every word of a program's compile and link commands is one our build
sets, as cmake/build-flags.txt lists them, or one named with
--extra-flags; another is named with where the build set it. Rules:
doc/security.md#how-to-check-them.
"""

import os
import re
import shlex

from ship.owners import owned_by_system
from ship.commands import (SOURCES, cached, command_of, is_ours,
                           msvc_style, tools_of, words_of)


# Every word our build may put in a compile or link command of a program.
ALLOWED_FLAGS = os.path.join(os.path.dirname(os.path.realpath(__file__)),
                             os.pardir, "cmake", "build-flags.txt")


# The flags a user may set in the cache, each also by build type.
CACHE_FLAGS = ("CMAKE_CXX_FLAGS", "CMAKE_C_FLAGS", "CMAKE_EXE_LINKER_FLAGS")


def where_set(home, flag):
    """The lines of the project's CMake files that spell FLAG."""
    places = []
    for folder, folders, files in os.walk(home):
        folders[:] = [name for name in folders
                      if name not in ("build", ".git", "dist")]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        if flag in line:
                            places.append("%s:%d" % (
                                os.path.relpath(path, home), number))
    return places


class Flags:
    """Judges the words of a build's commands against the list of those our
    build sets, and a packager's own, named with --extra-flags."""

    def __init__(self, build, program, extra):
        self.build = build
        self.home = cached(build, "CMAKE_HOME_DIRECTORY")
        self.extra = set(extra)
        here = os.path.dirname(os.path.abspath(program))
        name = os.path.splitext(os.path.basename(program))[0]
        self.patterns = []
        with open(ALLOWED_FLAGS, encoding="utf-8") as text:
            for line in text:
                line = line.strip()
                if line and not line.startswith("#"):
                    for key, value in (("{source}", self.home),
                                       ("{build}", build), ("{here}", here),
                                       ("{name}", name)):
                        line = line.replace(key, re.escape(value))
                    self.patterns.append(re.compile(
                        line.replace("{system}", "(?P<system>)/\\S*")))
        self.tools = tools_of(build)

    def refused(self, words):
        """Those of WORDS that neither our build nor the packager sets."""
        found, system = [], {}
        for word in words:
            if word in self.extra or word in self.tools:
                continue
            matches = [pattern.fullmatch(word) for pattern in self.patterns]
            matches = [match for match in matches if match]
            if any("system" not in match.re.groupindex for match in matches):
                continue
            if matches:
                system[word] = os.path.normpath(
                    word[matches[0].start("system"):])
            else:
                found.append(word)
        owned = owned_by_system(system.values())
        return found + [word for word, path in system.items()
                        if path not in owned]

    def where(self, word):
        """Where the build's CMake files or cache set WORD."""
        places = where_set(self.home, word.split(" ")[-1])
        kind = cached(self.build, "CMAKE_BUILD_TYPE").upper()
        for entry in CACHE_FLAGS:
            for name in [entry] + ([entry + "_" + kind] if kind else []):
                if word in shlex.split(cached(self.build, name)):
                    places.append("the build's cache, %s, as CXXFLAGS, "
                                  "LDFLAGS or -D%s set it" % (name, name))
        return ", ".join(places) or "set outside the source"


def check_flags(program, flags, entries, links):
    """Every word of the compile commands of our objects, and of the
    commands that linked the program, is one our build sets."""
    home = flags.home
    refused = {}  # word: the sources compiled with it
    for entry in entries:
        source = os.path.relpath(entry["file"], home)
        words = command_of(entry)
        if not entry["file"].endswith(SOURCES) or not is_ours(
                entry["file"], home, flags.build):
            program.fault("%s is no C or C++ source of ours, so no "
                          "compiler's mitigation reaches its code" % source)
        if words[0] not in flags.tools:
            program.fault("%s is compiled by %s, not by the build's "
                          "compiler" % (source, words[0]))
        for word in flags.refused(
                word for word in words_of(words[1:], entry["directory"],
                                          msvc_style(entry))
                if word != entry["file"]):
            refused.setdefault(word, []).append(source)
    for word, sources in refused.items():
        program.fault("%s compiled with %s, which our build does not set "
                      "(%s)" % (" ".join(sources) + (" is" if len(sources) == 1
                                                      else " are"),
                                word, flags.where(word)))
    for word in flags.refused(links):
        program.fault("it is linked with %s, which our build does not set "
                      "(%s)" % (word, flags.where(word)))
