"""The compile commands of a build, as its compile_commands.json and CMake's
File API give them: each object's command, its output, whether it is
MSVC-style, and the words of a command or a program's link. The checks of
ship/hardening.py read a build through this. Rules:
doc/security.md#how-to-check-them.
"""

import functools
import os
import re
import shlex
import subprocess

from ship import build as builds


# The options whose value is the word that follows, read with it as one.
VALUED = ("-o", "-MT", "-MF", "-MQ", "-I", "-isystem", "-imsvc", "-include",
          "-iquote", "-idirafter", "-x", "-Xlinker", "-Xclang", "-T")


# What a C or C++ compiler compiles, and so hardens.
SOURCES = (".cpp", ".cc", ".cxx", ".c")


@functools.lru_cache(maxsize=None)
def described(build):
    """BUILD as the File API describes it."""
    return builds.Build(build)


def cached(build, name):
    """The entry NAME of the build's cache, or "" where it has none."""
    return described(build).cache.get(name, "")


def output_of(entry):
    """The object a compile command writes, as a path."""
    words = command_of(entry)
    output = entry.get("output", "")
    for i, word in enumerate(words):
        if word == "-o" and i + 1 < len(words):
            output = words[i + 1]
        elif re.match(r"^[/-]Fo.", word):
            output = word[3:]
    return os.path.normpath(os.path.join(entry["directory"], output))


def command_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def unplaced(entry):
    """The object's own compile command without where it writes its output
    and dependency files; and whether it is MSVC-style."""
    words, made = command_of(entry), []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if re.match(r"^([/-]Fo|[/-]Fd|-MD$|-MMD$|/showIncludes$)", word):
            continue
        made.append(word)
    return made, msvc_style(entry)


def msvc_style(entry):
    """Whether a compile command is MSVC's kind, which names its object
    with /Fo."""
    return any(re.match(r"^[/-]Fo", word) for word in command_of(entry))


def run_with(entry, words, added):
    """Runs the command `words` in the entry's folder, with `added` after
    every flag of it but before a "--" that ends them, so that they win."""
    at = words.index("--") if "--" in words else len(words)
    command = words[:at] + added + words[at:]
    run = subprocess.run(command, cwd=entry["directory"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (" ".join(command), run.stderr))
    return run.stdout


def tools_of(build):
    """The compilers the build found or its toolchain file named, its
    linker and archiver, as the File API gives them, and CMake itself."""
    tools = {cached(build, name) for name in ("CMAKE_COMMAND", "CMAKE_LINKER",
                                              "CMAKE_AR")}
    tools.update(toolchain["compiler"].get("path", "") for toolchain in
                 described(build).objects["toolchains"]["toolchains"])
    return tools - {""}


def words_of(words, folder, msvc):
    """WORDS with each response file, @FILE, read in, and each option that
    takes its value as the next word joined to it by a space."""
    read = []
    for word in words:
        path = os.path.join(folder, word[1:])
        if word.startswith("@") and os.path.isfile(path):
            with open(path, encoding="utf-8") as text:
                read += shlex.split(text.read())
        else:
            read.append(word)
    joined = []
    for word in read:
        if joined and joined[-1] in VALUED and \
                not (msvc and joined[-1] == "-MT"):
            joined[-1] += " " + word
        else:
            joined.append(word)
    return joined


def link_words(build, program):
    """The words of PROGRAM's link that its build's codemodel gives, each
    fragment split as the shell splits it: its flags and its libraries, but
    for the driver, the objects and the output, which CMake's own rule
    puts around them."""
    name = os.path.splitext(os.path.basename(program))[0]
    link = described(build).target(name).get("link")
    if link is None:
        raise RuntimeError("its build's codemodel has no link of %s" % name)
    return [word for fragment in link.get("commandFragments", [])
            for word in shlex.split(fragment["fragment"])]


def is_ours(path, home, build):
    return any(path == folder or path.startswith(folder + "/")
               for folder in (home, build))
