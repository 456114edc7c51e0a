"""Which package of the system installed a file, as dpkg, or else rpm,
says: the toolchain's files, which the hardening checks pass, and the C
library, which the packages name.
"""

import os
import re
import shutil
import subprocess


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
