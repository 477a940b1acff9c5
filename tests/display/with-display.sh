#!/usr/bin/env bash
# Runs a test program on an X server of its own, which ends with it. Nothing on the
# server is shared with another test: a window another process maps, the keyboard focus
# it takes and the pointer xdotool moves would otherwise reach this program's windows in
# the middle of its own clicks (JUCE reads the pointer's real place when a button gains
# or loses the focus). Xvfb picks a free display number itself (-displayfd), so the
# user's desktop, the application tests' servers and other runs are never touched.
# Usage: with-display.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

folder="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-display.XXXXXX")"
server=
end_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap end_server EXIT

# Without GLX, which nothing here draws with: it halves the server's start.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -extension GLX \
    3>"$folder/display" >"$folder/xvfb.log" 2>&1 </dev/null &
server=$!

# The server writes its display number once it takes connections.
for _ in $(seq 1000); do
    [ -s "$folder/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
done
if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not start"; cat "$folder/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$folder/display")"

status=0
"$@" || status=$?
exit "$status"
