#!/usr/bin/env bash
# Checks what a release that we made here holds, where it is made: a user's
# download inherits all of it through scripts/check-release, which proves
# that the download is these bytes.
#
#   tests/release_properties.sh DIST TREE
#
# TREE is the source the release was made from, with its builds in
# TREE/build/PRESET (scripts/release --keep TREE). For each row of
# packaging/targets.txt:
# - package: each archive and package holds only root's folders and files,
#   inside its folder, and nothing that runs at install;
# - readme: every README a package carries reads right on its own;
# - program: its program is built for its machine, static, stripped and
#   hardened, with its RELRO in force, says its version and passes the whole
#   end-to-end table under the row's runner; ties: each package holds that
#   program; stripped-build: it is its build's program stripped, whose
#   canaries scripts/ship hardening sees there;
# - musl and lint: each package names the musl that build-info.txt lists,
#   and passes lintian or rpmlint with our exceptions alone;
# - tarball-block: the README's tarball commands install it;
# and the npm package holds only what is safe, with no install script.
set -euo pipefail
export LC_ALL=C
if (($# != 2)); then
  sed -n '6s/^# *//p' "$0" >&2
  exit 2
fi
dist=$(cd "$1" && pwd)
tree=$(cd "$2" && pwd)
checks=$(cd "$(dirname "$0")/checks" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n 's/^version //p' "$dist/build-info.txt")
epoch=$(sed -n 's/^source-date-epoch //p' "$dist/build-info.txt")
overrides=$tree/packaging/debian/lintian-overrides
presets=$("$tree/scripts/ship" targets)
mapfile -t rows <<<"$presets"

# check_target PRESET: every file of the table's row of PRESET.
check_target() {
  local preset cpu system machine debian rpm runner also node archive packages
  local row field value
  row=$("$tree/scripts/ship" targets "$1" "$version")
  while IFS='=' read -r field value; do
    printf -v "$field" %s "$value"
  done <<<"$row"
  local unpacked=$scratch/$preset top=${archive%.tar.gz}
  top=${top%.zip}
  mkdir -p "$unpacked"
  "$checks/package" "$dist/$archive" "$unpacked/$archive" "$top"
  local folder=$unpacked/$archive/$top papers=()
  mapfile -t papers < <(cd "$folder" && ls)
  "$checks/readme" "$folder/README.md" "${papers[@]}"
  local program=$folder/elapsed
  case $system in
    windows) program=$folder/elapsed.exe ;;
    wasi) program=$folder/elapsed.wasm ;;
  esac

  local run=() package programs=()
  read -r -a run <<<"$runner"
  "$checks/program" ${also:+--also "$also"} "$program" "$machine" \
    "$version" "${run[@]}"
  "$checks/stripped-build" "$program" "$tree/build/$preset/${program##*/}" \
    "$epoch"
  for package in $packages; do
    "$checks/package" "$dist/$package" "$unpacked/$package"
    programs+=("$unpacked/$package/usr/bin/elapsed")
    "$checks/musl" "$dist/$package" "$dist/build-info.txt"
    if [[ $package == *.deb ]]; then
      "$checks/lint" "$dist/$package" "$unpacked/$package" "$overrides"
    else
      "$checks/readme" "$unpacked/$package/usr/share/doc/elapsed/README.md"
      "$checks/lint" "$dist/$package"
    fi
  done
  if ((${#programs[@]})); then
    "$checks/ties" "$program" "${programs[@]}"
  fi
  if [[ $system == linux ]]; then
    "$checks/tarball-block" "$tree/README.md" "$dist/$archive" "$cpu" \
      "${run[@]}"
  fi
}

# The targets are checked side by side, as many at once as there are cores,
# each in folders of its own; its lines are shown whole, in the table's
# order, once it is done.
cores=$(nproc)
running=0
pids=()
for i in "${!rows[@]}"; do
  if ((running == cores)); then
    wait -n || true
    running=$((running - 1))
  fi
  (check_target "${rows[$i]}") >"$scratch/target-$i.log" 2>&1 &
  pids+=($!)
  running=$((running + 1))
done
failed=""
for i in "${!rows[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed+=" ${rows[$i]}"
  fi
  cat "$scratch/target-$i.log"
done
if [[ -n $failed ]]; then
  echo "$dist: the checks of these targets failed:$failed" >&2
  exit 1
fi
"$checks/package" "$dist/elapsed-$version.tgz" "$scratch/npm" package
echo "$dist: every archive and package holds what we mean it to"
