#!/usr/bin/python3
"""Every test suite, run by scripts/test-all once the host has what it
needs: in the build root (scripts/build-root), every workflow a Linux host
is offered but those of the programs we ship, and the builds no preset
makes; the release, made once from a fresh clone, keeping its builds,
proven by making it again as another user, checked against the faulty
releases, and checked where it was made; and, on this host, the README's
first command, as written, with the mitigations of the program it builds.

    tests/all.py               on the host, from scripts/test-all
    tests/all.py --in-root     the builds that no release makes, in the root
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The package is read from the source tree, which gets no bytecode of it.
sys.dont_write_bytecode = True
sys.path.insert(0, TREE)
from ship import table  # noqa: E402

BUILD_ROOT = os.path.join(TREE, "scripts", "build-root")
# build-root's exit status where no root can be made or entered here.
NO_ROOT = 3
# The user who proves the release as a user checks a download, made here
# with subordinate ids of its own, as useradd gives them.
CHECKER = "elapsed-checker"
# What the README's first command must say, and the lines that show it.
FIRST_SAID = ("-- elapsed is linked statically (-static-pie).",
              "Duration: 00:00:00.002")
# Where login says what PATH a user gets (ENV_PATH): on Debian 12, none of
# the folders of tools for root, /usr/sbin and /sbin.
LOGIN_DEFS = "/etc/login.defs"
# The README's two set-up commands stand within its first lines.
SET_UP_WITHIN = 150
# g++ as on a system without the static C and C++ libraries, as Fedora has
# none until glibc-static is installed.
NO_STATIC_CXX = """#!/bin/sh
for argument; do
  case $argument in
    -static | -static-pie)
      echo "c++: $argument: no static libraries here" >&2
      exit 1
      ;;
  esac
done
exec g++ "$@"
"""


def run(*command, **options):
    return subprocess.run(command, check=True, **options)


def said(*command, **options):
    return run(*command, stdout=subprocess.PIPE, text=True, **options).stdout


def shipped():
    """The presets of the programs we ship."""
    return [target.preset for target in table.read()]


def in_root_tests(scratch):
    """The builds that no release makes, in the root."""
    offered = [line.split('"')[1] for line in
               said("cmake", "--list-presets=configure").splitlines()
               if line.startswith('  "')]
    ships = shipped()
    for preset in offered:
        if preset not in ships:
            run("cmake", "--workflow", "--preset", preset)
    # A machine without GoogleTest still builds the command and runs every
    # test that does not need it, natively and in a cross build.
    run("cmake", "-S", ".", "-B", "build/no-gtest",
        "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DELAPSED_WERROR=ON")
    run("cmake", "--build", "build/no-gtest")
    run("ctest", "--test-dir", "build/no-gtest", "--output-on-failure")
    configured = said("cmake", "--preset", "arm64", "-B",
                      "build/arm64-no-gtest", "-DELAPSED_GTEST_SOURCE_DIR=" +
                      os.path.join(scratch, "no-googletest"))
    if "Unit tests are off" not in configured:
        sys.exit("the arm64 build without GoogleTest did not say so")
    run("cmake", "--build", "build/arm64-no-gtest")
    run("ctest", "--test-dir", "build/arm64-no-gtest", "--output-on-failure")
    check_without_static_libraries(os.path.join(scratch, "no-static"))


def check_without_static_libraries(folder):
    """On a system that has no static C and C++ libraries, the plain build
    links elapsed dynamically, says so, passes its tests and carries the
    mitigations, though it is not self-contained; asking for a static link
    there is an error."""
    os.makedirs(folder)
    wrapper = os.path.join(folder, "c++")
    with open(wrapper, "w") as script:
        script.write(NO_STATIC_CXX)
    os.chmod(wrapper, 0o755)
    environment = dict(os.environ, CXX=wrapper)
    build = os.path.join(folder, "build")
    configured = said("cmake", "-S", ".", "-B", build, "-DELAPSED_WERROR=ON",
                      env=environment)
    line = ("-- elapsed is linked dynamically: a static link fails here "
            "(ELAPSED_STATIC=AUTO).")
    if line not in configured.splitlines():
        sys.exit("the build without static libraries did not say: " + line)
    run("cmake", "--build", build)
    run("ctest", "--test-dir", build, "--output-on-failure")
    run(os.path.join(build, "elapsed"), "23:59:59.999", "00:00:00.001")
    ship = os.path.join(TREE, "scripts", "ship")
    run(ship, "hardening", os.path.join(build, "elapsed"))
    if subprocess.run([ship, "hardening", "--static",
                       os.path.join(build, "elapsed")],
                      stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode == 0:
        sys.exit("scripts/ship hardening --static passed a dynamically "
                 "linked program")
    if subprocess.run(["cmake", "-S", ".", "-B", os.path.join(folder, "on"),
                       "-DELAPSED_STATIC=ON"], env=environment,
                      stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode == 0:
        sys.exit("ELAPSED_STATIC=ON configured without static libraries")


def copy_of_checkout(folder):
    """This checkout as it stands, committed or not, into FOLDER/src."""
    listed = said("git", "ls-files", "-z", "--cached", "--others",
                  "--exclude-standard")
    source = os.path.join(folder, "src")
    os.makedirs(source)
    for name in listed.split("\0"):
        if name and os.path.lexists(name):
            os.makedirs(os.path.join(source, os.path.dirname(name)),
                        exist_ok=True)
            shutil.copy2(name, os.path.join(source, name),
                         follow_symlinks=False)


def user_path():
    """The PATH that login gives a user here."""
    with open(LOGIN_DEFS, encoding="utf-8") as text:
        found = re.findall(r"(?m)^ENV_PATH\s+PATH=(\S+)$", text.read())
    if not found:
        sys.exit("%s sets no ENV_PATH for a user's PATH" % LOGIN_DEFS)
    return found[0]


def as_user(command, home_folder_env):
    """COMMAND as a user who is not root, when this runs as root, so that
    what a user runs is seen to need no root: CHECKER, with its own home,
    where its build root is kept. What it reads is root's, readable by all:
    the checkout may stand where only root can enter."""
    if os.geteuid() != 0:
        return run(*command, env=dict(os.environ, **home_folder_env))
    try:
        user = pwd.getpwnam(CHECKER)
    except KeyError:
        run("useradd", "--create-home", CHECKER)
        user = pwd.getpwnam(CHECKER)
    environment = dict(os.environ, HOME=user.pw_dir, PATH=user_path(),
                       **home_folder_env)
    return subprocess.run(
        command, check=True, cwd=user.pw_dir, env=environment,
        preexec_fn=lambda: (os.initgroups(CHECKER, user.pw_gid),
                            os.setgid(user.pw_gid), os.setuid(user.pw_uid)))


def host_tests(scratch):
    os.chmod(scratch, 0o755)
    # Where no build root can be made or entered here, scripts/build-root's
    # one line, which names the cause and the step that lets it be, and 3.
    if subprocess.run([BUILD_ROOT, "--", "true"]).returncode == NO_ROOT:
        sys.exit(NO_ROOT)
    # The builds no release makes, in the root, in a copy of this checkout.
    here = os.path.join(scratch, "here")
    copy_of_checkout(here)
    run(BUILD_ROOT, "--work", here, "--", "bash", "-c",
        'cd src && exec "$@"', "-", "tests/all.py", "--in-root")

    # The release, made once from a fresh clone under umask 077, keeping
    # its builds; then a copy of it that every user may read.
    clone = os.path.join(scratch, "clone")
    os.umask(0o077)
    run("git", "clone", "--quiet", ".", clone)
    run("scripts/release", "--keep", os.path.join(scratch, "made"), cwd=clone,
        env=dict(os.environ, TZ="UTC0", LC_ALL="C"))
    os.umask(0o022)
    dist = os.path.join(scratch, "dist")
    os.mkdir(dist)
    for name in os.listdir(os.path.join(clone, "dist")):
        shutil.copyfile(os.path.join(clone, "dist", name),
                        os.path.join(dist, name))

    # The README's first command, as written, and the default build it
    # makes, which carries the mitigations as every workflow's build does in
    # its own tests: glibc's start-up makes its RELRO read-only, and the
    # program does not do it a second time.
    first = said(os.path.join(TREE, "tests", "doc-block"), "README.md",
                 "## Building from source and testing").splitlines()[0]
    with open(os.path.join(TREE, "README.md"), encoding="utf-8") as text:
        readme = text.read().split("\n")
    if readme.index("scripts/test-all") >= SET_UP_WITHIN:
        sys.exit("the README's set-up commands are not within its first %d "
                 "lines, where a reader finds them" % SET_UP_WITHIN)
    lines = said("bash", "-e", "-c", first).splitlines()
    for line in FIRST_SAID:
        if line not in lines:
            sys.exit("the README's first command did not say: " + line)
    ship = os.path.join(TREE, "scripts", "ship")
    run(ship, "hardening", "--static", "build/elapsed")
    run(ship, "relro-in-force", "build/elapsed")

    # The release proven as a user checks a download: by a user who does
    # not own the clone, which makes it again in another path, time zone
    # and umask (022, where the release had 077), with nothing left in its
    # TMPDIR.
    checker = os.path.join(scratch, "checker")
    run("git", "clone", "--quiet", ".", checker)
    user_tmp = os.path.join(scratch, "user", "tmp")
    os.makedirs(user_tmp)
    if os.geteuid() == 0:
        as_user(["true"], {})
        user = pwd.getpwnam(CHECKER)
        for folder in (os.path.dirname(user_tmp), user_tmp):
            os.chown(folder, user.pw_uid, user.pw_gid)
    checked = os.path.join(scratch, "user", "checked")
    as_user(["bash", "-c", 'umask 022 && exec "$@"', "-",
             os.path.join(checker, "scripts", "check-release"), "--keep",
             checked, dist],
            {"TMPDIR": user_tmp, "TZ": "KIR-14"})
    if os.listdir(user_tmp):
        sys.exit("check-release left files in its TMPDIR: %s"
                 % os.listdir(user_tmp))

    # Each faulty release fails it, and a hostile source reaches nothing of
    # this host, as root and as the user; where no root can be had, the
    # cause is named; what the release holds is checked where it was made;
    # and the npm package, installed with npm as a user installs it, runs
    # the table through it on both of its paths, with the build root's Node
    # and with Debian 12's, Node 18, the oldest it promises.
    run(os.path.join(TREE, "tests", "release_faults.py"), dist, checked,
        *([CHECKER, checker] if os.geteuid() == 0 else []))
    if os.geteuid() == 0:
        run(os.path.join(TREE, "tests", "refusals.py"), dist, CHECKER,
            checker)
    made = os.path.join(scratch, "made")

    def in_made(command, root_options=()):
        shutil.rmtree(os.path.join(made, "dist"), ignore_errors=True)
        shutil.copytree(dist, os.path.join(made, "dist"))
        run(BUILD_ROOT, *root_options, "--work", made, "--", *command)
    in_made(["src/tests/release_properties.py", "dist", "src"])
    in_made(["src/tests/npm_install.sh", "dist"])
    in_made(["src/tests/page_test.py", "dist"])
    in_made(["bash", "-c", '[[ $(node --version) == v18.* ]] || { echo "Node 18 '
             'is not the Node of this root: $(node --version)" >&2; exit 1; }\n'
             'exec src/tests/npm_install.sh dist'], ["--list", "node18"])


def main():
    os.chdir(TREE)
    # Builds and tests use every core, unless the caller says otherwise.
    for name in ("CMAKE_BUILD_PARALLEL_LEVEL", "CTEST_PARALLEL_LEVEL"):
        os.environ.setdefault(name, str(os.cpu_count()))
    scratch = tempfile.mkdtemp()
    try:
        if sys.argv[1:] == ["--in-root"]:
            in_root_tests(scratch)
        elif not sys.argv[1:]:
            host_tests(scratch)
        else:
            sys.exit(__doc__.split("\n\n")[1].strip())
    except subprocess.CalledProcessError as failed:
        sys.exit("tests/all.py: %s exited %s" % (
            " ".join(str(word) for word in failed.cmd)[:300],
            failed.returncode))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
