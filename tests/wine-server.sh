#!/bin/sh
# Starts (start) or stops (stop) the Wine server that the Windows tests share.
# Every stream goes to /dev/null: Wine's background processes keep the pipes
# they inherit open, and CTest would wait for them to close.
set -eu
wine_dir=/usr/lib/wine
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    "$wine_dir/wineserver64" -p </dev/null >/dev/null 2>&1
    # Creates the prefix on the first run, which takes a few seconds.
    "$wine_dir/wine64" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wine_dir/wineserver64" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
