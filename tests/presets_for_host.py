#!/usr/bin/env python3
"""Lists the presets of CMakePresets.json that CMake would offer on a host.

    tests/presets_for_host.py HOST [KIND]

HOST is what ${hostSystemName} stands for there (Linux, Windows, Darwin);
KIND is configurePresets (the default), buildPresets or testPresets. One name
a line, in file order: the presets that are not hidden and whose condition,
their own or the one they inherit, holds. CMake itself can only tell for the
host it runs on, and Visual Studio and VS Code offer a preset exactly when
CMake would. The presets of the files that CMakePresets.json includes count
as CMake counts them: each file once, its includes before its own presets.
"""

import json
import os
import re
import sys


def expand(text, macros):
    return re.sub(r"\$\{(\w+)\}", lambda m: macros.get(m.group(1), m.group(0)),
                  text)


def holds(condition, macros):
    """Evaluates a preset condition as cmake-presets(7) defines it."""
    if condition is None:
        return True
    if isinstance(condition, bool):
        return condition
    kind = condition["type"]
    if kind == "const":
        return condition["value"]
    if kind in ("equals", "notEquals"):
        same = (expand(condition["lhs"], macros) ==
                expand(condition["rhs"], macros))
        return same if kind == "equals" else not same
    if kind in ("inList", "notInList"):
        found = (expand(condition["string"], macros) in
                 [expand(item, macros) for item in condition["list"]])
        return found if kind == "inList" else not found
    if kind in ("matches", "notMatches"):
        found = re.search(condition["regex"],
                          expand(condition["string"], macros)) is not None
        return found if kind == "matches" else not found
    if kind == "anyOf":
        return any(holds(c, macros) for c in condition["conditions"])
    if kind == "allOf":
        return all(holds(c, macros) for c in condition["conditions"])
    if kind == "not":
        return not holds(condition["condition"], macros)
    raise ValueError("unknown condition type " + kind)


def condition_of(preset, by_name):
    """A preset's own condition, or else the first one it inherits."""
    if "condition" in preset:
        return preset["condition"]
    parents = preset.get("inherits", [])
    if isinstance(parents, str):
        parents = [parents]
    for parent in parents:
        inherited = condition_of(by_name[parent], by_name)
        if inherited is not None:
            return inherited
    return None


def read_presets(path, kind, seen):
    """The presets of KIND in the file at PATH and in those it includes,
    relative to its folder, leaving out the files already SEEN."""
    path = os.path.normpath(path)
    if path in seen:
        return []
    seen.add(path)
    with open(path) as file:
        content = json.load(file)
    presets = []
    for included in content.get("include", []):
        presets += read_presets(os.path.join(os.path.dirname(path), included),
                                kind, seen)
    return presets + content.get(kind, [])


def main():
    host = sys.argv[1]
    kind = sys.argv[2] if len(sys.argv) > 2 else "configurePresets"
    source_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    presets = read_presets(os.path.join(source_dir, "CMakePresets.json"),
                           kind, set())
    by_name = {preset["name"]: preset for preset in presets}
    for preset in presets:
        if preset.get("hidden"):
            continue
        macros = {"hostSystemName": host, "presetName": preset["name"],
                  "sourceDir": source_dir}
        if holds(condition_of(preset, by_name), macros):
            print(preset["name"])


if __name__ == "__main__":
    main()
