#!/usr/bin/env bash
# Installs the npm package of the release in DIST as a user would, with
# npm install --global into a fresh prefix, and runs the whole end-to-end
# table through the installed elapsed: on the native path, and on the WASM
# path that a Mac takes, forced with ELAPSED_WASM=1. Node decodes its
# command line as UTF-8, so the cases with an argument that is not UTF-8 are
# left out of the table, and shown here as the README documents them. Then
# it ends the program by signals, in a copy of the package:
#
#   tests/npm_install.sh DIST
set -euo pipefail
if (($# != 1)); then
  sed -n 's|^#   \(tests/npm_install.sh .*\)|\1|p' "$0" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^version //p' "$dist/build-info.txt")
package=elapsed-$version.tgz
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
npm install --global --prefix "$prefix" --offline --no-audit --no-fund \
  "$dist/$package"
installed=$prefix/bin/elapsed

for path in native wasm; do
  runner=()
  if [[ $path == wasm ]]; then
    runner=(env ELAPSED_WASM=1)
  fi
  "$source_dir/tests/e2e.py" --node "${runner[@]}" "$installed"
  # A byte that is not UTF-8 reaches the program as U+FFFD: three bytes,
  # which move the first colon past the shape's place.
  line=$(env "${runner[@]:1}" "$installed" $'1\xff:00:00.000' \
    2:00:00.000) || true
  if [[ $line != "Error: malformed start time string." ]]; then
    echo "$installed on the $path path printed [$line] for 1\\xff:00:00.000" >&2
    exit 1
  fi
  echo "$installed, $path path: the table passes, and 1\\xff reads as U+FFFD"
done

# Asked for its pending deprecations, in any spelling Node takes, Node would
# warn of the launcher's fast spawn on standard error; the launcher takes
# child_process then, and nothing is written there.
for asked in NODE_PENDING_DEPRECATION=1 NODE_OPTIONS=--pending-deprecation \
    NODE_OPTIONS=--pending_deprecation; do
  said=$(env "$asked" "$installed" 23:59:59.999 00:00:00.001 2>&1)
  if [[ $said != "Duration: 00:00:00.002" ]]; then
    echo "$installed, with $asked, said [$said]" >&2
    exit 1
  fi
done
echo "$installed writes nothing on standard error when Node is asked for its pending deprecations"

# What the README tells npm users: the version, and the manual.
listed=$(npm ls --global --prefix "$prefix" elapsed)
if [[ $listed != *"elapsed@$version"* ]] ||
    ! grep -q "^\.TH ELAPSED 1 .* \"elapsed $version\"" \
      "$prefix/share/man/man1/elapsed.1"; then
  echo "npm ls and the manual of the installed package do not say $version:" \
    "[$listed]" >&2
  exit 1
fi
echo "npm ls names elapsed@$version, and its manual is installed"

# A program ended by a signal ends the launcher as a shell sees it, and is
# not run again through the WASM, though Node ignores SIGPIPE and would open
# its inspector on SIGUSR1. A copy of the installed package, whose program
# for this system kills itself, shows it.
copy=$prefix/killed
cp -R "$prefix/lib/node_modules/elapsed" "$copy"
ours=$(cd "$copy" && node -p \
  'require("./lib/programs.json")[process.platform + "-" + process.arch]')
for signal in TERM:143 PIPE:141 USR1:138; do
  printf '#!/bin/sh\nkill -%s $$\n' "${signal%:*}" >"$copy/$ours"
  status=0
  said=$("$copy/bin/elapsed.js" 12:00:00.000 13:00:00.000 2>&1) || status=$?
  if [[ $status != "${signal#*:}" || -n $said ]]; then
    echo "the launcher, its program ended by SIG${signal%:*}, exited" \
      "$status and said [$said]" >&2
    exit 1
  fi
done
echo "the launcher ends as its program does when a signal ends it"
