#!/usr/bin/env bash
# Runs a test program on a virtual display of the given size, under a window
# manager when one is installed (title bars and frames as users see them).
#   run_on_display.sh WIDTHxHEIGHT PROGRAM [ARGS...]
set -u
screen=$1
shift
exec xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        wm=$!
        sleep 1
    fi
    "$@"
    status=$?
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit $status
' run "$@"
