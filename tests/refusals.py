#!/usr/bin/python3
"""Checks that where no build root can be made or entered, the proof, the
release, the tests and --remove end with one line that names the cause
found and the step that lets them run, exit 3, and no traceback: in a plain
chroot, as root and as USER; as a user without subordinate ids; and as
USER on a host without newuidmap. Run as root, with USER's own root kept:

    tests/refusals.py DIST USER CHECKOUT

DIST is a release, and CHECKOUT a clone, that USER can read.
"""

import os
import pwd
import subprocess
import sys
import tempfile

NO_ROOT = 3
# A user that useradd gives no subordinate ids.
WITHOUT_IDS = "elapsed-no-ids"
# The host's folders a plain chroot of it is given, bound in; the others
# it lacks, /run and /sys among them.
BOUND = ("usr", "etc", "var", "proc", "dev", "home", "root", "tmp")
# A refusal comes at once; a case that runs this long is a fault.
SECONDS = 300


def run(command, **options):
    """COMMAND's exit status and what it said, or 124 where it ran on."""
    try:
        return subprocess.run(command, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True,
                              timeout=SECONDS, **options)
    except subprocess.TimeoutExpired as late:
        return subprocess.CompletedProcess(command, 124, (
            late.stdout or b"").decode(errors="replace") +
            "\n(still running after %d s)" % SECONDS)


def as_user(name):
    """What makes a child process run as the user NAME."""
    account = pwd.getpwnam(name)

    def enter():
        os.initgroups(name, account.pw_gid)
        os.setgid(account.pw_gid)
        os.setuid(account.pw_uid)
    return enter, dict(os.environ, HOME=account.pw_dir, USER=name,
                       LOGNAME=name), account.pw_dir


def in_plain_chroot(folder, command, places, user=None):
    """COMMAND in a plain chroot at FOLDER, a folder and no mount point,
    which holds this host's BOUND folders and the folders PLACES at their
    own paths, as USER where named."""
    for name in os.listdir("/"):
        path = os.path.join("/", name)
        if os.path.islink(path):
            os.symlink(os.readlink(path), os.path.join(folder, name))
        elif name in BOUND:
            os.mkdir(os.path.join(folder, name))
    script = "".join('mount --rbind /%s "$1/%s"\n' % (name, name)
                     for name in BOUND)
    for place in places:
        os.makedirs(folder + place, exist_ok=True)
        script += 'mount --rbind "%s" "$1%s"\n' % (place, place)
    script += 'shift\nexec chroot "$@"\n'
    account = pwd.getpwnam(user) if user else None
    as_user = ["--userspec=%d:%d" % (account.pw_uid, account.pw_gid)] \
        if account else []
    environment = dict(os.environ, HOME=account.pw_dir, USER=user,
                       LOGNAME=user) if account else dict(os.environ)
    return run(["unshare", "--mount", "--propagation", "private", "sh",
                "-ec", script, "-", folder] + as_user + [folder] + command,
               env=environment, cwd="/")


def expect(faults, case, run, *said):
    missing = [line for line in said if line not in run.stdout]
    if run.returncode != NO_ROOT or missing or "Traceback" in run.stdout:
        faults.append("%s: exited %d, not %d, with a traceback, or without "
                      "%s:\n%s" % (case, run.returncode, NO_ROOT, missing,
                                   run.stdout[-2000:]))
    else:
        print("%s: exited %d and said: %s" % (case, run.returncode,
                                              "; ".join(said)))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.split("\n\n")[1])
    dist, user, checkout = sys.argv[1:]
    check = os.path.join(checkout, "scripts", "check-release")
    faults = []
    places = [os.path.realpath(place) for place in (checkout, dist)]
    chroot = ("this is a plain chroot", "Run this on the host, or in a "
              "container that enters this system with pivot_root")
    for case, command, who in (
            ("chroot_check_as_root", [check, dist], None),
            ("chroot_release_as_root", [os.path.join(
                checkout, "scripts", "release"), "--out",
                os.path.join(tempfile.gettempdir(), "never")], None),
            ("chroot_tests_as_root", [os.path.join(
                checkout, "scripts", "test-all")], None),
            ("chroot_check_as_user", [check, dist], user)):
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            expect(faults, case, in_plain_chroot(folder, command, places,
                                                 who), *chroot)
    home = pwd.getpwnam(user).pw_dir
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        expect(faults, "chroot_remove_as_user", in_plain_chroot(
            folder, [os.path.join(checkout, "scripts", "build-root"),
                     "--remove"], places, user), "this is a plain chroot",
            "As root, this removes them:\n  rm -rf -- %s/.cache/elapsed/roots"
            % home)
    enter, environment, home = as_user(user)
    expect(faults, "no_newuidmap_as_user", run(
        ["bwrap", "--dev-bind", "/", "/", "--ro-bind", "/dev/null",
         "/usr/bin/newuidmap", "--", check, dist], preexec_fn=enter,
        env=environment, cwd=home), "newuidmap is missing",
        "Debian's uidmap installs it")
    try:
        pwd.getpwnam(WITHOUT_IDS)
    except KeyError:
        subprocess.run(["useradd", "--create-home", "-K", "SUB_UID_COUNT=0",
                        "-K", "SUB_GID_COUNT=0", WITHOUT_IDS], check=True)
    # From a copy without git, where nothing vouches for the release's
    # source: the proof then reads its source archive in a root first.
    enter, environment, home = as_user(WITHOUT_IDS)
    with tempfile.TemporaryDirectory() as copy:
        os.chmod(copy, 0o755)
        subprocess.run("git -C '%s' archive HEAD | tar -x -C '%s'" % (
            checkout, copy), shell=True, check=True)
        unvouched = run([os.path.join(copy, "scripts", "check-release"),
                         dist], preexec_fn=enter, env=environment, cwd=home)
    expect(faults, "no_subordinate_ids_unvouched", unvouched,
        "%s has no range of 65536 subordinate ids" % WITHOUT_IDS,
        "usermod --add-subuids")
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
