#!/usr/bin/env bash
# The JACK servers of the longest periods, 8192 frames at 22050 Hz and at 8000 Hz (a second
# each): the program opens on them and keeps playing, its limits those of the period.
# Usage: jack-long-periods-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

own_jack_server

start_xvfb
mkdir -p "$(dirname "$SETTINGS")"
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"

for rate in 22050 8000; do
    stop_jackd
    start_jackd "$rate" 8192
    start_app
    if within 30 connected_as "SORVANE 2"; then pass "open at $rate Hz / 8192"; else fail_on_server "did not open at $rate Hz / 8192"; fi
    # Watched for several periods: the notice would show the moment the device was given up.
    dropped=0
    for _ in $(seq 8); do
        notice_is gone || dropped=1
        sleep 0.2
    done
    if [ "$dropped" -eq 0 ] && connected_as "SORVANE 2"; then pass "kept playing at $rate Hz / 8192"; else fail_on_server "dropped at $rate Hz / 8192"; fi
    expect_clean_exit 30 "at $rate Hz / 8192"
done

finish
