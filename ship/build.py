"""Reading a build: what CMake's File API answers of it (its cache, its
targets and its toolchains), what it installs, what the linker's map says
went into a program, and which of the system's packages installed a file
of its toolchain. Nothing here reads CMake's own files.

CMake 3.27 and later answer the query that CMakeLists.txt makes with
cmake_file_api() at every configure. An older CMake answers only a query
written before it configures, so a build without an answer is given the
query here and configured once more.
"""

import glob
import json
import os
import re
import shutil
import subprocess

CLIENT = "client-ship"
QUERY = {"requests": [{"kind": "cache", "version": 2},
                      {"kind": "codemodel", "version": 2},
                      {"kind": "toolchains", "version": 1}]}


def write_query(build):
    """Asks BUILD's next configure for what this module reads."""
    folder = os.path.join(build, ".cmake", "api", "v1", "query", CLIENT)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "query.json"), "w") as query:
        json.dump(QUERY, query)


def reply_index(build):
    """The newest reply index of BUILD, or None."""
    found = sorted(glob.glob(os.path.join(build, ".cmake", "api", "v1",
                                          "reply", "index-*.json")))
    return found[-1] if found else None


def build_of(path):
    """The build that PATH lies in: the nearest folder above it with the
    compile commands that our build always writes."""
    folder = os.path.dirname(os.path.abspath(path))
    while folder != "/":
        if os.path.isfile(os.path.join(folder, "compile_commands.json")):
            return folder
        folder = os.path.dirname(folder)
    return None


class Build:
    """One configured build, as the File API describes it."""

    def __init__(self, path):
        self.path = os.path.abspath(path)
        if not os.path.isdir(self.path):
            raise RuntimeError("%s is no build" % path)
        index = reply_index(self.path)
        if index is None or not self.answers(index):
            print("%s: configuring it once more, for the File API's answer"
                  % path, flush=True)
            write_query(self.path)
            subprocess.run(["cmake", self.path], stdout=subprocess.DEVNULL,
                           check=True)
            index = reply_index(self.path)
            if index is None or not self.answers(index):
                raise RuntimeError("%s gives no File API reply to read" % path)
        self.objects = self.read_objects(index)
        self.cache = {entry["name"]: entry["value"]
                      for entry in self.objects["cache"]["entries"]}

    @staticmethod
    def answers(index):
        with open(index, encoding="utf-8") as text:
            kinds = {entry["kind"] for entry in json.load(text)["objects"]}
        return kinds >= {request["kind"] for request in QUERY["requests"]}

    def read_objects(self, index):
        reply = os.path.dirname(index)
        with open(index, encoding="utf-8") as text:
            listed = json.load(text)["objects"]
        objects = {}
        for entry in listed:
            with open(os.path.join(reply, entry["jsonFile"]),
                      encoding="utf-8") as text:
                objects[entry["kind"]] = json.load(text)
        objects["reply"] = reply
        return objects

    def target(self, name):
        """The codemodel of the target NAME, in the build's one
        configuration."""
        configuration = self.objects["codemodel"]["configurations"][0]
        for target in configuration["targets"]:
            if target["name"] == name:
                with open(os.path.join(self.objects["reply"],
                                       target["jsonFile"]),
                          encoding="utf-8") as text:
                    return json.load(text)
        raise RuntimeError("%s has no target %s" % (self.path, name))

    def compiler(self, language="CXX"):
        """The toolchain of LANGUAGE: its compiler's path, id and version."""
        for toolchain in self.objects["toolchains"]["toolchains"]:
            if toolchain["language"] == language:
                return toolchain["compiler"]
        raise RuntimeError("%s has no %s compiler" % (self.path, language))

    def install(self, prefix):
        """Installs the build into PREFIX, leaving install_manifest.txt,
        which a "sudo cmake --install" may have made root's, alone: every
        install() rule is of CMake's component for none."""
        subprocess.run(["cmake", "--install", self.path, "--prefix", prefix,
                        "--component", "Unspecified"],
                       stdout=subprocess.DEVNULL, check=True)


class LinkMap:
    """What a link map says went into a program: GNU ld's (ELF and MinGW) or
    lld-link's. Each input is named as the map spells it: a file, a member
    "archive(member)" (GNU) or "library:member" (lld-link)."""

    def __init__(self, text):
        self.files = re.findall(r"(?m)^LOAD (\S+)$", text)
        self.members = set(re.findall(r"(?m)^(\S+\.a)\(([^)\s]+)\)", text))
        self.sections = []  # (input section, input)
        self.definer = {}  # symbol: the input that defines it
        if "Linker script and memory map" in text:
            self.read_gnu(text.split("Linker script and memory map", 1)[1])
        for match in re.finditer(
                r"(?m)^ [0-9a-f]{4}:[0-9a-f]{8}\s+(\S+)\s+[0-9a-f]{16}\s+"
                r"(?:f\s+)?(?:([^\s:]+):)?(\S+)$", text):
            symbol, library, member = match.groups()
            self.members.add((library, member))
            self.definer.setdefault(symbol, "%s:%s" % (library, member)
                                    if library else member)

    def read_gnu(self, text):
        pending, current = None, None
        for line in text.splitlines():
            alone = re.match(r"^ (\S+)$", line)
            placed = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x[0-9a-f]+ (\S+)$",
                              line)
            symbol = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)$", line)
            if placed:
                current = placed.group(2)
                self.sections.append((placed.group(1) or pending, current))
            elif symbol and current:
                self.definer.setdefault(symbol.group(1), current)
            pending = alone.group(1) if alone else None

    def inputs(self):
        """Each input, as (the archive or library that held it or None, its
        path or name)."""
        return [(None, name) for name in self.files] + sorted(
            self.members, key=lambda pair: (pair[0] or "", pair[1]))


def aliases(path):
    """The names of one file that a package may have installed it by: on a
    merged /usr, /lib/x and /usr/lib/x are one."""
    names = {path, os.path.realpath(path)}
    for name in list(names):
        merged = re.match(r"^/usr(/[^/]+)(/.*)$", name)
        if merged and os.path.realpath(merged.group(1)) == "/usr" + \
                merged.group(1):
            names.add(merged.group(1) + merged.group(2))
    return names


# Whether a package of the system installed a path, for each path asked:
# each compile command names the same toolchain files, and dpkg-query takes
# a quarter of a second a call.
OWNED = {}


def owned_by_system(paths):
    """Those of PATHS that one of the system's installed packages holds, as
    dpkg or rpm says: the files of the toolchain and its libraries."""
    paths = set(paths)
    unknown = sorted(paths - OWNED.keys())
    if unknown:
        found = query_owners(unknown)
        OWNED.update((path, path in found) for path in unknown)
    return {path for path in paths if OWNED[path]}


def query_owners(paths):
    """Those of PATHS that a package holds, asked of dpkg or rpm."""
    if shutil.which("dpkg-query"):
        return set(dpkg_owners(paths))
    if shutil.which("rpm"):
        return {path for path in paths if subprocess.run(
            ["rpm", "--query", "--file", "--quiet", path],
            check=False).returncode == 0}
    raise RuntimeError("neither dpkg-query nor rpm is here to say which "
                       "files the system's packages installed")


def dpkg_owners(paths):
    """{path: the packages that installed it} for those of PATHS that dpkg
    knows, a diversion left out."""
    run = subprocess.run(["dpkg-query", "--search"] + list(paths),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, check=False)
    return {line.split(": ", 1)[1]: line.split(": ", 1)[0]
            for line in run.stdout.splitlines()
            if ": " in line and not line.startswith("diversion ")}


def owner_of(path):
    """The package that installed PATH, by any of its names, as dpkg says."""
    for name in sorted(aliases(path)):
        owners = dpkg_owners([name])
        if owners:
            return next(iter(owners.values()))
    raise RuntimeError("no package of the system installed %s" % path)
