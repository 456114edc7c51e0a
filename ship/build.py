"""Reading a build: what CMake's File API answers of it (its cache, its
targets and its toolchains), and what it installs. Nothing here reads
CMake's own files; the link map is ship/linkmap.py's, and which package
installed a file ship/owners.py's.

CMake 3.27 and later answer the query that CMakeLists.txt makes with
cmake_file_api() at every configure. An older CMake answers only a query
written before it configures, so a build without an answer is given the
query here and configured once more.
"""

import glob
import json
import os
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

    def install(self, prefix):
        """Installs the build into PREFIX, leaving install_manifest.txt,
        which a "sudo cmake --install" may have made root's, alone: every
        install() rule is of CMake's component for none."""
        subprocess.run(["cmake", "--install", self.path, "--prefix", prefix,
                        "--component", "Unspecified"],
                       stdout=subprocess.DEVNULL, check=True)
