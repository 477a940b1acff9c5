#!/usr/bin/env bash
# Runs a command against a private X server: Xvfb picks a free display number
# (-displayfd) and is stopped when the command ends. Used for the widget tests.
set -euo pipefail

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-xvfb.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 400); do
    if [ -s "$work/display" ]; then
        export DISPLAY=":$(head -n1 "$work/display")"
        "$@"
        exit $?
    fi
    sleep 0.05
done

echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
