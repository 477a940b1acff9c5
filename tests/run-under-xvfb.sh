#!/usr/bin/env bash
# Runs a command against a private X server: Xvfb picks a free display number
# (-displayfd) and is stopped when the command ends. Used for the widget tests.
set -euo pipefail

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-xvfb.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
        export DISPLAY=":$(head -n1 "$work/display")"
        # A server without a window manager lacks atoms that JUCE only looks up (window
        # type and state, WM_STATE): one property listing them on the root creates them,
        # so pop-up windows such as drag images set valid properties.
        xprop -root -f SORVANE_TEST_ATOMS 32a -set SORVANE_TEST_ATOMS \
            "WM_STATE,WM_CHANGE_STATE,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_WINDOW_TYPE,_NET_WM_WINDOW_TYPE_NORMAL,_NET_WM_WINDOW_TYPE_COMBO"
        "$@"
        exit $?
    fi
    sleep 0.05
done

echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
