#!/usr/bin/python3
"""Checks what a release that we made here holds, where it is made: a user's
download inherits all of it through scripts/check-release, which proves
that the download is these bytes.

    tests/release_properties.py DIST TREE

TREE is the source the release was made from, with its builds in
TREE/build/PRESET (scripts/release --keep). For each row of
packaging/targets.txt, with the checks of tests/checks/:
- package: each archive and package holds only root's folders and files,
  inside its folder, and nothing that runs at install;
- readme: every README a package carries reads right on its own;
- program: its program is built for its machine, static, stripped and
  hardened, with its RELRO in force, says its version and passes the whole
  end-to-end table under its preset's runner; ties: each package holds that
  program; stripped-build: it is its build's program stripped, whose
  canaries the hardening check sees there;
- musl and lint: each package names the musl that build-info.txt lists,
  and passes lintian or rpmlint with our exceptions alone;
- tarball-block: the README's tarball commands install it;
- the web page, of the WebAssembly row: at most PAGE_LIMIT bytes, holding
  the row's program byte for byte, under a policy that loads nothing;
and the npm package holds only what is safe, with no install script. The
rows are checked side by side, each in folders of its own, and each row's
lines are shown whole, in the table's order.
"""

import base64
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir))
from ship import build as builds  # noqa: E402
from ship import table  # noqa: E402

CHECKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "checks")
# The web page, with its module, fits in this.
PAGE_LIMIT = 48 << 10
# Where the page holds its module, and the policy it opens with.
PAGE_MODULE = re.compile(r'<script type="application/wasm" id="elapsed-wasm">'
                         r'([A-Za-z0-9+/=]*)</script>')
PAGE_POLICY = '<meta http-equiv="Content-Security-Policy" content="' \
    "default-src 'none'; "


def info(dist, word):
    with open(os.path.join(dist, "build-info.txt"), encoding="utf-8") as text:
        return [line.split(" ", 1)[1] for line in text.read().splitlines()
                if line.startswith(word + " ")][0]


def check_page(page, program):
    """The web page: small, holding PROGRAM's bytes, loading nothing."""
    size = os.path.getsize(page)
    with open(page, encoding="utf-8") as text:
        html = text.read()
    with open(program, "rb") as data:
        module = data.read()
    held = PAGE_MODULE.findall(html)
    if size > PAGE_LIMIT:
        raise RuntimeError("%s: %d bytes, more than %d" % (page, size,
                                                            PAGE_LIMIT))
    if len(held) != 1 or base64.b64decode(held[0]) != module:
        raise RuntimeError("%s does not hold %s byte for byte" % (page,
                                                                 program))
    if PAGE_POLICY not in html:
        raise RuntimeError("%s opens with no policy that loads nothing"
                           % page)
    return "%s: %d bytes, with %s byte for byte, loading nothing" % (
        page, size, os.path.basename(program))


def check_target(target, dist, tree, scratch):
    """Every file of TARGET's row; returns what the checks said, and
    whether all of them passed."""
    version, epoch = info(dist, "version"), info(dist, "source-date-epoch")
    unpacked = os.path.join(scratch, target.preset)
    os.makedirs(unpacked)
    said = []
    # What runs the program here: its preset's runner, as its build has it.
    built = os.path.join(tree, "build", target.preset)
    runner = builds.Build(built).cache.get("ELAPSED_RUNNER", "")
    runner = runner.split(";") if runner else []

    def check(name, *arguments):
        run = subprocess.run([os.path.join(CHECKS, name)] + list(arguments),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, check=False)
        said.append(run.stdout.rstrip("\n"))
        if run.returncode != 0:
            raise RuntimeError("tests/checks/%s failed" % name)

    try:
        archive = target.archive(version)
        top = target.folder(version)
        check("package", os.path.join(dist, archive),
              os.path.join(unpacked, archive), top)
        folder = os.path.join(unpacked, archive, top)
        check("readme", os.path.join(folder, "README.md"),
              *sorted(os.listdir(folder)))
        program = os.path.join(folder, target.program)
        check("program", *(["--also", " ".join(target.also)] if target.also
                           else []), program, target.machine, version,
              *runner)
        check("stripped-build", program, os.path.join(built, target.program),
              epoch)
        programs = []
        for package in target.debs(version) + target.rpms(version):
            there = os.path.join(unpacked, package)
            check("package", os.path.join(dist, package), there)
            programs.append(os.path.join(there, "usr", "bin", "elapsed"))
            check("musl", os.path.join(dist, package),
                  os.path.join(dist, "build-info.txt"))
            if package.endswith(".deb"):
                check("lint", os.path.join(dist, package), there,
                      os.path.join(tree, "packaging", "debian",
                                   "lintian-overrides"))
            else:
                check("readme", os.path.join(there, "usr", "share", "doc",
                                             "elapsed", "README.md"))
                check("lint", os.path.join(dist, package))
        if programs:
            check("ties", program, *programs)
        if target.system == "linux":
            check("tarball-block", os.path.join(tree, "README.md"),
                  os.path.join(dist, archive), target.cpu, *runner)
        for page in target.pages(version):
            said.append(check_page(os.path.join(dist, page), program))
        return said, True
    except RuntimeError as error:
        return said + [str(error)], False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1].strip())
    dist, tree = (os.path.abspath(path) for path in sys.argv[1:])
    os.environ["LC_ALL"] = "C"
    with tempfile.TemporaryDirectory() as scratch:
        targets = table.read()
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            results = list(pool.map(
                lambda target: check_target(target, dist, tree, scratch),
                targets))
        failed = []
        for target, (said, passed) in zip(targets, results):
            print("\n".join(line for line in said if line), flush=True)
            if not passed:
                failed.append(target.preset)
        if failed:
            sys.exit("%s: the checks of these targets failed: %s"
                     % (dist, " ".join(failed)))
        version = info(dist, "version")
        subprocess.run([os.path.join(CHECKS, "package"),
                        os.path.join(dist, "elapsed-%s.tgz" % version),
                        os.path.join(scratch, "npm"), "package"], check=True)
    print("%s: every archive and package holds what we mean it to" % dist)


if __name__ == "__main__":
    main()
