#!/usr/bin/env bash
# Ends the GUI tests' X server (CTest fixture "sorvane_display").
# Usage: stop-xvfb.sh STATE_FOLDER
state="$1"
if [ -s "$state/pid" ]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
fi
rm -f "$state/display" "$state/display.tmp" "$state/pid"
exit 0
