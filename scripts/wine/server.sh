#!/bin/sh
# Starts or stops the Wine server that the Windows tests share:
#   scripts/wine/server.sh start|stop WINE WINESERVER
# Every stream goes to /dev/null: Wine's background processes keep the pipes
# they inherit open, and CTest would wait for them to close.
set -eu
wine=$2
wineserver=$3
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # Creates the prefix on the first run, which takes a few seconds.
    "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
