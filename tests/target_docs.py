#!/usr/bin/env python3
"""Checks the documents against the table of targets, so that a new CPU is
one row in each and a new version touches none of them:

- the README's platform table and packaging.md's table of releases each
  name exactly the files that the table's targets make, with VERSION in
  place of the version, one row a target;
- each platform row names what runs its program, as its preset's
  ELAPSED_RUNNER says, and each release row the workflow of its preset;
- no document of DOCS names a file of the project's version by that
  version: each name holds for every release.

    tests/target_docs.py VERSION README PACKAGING DOC...
"""

import glob
import json
import os
import re
import sys

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
sys.path.insert(0, SOURCE)
from ship import table  # noqa: E402

FILE_NAME = re.compile(r"elapsed-VERSION-[a-z0-9_]+-[a-z]+\.(tar\.gz|zip)|"
                       r"elapsed_VERSION_[a-z0-9]+\.deb|"
                       r"elapsed-VERSION-1\.[a-z0-9_]+\.rpm|"
                       r"elapsed-VERSION\.html")


def section(path, heading):
    """The lines of PATH under the heading "## HEADING", up to the next."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    if "## " + heading not in lines:
        sys.exit('%s has no heading "## %s"' % (path, heading))
    lines = lines[lines.index("## " + heading) + 1:]
    ends = [number for number, line in enumerate(lines) if line.startswith("## ")]
    return lines[:ends[0]] if ends else lines


def runners():
    """Each configure preset's ELAPSED_RUNNER, through what it inherits."""
    presets = {}
    for path in glob.glob(os.path.join(SOURCE, "cmake", "presets", "*.json")):
        with open(path, encoding="utf-8") as text:
            for preset in json.load(text).get("configurePresets", []):
                presets[preset["name"]] = preset

    def runner(name):
        preset = presets[name]
        if "ELAPSED_RUNNER" in preset.get("cacheVariables", {}):
            return preset["cacheVariables"]["ELAPSED_RUNNER"]
        inherited = preset.get("inherits", [])
        for parent in [inherited] if isinstance(inherited, str) else inherited:
            found = runner(parent)
            if found:
                return found
        return ""
    return runner


def says(target, runner):
    """What a platform row must say of how its program runs."""
    words = runner.replace(";", " ")
    texts = [{"": "natively", "wine": "under Wine", "node": "under Node"}.get(
        words, "`%s`" % words)]
    if target.also:
        texts.append("`%s`" % " ".join(target.also))
    return texts


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    version, readme, packaging, docs = (sys.argv[1], sys.argv[2],
                                        sys.argv[3], sys.argv[4:])
    targets = table.read()
    runner = runners()
    expected = sorted(name for target in targets
                      for name in target.files("VERSION"))
    faults = []
    tables = {"platform": section(readme, "Platforms"),
              "release": section(packaging, "Releases")}
    for kind, lines in tables.items():
        named = sorted({match.group(0) for line in lines
                        for match in FILE_NAME.finditer(line)})
        if named != expected:
            faults.append("the %s table lacks %s and names %s" % (
                kind, sorted(set(expected) - set(named)),
                sorted(set(named) - set(expected))))
    for target in targets:
        archive = target.archive("VERSION")
        for kind, lines in tables.items():
            rows = [line for line in lines if line.startswith("| `%s`" % archive)]
            row = rows[0] if rows else ""
            wanted = (["workflow `%s`" % target.preset] if kind == "release"
                      else says(target, runner(target.preset)))
            faults += ["the %s row of %s does not say %s, as its preset and "
                       "packaging/targets.txt have it" % (kind, archive, text)
                       for text in wanted if text not in row]
    by_version = re.compile(r"elapsed[-_]%s[-_.][^`\s]*" % re.escape(version))
    for doc in docs:
        with open(doc, encoding="utf-8") as text:
            named = sorted(set(by_version.findall(text.read())))
        if named:
            faults.append("%s names %s by the version %s: write VERSION, "
                          "which holds for every release" % (doc, named, version))
    if faults:
        sys.exit("\n".join(faults) + "\nbeside what the table makes:\n  " +
                 " ".join(expected))
    print("The platform and release tables name the files of %s, each row "
          "with its runner or workflow, and no document names a file by the "
          "version %s" % (table.TABLE, version))


if __name__ == "__main__":
    main()
