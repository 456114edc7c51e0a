"""Fails unless every PROGRAM carries the exploit mitigations we build with:

    scripts/ship hardening [--static] [--extra-flags=FLAGS] PROGRAM...

From the file: an ELF program must be position-independent (type DYN), with
one RELRO segment that holds .got, .init_array, .fini_array, .dynamic and
.data.rel.ro, wherever it has them, bind now (BIND_NOW), have a stack that
is not executable and no segment both writable and executable; with
--static, it must need nothing at run time: no interpreter and no shared
library. A Windows program must allow ASLR with high entropy (DYNAMIC_BASE,
HIGH_ENTROPY_VA, a relocation table to move it by and no mark that it has
none) and DEP (NX_COMPAT), with no section both writable and executable.

From the build that made it, where the program still has its symbols and
lies in that build: every input its link map names is an object one of
the build's compile commands made, or a file of the toolchain, which a
package of the system installed; every word of those compile commands and
of its link command is one cmake/build-flags.txt allows, or one named with
--extra-flags; the canary's check and set-up are the C library's; and each
translation unit, as the preprocessor gives it, holds no attribute or
pragma that opts code out of a mitigation, in any spelling (each is named
with its file and line). Each object of ours is, byte for byte, what its
own compile command makes with the floor of mitigations (floor_of())
appended last, so the build gave it the whole floor: a canary check; on
x86-64 CET's marks; on aarch64 the signing and authentication of return
addresses; stack-clash probes wherever the compiler makes them. The floor
is this script's own, not the build's, so that the code under check cannot
lower it. This holds, as measured, for every toolchain we build with: GCC,
and clang-cl with /Brepro (cmake/windows-msvc.cmake), write the same
object from the same command, and only a changed command changes it.

A stripped program, or one outside a build, is checked for what the file
shows, and this says so. A WebAssembly module passes with a note: it keeps its
code and return addresses out of its memory, and none of these mitigations has
anything to act on there (cmake/hardening.cmake). Whether RELRO is in force is
seen only while the program runs: relro.py (scripts/ship relro-in-force)
watches that.
"""

import filecmp
import functools
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import pefile  # python3-pefile
from elftools.elf.elffile import ELFFile  # python3-pyelftools

from ship import build as builds
from ship.build import LinkMap, aliases, build_of, owned_by_system

# What RELRO must make read-only, wherever the program has it: the GOT, the
# tables of constructors and destructors, the dynamic section and the
# data that holds addresses fixed at start-up.
RELRO_SECTIONS = (".got", ".init_array", ".fini_array", ".dynamic",
                  ".data.rel.ro")

# Every word our build may put in a compile or link command of a program.
ALLOWED_FLAGS = os.path.join(os.path.dirname(os.path.realpath(__file__)),
                             os.pardir, "cmake", "build-flags.txt")
# The flags a user may set in the cache, each also by build type.
CACHE_FLAGS = ("CMAKE_CXX_FLAGS", "CMAKE_C_FLAGS", "CMAKE_EXE_LINKER_FLAGS")
# The options whose value is the word that follows, read with it as one.
VALUED = ("-o", "-MT", "-MF", "-MQ", "-I", "-isystem", "-imsvc", "-include",
          "-iquote", "-idirafter", "-x", "-Xlinker", "-Xclang", "-T")
# What a C or C++ compiler compiles, and so hardens.
SOURCES = (".cpp", ".cc", ".cxx", ".c")
# The code of a stack canary's check, and of its setting up: the C
# library's, or the toolchain's stand-in for it in cmake/.
GUARD_SYMBOLS = ("__stack_chk_fail", "__stack_chk_fail_local",
                 "__stack_chk_guard", "__init_ssp", "__security_check_cookie",
                 "__security_cookie", "__security_init_cookie")
# What opts code out of a mitigation, as the preprocessor leaves it: an
# attribute by any spelling of its name (optimize, __optimize__), a
# _Pragma, which it has turned into #pragma, or a #pragma.
OPT_OUT_SOURCE = re.compile(
    r"\b_*(no_stack_protector|optimize|no_split_stack|nocf_check|"
    r"safebuffers|strict_gs_check|check_stack)_*\b|"
    r"\b_*target(_clones)?_*\s*\(|branch-protection|"
    r"#\s*pragma\s+(GCC|clang)\s+(optimize|target|attribute|push_options)")
# Words of a compile command that make code only at the link.
LINK_TIME = r"^(-flto|[/-]GL$)"
# The preprocessor's record of where the lines that follow come from.
LINE_MARKER = re.compile(r'^#(?:line)? ([0-9]+) "(.*)"((?: [1-4])*)$')


class Program:
    def __init__(self, path, static):
        self.path = path
        self.static = static
        self.faults = []
        self.notes = []
        self.verdict = "hardened" + (", self-contained" if static else "")

    def fault(self, text):
        self.faults.append("%s: %s" % (self.path, text))

    def note(self, text):
        self.notes.append("%s: %s" % (self.path, text))


def check_elf(program, path):
    with open(path, "rb") as file:
        elf = ELFFile(file)
        machine = elf["e_machine"]
        segments = list(elf.iter_segments())
        types = [segment["p_type"] for segment in segments]
        tags = [(tag.entry.d_tag, tag.entry.d_val) for segment in segments
                if segment["p_type"] == "PT_DYNAMIC"
                for tag in segment.iter_tags()]
        sections = {section.name: (section["sh_addr"], section["sh_size"])
                    for section in elf.iter_sections()}
        symbols = elf.get_section_by_name(".symtab") is not None
    if elf["e_type"] != "ET_DYN":
        program.fault("is not position-independent (not of type DYN)")
    if program.static:
        if "PT_INTERP" in types:
            program.fault("asks for an interpreter")
        if any(tag == "DT_NEEDED" for tag, _ in tags):
            program.fault("needs a shared library")
    relro = [segment for segment in segments
             if segment["p_type"] == "PT_GNU_RELRO"]
    if not relro:
        program.fault("has no RELRO segment")
    elif len(relro) > 1:
        program.fault("has %d RELRO segments, not one" % len(relro))
    else:
        check_relro_covers(program, relro[0], sections)
    if not any(tag == "DT_BIND_NOW" or (tag == "DT_FLAGS" and value & 8) or
               (tag == "DT_FLAGS_1" and value & 1) for tag, value in tags):
        program.fault("does not bind now, so RELRO leaves the GOT writable")
    stacks = [segment["p_flags"] for segment in segments
              if segment["p_type"] == "PT_GNU_STACK"]
    if not stacks or stacks[0] & 1:
        program.fault("has no GNU_STACK segment, or an executable stack")
    for segment in segments:
        if segment["p_type"] == "PT_LOAD" and segment["p_flags"] & 3 == 3:
            program.fault("has a segment both writable and executable, at "
                          "file offset %#x" % segment["p_offset"])
    return machine, symbols


def check_relro_covers(program, relro, sections):
    """RELRO's span holds every section that must be read-only once the
    program has started, so that the span the loader protects is enough."""
    start = relro["p_vaddr"]
    end = start + relro["p_memsz"]
    for name in RELRO_SECTIONS:
        address, size = sections.get(name, (0, 0))
        if size and not start <= address <= address + size <= end:
            program.fault(
                "its RELRO span, %#x to %#x, leaves %s (%#x to %#x) "
                "writable" % (start, end, name, address, address + size))


def check_pe(program, data):
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        program.fault("is not a PE program")
        return "pe", False
    dll = pe.OPTIONAL_HEADER.DllCharacteristics
    for bit, name in ((0x40, "DYNAMIC_BASE"), (0x20, "HIGH_ENTROPY_VA"),
                      (0x100, "NX_COMPAT")):
        if not dll & bit:
            program.fault("lacks %s" % name)
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0:
        program.fault("has no relocation table, so ASLR cannot move it")
    if pe.FILE_HEADER.Characteristics & 0x1:
        program.fault("is marked IMAGE_FILE_RELOCS_STRIPPED, so a loader "
                      "that honours the mark will not move it")
    for section in pe.sections:
        if section.Characteristics & 0x20000000 and \
                section.Characteristics & 0x80000000:
            program.fault("has section %s both writable and executable" %
                          section.Name.rstrip(b"\0").decode("ascii",
                                                            "replace"))
    return "pe", bool(pe.FILE_HEADER.PointerToSymbolTable and
                      pe.FILE_HEADER.NumberOfSymbols)


@functools.lru_cache(maxsize=None)
def described(build):
    """BUILD as the File API describes it."""
    return builds.Build(build)


def cached(build, name):
    """The entry NAME of the build's cache, or "" where it has none."""
    return described(build).cache.get(name, "")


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


def reference_compile(entry, machine, output):
    """Compiles the object's own command, with the floor appended; returns
    the floor."""
    words, msvc = unplaced(entry)
    floor = floor_of(machine, msvc)
    run_with(entry, words, floor + (["/Fo" + output] if msvc else
                                    ["-o", output]))
    return floor


def preprocessed(entry):
    """The translation unit as the compiler sees it: its own command, with
    the preprocessor alone, so that every header, however included, and
    every macro is expanded."""
    words, msvc = unplaced(entry)
    words = [word for word in words if word not in ("-c", "/c")]
    return run_with(entry, words, ["/E"] if msvc else ["-E"])


def floor_of(machine, msvc):
    if msvc:
        return ["/GS", "/guard:cf"]
    flags = ["-fstack-protector-strong"]
    if machine != "pe":
        flags.append("-fstack-clash-protection")
    if machine == "EM_X86_64":
        flags.append("-fcf-protection=full")
    if machine == "EM_AARCH64":
        flags.append("-mbranch-protection=standard")
    return flags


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


def scan_sources(program, build, entries):
    """No translation unit of ours, as the preprocessor gives it, opts out
    of a mitigation."""
    home = cached(build, "CMAKE_HOME_DIRECTORY")
    for entry in entries:
        # Where each line comes from, and whether from the compiler's own
        # headers, outside our tree, whose intrinsics switch on their own
        # targets.
        path, number, system = entry["file"], 0, False
        for line in preprocessed(entry).splitlines():
            marker = LINE_MARKER.match(line)
            if marker:
                path = os.path.normpath(os.path.join(entry["directory"],
                                                     marker.group(2)))
                number = int(marker.group(1)) - 1
                system = " 3" in marker.group(3) and not is_ours(
                    path, home, build)
                continue
            number += 1
            if not system and OPT_OUT_SOURCE.search(line):
                program.fault("%s:%d opts out of a mitigation: %s" % (
                    os.path.relpath(path, home), number, line.strip()))


def is_ours(path, home, build):
    return any(path == folder or path.startswith(folder + "/")
               for folder in (home, build))


def read_build(program, build):
    """What BUILD, the build that PROGRAM lies in, says of its making: its
    link map, the commands that linked it (their words as words_of gives
    them), and each input accounted for; raises RuntimeError where the build
    cannot say."""
    map_path = os.path.splitext(program)[0] + ".map"
    commands_path = os.path.join(build, "compile_commands.json")
    for needed in (map_path, commands_path):
        if not os.path.isfile(needed):
            raise RuntimeError("its build has no %s to name what went into "
                               "it" % os.path.basename(needed))
    with open(map_path, encoding="utf-8", errors="replace") as text:
        link_map = LinkMap(text.read())
    with open(commands_path, encoding="utf-8") as text:
        commands = json.load(text)
    here = os.path.dirname(os.path.abspath(program))
    links = words_of(link_words(build, program), here,
                     any(msvc_style(entry) for entry in commands))
    inputs = [os.path.normpath(os.path.join(here, word)) for word in links
              if word.endswith((".a", ".lib"))]
    return link_map, links, Objects(build, program, link_map, commands,
                                    inputs)


def check_build(program, machine, extra):
    """What the build that made the program shows of it: its inputs, its
    commands, its sources and its objects."""
    build = build_of(program.path)
    if build is None:
        program.note("its functions are not checked: it lies in no build")
        return
    link_map, links, objects = read_build(program.path, build)
    for fault in objects.faults:
        program.fault(fault)
    if not objects.ours:
        program.fault("its link map names no object of ours")
        return
    flags = Flags(build, program.path, extra)
    check_flags(program, flags, objects.ours.values(), links)
    check_guard_code(program, link_map, objects, flags.home)
    scan_sources(program, build, objects.ours.values())
    check_objects(program, machine, build, objects.ours)


def check_objects(program, machine, build, objects):
    """Each object of ours is, byte for byte, what its own compile command
    makes with the floor appended last: appending the floor changes
    nothing, so the build gave the object all of it. The object that the
    floor makes is kept in BUILD/floor/, for diffoscope to say where the two
    differ."""
    strip = cached(build, "CMAKE_STRIP")
    faults = len(program.faults)
    for path, entry in sorted(objects.items()):
        name = os.path.relpath(path, build)
        if any(re.match(LINK_TIME, word) for word in command_of(entry)):
            program.fault("%s holds code for link-time optimisation, made "
                          "only at the link, where its floor cannot be "
                          "compared" % name)
            continue
        reference = os.path.join(build, "floor", name)
        os.makedirs(os.path.dirname(reference), exist_ok=True)
        floor = reference_compile(entry, machine, reference)
        if same_code(path, reference, debug_of(entry) and strip):
            continue
        program.fault("%s is not what its own compile command makes with %s "
                      "appended (diffoscope %s %s says where)" % (
                          name, " ".join(floor), name,
                          os.path.relpath(reference, build)))
    if len(program.faults) == faults:
        program.note("its %d objects of ours are each what their own compile "
                     "command makes with %s appended" % (
                         len(objects), " ".join(floor)))


def debug_of(entry):
    """Whether the compile command asks for debug information, which, as
    GCC writes it, records the command's own words."""
    return any(re.match(r"^(-g|-g[1-3]|-ggdb[0-3]?|-gdwarf(-[0-9])?)$", word)
               for word in command_of(entry))


def same_code(built, reference, strip):
    """Whether the objects are the same bytes; with STRIP, the build's
    strip, whether they are once both lose their debug information."""
    if filecmp.cmp(built, reference, shallow=False):
        return True
    if not strip:
        return False
    with tempfile.TemporaryDirectory() as scratch:
        copies = [os.path.join(scratch, side) for side in ("built", "floor")]
        for source, copy in zip((built, reference), copies):
            shutil.copyfile(source, copy)
            subprocess.run([strip, "--strip-debug", copy], check=True)
        return filecmp.cmp(copies[0], copies[1], shallow=False)


def check(path, static, extra):
    program = Program(path, static)
    if not os.path.isfile(path):
        program.fault("is no file")
        return program
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] == b"\x7fELF":
        machine, symbols = check_elf(program, path)
    elif data[:2] == b"MZ":
        machine, symbols = check_pe(program, data)
    elif data[:4] == b"\0asm":
        program.note("a WebAssembly module, which keeps its code and every "
                     "return address out of its memory: none of these "
                     "mitigations has anything to act on there")
        program.verdict = "nothing to harden"
        return program
    else:
        program.fault("is neither an ELF, a PE nor a WebAssembly program")
        return program
    if symbols:
        try:
            check_build(program, machine, extra)
        except (RuntimeError, OSError) as error:
            program.fault(str(error))
    else:
        program.note("stripped, so its functions cannot be seen here")
    return program


def main(static, extra_flags, paths):
    """Checks each of PATHS, and exits with the faults where any has one."""
    extra = [word for flags in extra_flags
             for word in words_of(shlex.split(flags), ".", False)]
    faults = []
    for path in paths:
        program = check(path, static, extra)
        for note in program.notes:
            print(note)
        if program.faults:
            faults += program.faults
        else:
            print("%s: %s" % (path, program.verdict))
    if faults:
        sys.stdout.flush()
        sys.exit("\n".join(faults))
