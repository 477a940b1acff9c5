#!/usr/bin/env bash
# The JACK server's buffer size raised and lowered under the playing program, with DRY and
# WET typed to -oo: whatever comes in, nothing may come out. The server starts at 48000 Hz /
# 256 frames, then goes to 1024, 4096 and 512 frames, each longer than the block the program
# prepared for at first (the program prepares again once it sees the new period, and gets
# the longer blocks until then), while a probe plays loud noise into the program's inputs
# and checks that every sample of its outputs is exactly 0. The program stays connected and
# ends cleanly.
# Usage: jack-buffer-size-test.sh SORVANE2 SETTINGS_TOOL JACK_PROBE
APP="$1"
TOOL="$2"
PROBE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool
need jack_bufsize
own_jack_server
PROBE_PID=""

cleanup_extra() {
    if [ -n "$PROBE_PID" ]; then
        kill "$PROBE_PID" 2>/dev/null || true
        wait "$PROBE_PID" 2>/dev/null || true
    fi
}

PROBE_LOG="$WORK/probe.log"
probe_said() { grep -qxF "$1" "$PROBE_LOG"; }
probe_ended() { ! kill -0 "$PROBE_PID" 2>/dev/null; }

# The server's buffer size as it reports it.
server_buffer_size() { timeout "$JACK_LIST_SECONDS" jack_bufsize 2>/dev/null || true; }

# True when the program's client is on the server with the probe on its inputs (in place
# of the system's capture) and its outputs going to the probe and to the system's playback.
playing_to_probe() {
    has_connections "sorvane-probe:out_@ > SORVANE 2:in_@" "SORVANE 2:out_@ > sorvane-probe:in_@" \
                    "SORVANE 2:out_@ > system:playback_@"
}

start_xvfb
mkdir -p "$(dirname "$SETTINGS")"
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"
start_jackd 48000 256
start_app
if within 30 connected_as "SORVANE 2"; then pass "open at 48000 Hz / 256"; else fail_on_server "did not open at 48000 Hz / 256"; fi

locate_editor "$EDITOR_HEIGHT"
# shellcheck disable=SC2086
{
    type_value $DRY_LEVEL "-oo"
    type_value $WET_LEVEL "-oo"
}

"$PROBE" --silent >"$PROBE_LOG" 2>&1 &
PROBE_PID=$!
if within 30 probe_said "playing"; then
    pass "the probe plays noise into the program, and nothing comes out"
else
    fail_on_server "the probe did not begin its check"
    cat "$PROBE_LOG"
fi
if within 10 playing_to_probe; then
    pass "the probe feeds the program's inputs and hears its outputs"
else
    fail_on_server "the probe and the program are not connected"
fi

for size in 1024 4096 512; do
    timeout 10 jack_bufsize "$size" >>"$WORK/bufsize.log" 2>&1 || fail "jack_bufsize $size failed: $(tail -n 2 "$WORK/bufsize.log")"
    # A second played in periods of the new size, and the program still connected.
    if ! within 20 probe_said "steady at $size"; then
        fail_on_server "the probe did not play a second at $size frames (the server says $(server_buffer_size))"
    elif within 10 playing_to_probe; then
        pass "still connected at $size frames"
    else
        fail_on_server "not connected at $size frames"
    fi
done

kill -TERM "$PROBE_PID"
probe_status=0
if within 20 probe_ended; then
    wait "$PROBE_PID" || probe_status=$?
    PROBE_PID=""
    sed 's/^/    probe: /' "$PROBE_LOG" | grep -v ": period \|: steady at " || true
    expect_eq "$probe_status" "0" "every output sample exactly 0 across the buffer-size changes (probe's status)"
else
    fail "the probe did not end after SIGTERM"
fi

expect_clean_exit 30 "after the buffer-size changes"
expect_stored TA_MASTER dry_level -1000 "-oo typed into DRY"
expect_stored TA_MASTER wet_level -1000 "-oo typed into WET"

finish
