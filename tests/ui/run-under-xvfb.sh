#!/usr/bin/env bash
# Runs a test program under a private X server: Xvfb picks a free display number
# (-displayfd), so runs never share a display and never use the desktop's.
# Listing the tests needs no display.
set -euo pipefail

for arg in "$@"; do
    if [ "$arg" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed (scripts/setup installs it)"; exit 1; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-ui-test.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT

for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }

export DISPLAY=":$(head -n1 "$dir/display")"

"$@"
