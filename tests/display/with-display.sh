#!/usr/bin/env bash
# Runs a test program on the run's own X server (CTest fixture "sorvane_display").
# Without that server the program gets a display that does not exist, never the
# default ":0" that JUCE would fall back to, which may be the user's desktop or
# another run's server.
# Usage: with-display.sh STATE_FOLDER PROGRAM [ARGUMENTS...]
state="$1"
shift
if [ -s "$state/display" ]; then
    export DISPLAY="$(cat "$state/display")"
else
    export DISPLAY="no-test-display:0"
fi
exec "$@"
