#!/usr/bin/env bash
# Prints the first block of shell commands (```sh) that follows the first
# line of FILE that begins with MARKER, or the first block of FILE with no
# MARKER, so that a test can run it as a reader pastes it; fails where there
# is none:
#
#   tests/doc_block.sh FILE [MARKER]
set -euo pipefail
if (($# < 1 || $# > 2)); then
  sed -n '7s/^# *//p' "$0" >&2
  exit 2
fi
block=$(awk -v marker="${2:-}" '
  !found && index($0, marker) == 1 { found = 1 }
  found && !inside && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$1")
if [[ -z $block ]]; then
  echo "$1 has no block of commands${2:+ after \"$2\"}" >&2
  exit 1
fi
printf '%s\n' "$block"
