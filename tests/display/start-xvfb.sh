#!/usr/bin/env bash
# Starts the X server that the GUI tests of one CTest run share (CTest fixture
# "sorvane_display"): Xvfb picks a free display number itself (-displayfd), so runs in
# other build folders, the application tests' own servers and the user's desktop are
# never touched. Writes the display to STATE/display and the server's pid to STATE/pid.
# Usage: start-xvfb.sh STATE_FOLDER
set -euo pipefail
state="$1"
mkdir -p "$state"
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

# A server left over from an interrupted run goes first.
if [ -s "$state/pid" ]; then kill "$(cat "$state/pid")" 2>/dev/null || true; fi
rm -f "$state/display" "$state/pid"

# Its own session, so it outlives this script; ended by stop-xvfb.sh, or after two
# hours at the latest when a run is interrupted before its clean-up.
setsid timeout 7200 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$state/display.tmp" >"$state/xvfb.log" 2>&1 </dev/null &
echo $! >"$state/pid"

for _ in $(seq 100); do
    if [ -s "$state/display.tmp" ]; then
        echo ":$(head -n1 "$state/display.tmp")" >"$state/display"
        echo "GUI tests use display $(cat "$state/display")"
        exit 0
    fi
    sleep 0.1
done
echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1
