#!/usr/bin/env bash
# The JACK server started and ended under the playing program again and again, as a
# person's session manager or a crashing server does it: each server lives a random
# while (seeded) and ends by SIGTERM, by SIGKILL, or stopped and then killed. The program
# must be back on every new server within 10 s, and never crash. Then servers of the
# longest periods (8192 frames at 22050 Hz and at 8000 Hz): the program opens on them and
# keeps playing.
# Usage: jack-restart-test.sh SORVANE2 SETTINGS_TOOL [ROUNDS [SEED]]
APP="$1"
TOOL="$2"
ROUNDS="${3:-80}"
SEED="${4:-2026}"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

own_jack_server
export JACK_NO_START_SERVER=1
need jack_lsp

start_xvfb
mkdir -p "$(dirname "$SETTINGS")"
"$TOOL" set "$SETTINGS" audioSetup '<?xml version="1.0" encoding="UTF-8"?><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>'

# bash's own generator, seeded: the same rounds every run.
RANDOM="$SEED"

# Waits for the server to take clients (jack_lsp answers), at most 10 s.
server_up() { within 10 jack_ports_listed; }
jack_ports_listed() { jack_ports >/dev/null && jack_ports | grep -q "^system:"; }

start_jackd
server_up || fail "the first server did not start"
start_app
within 30 connected_as "SORVANE 2" || fail_on_server "the program did not open on the first server"

slowest_ms=0
rates=(48000 44100)
for round in $(seq "$ROUNDS"); do
    lifetime_ms=$((200 + RANDOM % 2300))
    ending=$((RANDOM % 3))
    sleep "$(awk -v ms="$lifetime_ms" 'BEGIN { print ms / 1000 }')"
    case "$ending" in
        0) kill -TERM "$JACKD_PID" ;;
        1) kill -KILL "$JACKD_PID" ;;
        2) kill -STOP "$JACKD_PID"; sleep "0.$((1 + RANDOM % 5))"; kill -KILL "$JACKD_PID" ;;
    esac
    wait "$JACKD_PID" 2>/dev/null || true
    JACKD_PID=""
    if app_ended; then fail "the program ended in round $round (ending $ending after $lifetime_ms ms)"; break; fi

    start_jackd "${rates[$((round % 2))]}"
    server_up || { fail "the server of round $round did not start"; continue; }
    started_ms=$(now_ms)
    if within 10 connected_as "SORVANE 2"; then
        took_ms=$(( $(now_ms) - started_ms ))
        if [ "$took_ms" -gt "$slowest_ms" ]; then slowest_ms=$took_ms; fi
    else
        fail_on_server "not back on the server within 10 s in round $round (the last ended by ending $ending after $lifetime_ms ms)"
    fi
done
if ! app_ended; then pass "$ROUNDS servers came and went, the program back on each (at most $slowest_ms ms)"; fi
expect_clean_exit 10 "after the restarts"

echo "== servers of the longest periods: the program opens and keeps playing"
for rate in 22050 8000; do
    stop_jackd
    start_jackd "$rate" 8192
    server_up || fail "the server at $rate Hz did not start"
    start_app
    if within 30 connected_as "SORVANE 2"; then pass "open at $rate Hz / 8192"; else fail_on_server "did not open at $rate Hz / 8192"; fi
    # Watched for several periods: the notice would show the moment the device was given up.
    dropped=0
    for _ in $(seq 20); do
        notice_is gone || dropped=1
        sleep 0.4
    done
    if [ "$dropped" -eq 0 ] && connected_as "SORVANE 2"; then pass "kept playing at $rate Hz / 8192"; else fail_on_server "dropped at $rate Hz / 8192"; fi
    expect_clean_exit 30 "at $rate Hz / 8192"
done

finish
