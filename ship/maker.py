"""The release, made in the build root from the source tree that holds this
package: each row's build, from its preset, tested unless asked not to be;
every file the rows make, and the npm package (ship.pack); the source
archive it was unpacked from; build-info.txt; and SHA256SUMS. The C locale
and the epoch hold throughout, so two runs on one commit give the same
bytes.
"""

import hashlib
import os
import shutil
import subprocess

from ship import build as builds
from ship import changelog, pack, table

# What the build root says of itself, for build-info.txt.
ROOT_FACTS = "/etc/elapsed-root"
ROOT_FACT_NAMES = ("suite", "mirror", "architectures")


def build_info(commit, version, stamp):
    """What a release was made from and with: enough for a proof to make
    the same root again (scripts/build-root --record) and the same release
    in it. Each line is a word that says what it gives, then its values:

        commit SHA1
        version VERSION                the project's
        source-date-epoch SECONDS
        suite SUITE                    the root's Debian suite
        mirror URL                     where its packages came from
        architectures ARCH...          its Debian architectures
        package NAME VERSION           one a package of the root, in name
                                       order: the root's whole list

    The mirror and package lines are the record of the root: a proof made
    with other versions of some packages may still give the same bytes."""
    if not os.path.isfile(ROOT_FACTS):
        raise RuntimeError("no %s: this is no build root" % ROOT_FACTS)
    lines = ["commit " + commit, "version " + version,
             "source-date-epoch %d" % stamp]
    with open(ROOT_FACTS, encoding="utf-8") as facts:
        lines += [line.rstrip("\n") for line in facts
                  if line.split(" ", 1)[0] in ROOT_FACT_NAMES]
    listed = subprocess.run(
        ["dpkg-query", "--show",
         "--showformat=package ${binary:Package} ${Version}\n"],
        stdout=subprocess.PIPE, text=True, check=True).stdout
    return "\n".join(lines + sorted(listed.splitlines())) + "\n"


def make(archive, commit, out, tests, only=None):
    """The release of this tree, whose source archive is ARCHIVE and commit
    COMMIT, into OUT, made anew; or, for the presets ONLY, those rows' files
    and build-info.txt and SHA256SUMS for them."""
    stamp = changelog.epoch()
    os.environ.update(LC_ALL="C", SOURCE_DATE_EPOCH=str(stamp))
    # Builds and tests use every core, unless the caller says otherwise.
    for name in ("CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL"):
        os.environ.setdefault(name, str(os.cpu_count()))
    archive, out = os.path.abspath(archive), os.path.abspath(out)
    build_dirs = []
    targets = table.read()
    unknown = set(only or ()) - {target.preset for target in targets}
    if unknown:
        raise RuntimeError("no row of packaging/targets.txt builds %s"
                           % " ".join(sorted(unknown)))
    for target in targets:
        if only and target.preset not in only:
            continue
        build_dir = os.path.join(table.SOURCE, "build", target.preset)
        builds.write_query(build_dir)
        steps = ([["--workflow", "--preset", target.preset]] if tests else
                 [["--preset", target.preset],
                  ["--build", "--preset", target.preset]])
        for step in steps:
            subprocess.run(["cmake"] + step, cwd=table.SOURCE, check=True)
        build_dirs.append(build_dir)
    shutil.rmtree(out, ignore_errors=True)
    version = pack.pack(build_dirs, out)
    # The source, for those who build it themselves.
    if not only:
        shutil.copyfile(archive, os.path.join(out,
                                              table.source_archive(version)))
    with open(os.path.join(out, "build-info.txt"), "w") as info:
        info.write(build_info(commit, version, stamp))
    sums = []
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as data:
            sums.append("%s  %s\n" % (hashlib.sha256(data.read()).hexdigest(),
                                      name))
    with open(os.path.join(out, "SHA256SUMS"), "w") as listing:
        listing.write("".join(sums))
