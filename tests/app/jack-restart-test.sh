#!/usr/bin/env bash
# The JACK server started and ended under the playing program again and again, as a
# person's session manager or a crashing server does it: each server lives a random
# while (seeded) and ends by SIGTERM, by SIGKILL, or stopped and then killed. The program
# must be back on every new server within 10 s, and never crash. A server stopped for
# long under it makes the title bar say that the library no longer answers.
# Usage: jack-restart-test.sh SORVANE2 SETTINGS_TOOL [ROUNDS [SEED]]
APP="$1"
TOOL="$2"
ROUNDS="${3:-80}"
SEED="${4:-2026}"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

own_jack_server

start_xvfb
mkdir -p "$(dirname "$SETTINGS")"
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"

# bash's own generator, seeded: the same rounds every run.
RANDOM="$SEED"

# Waits for the server to take clients (jack_lsp answers), at most 10 s.
server_up() { within 10 jack_ports_listed; }
jack_ports_listed() { jack_ports >/dev/null && jack_ports | grep -q "^system:"; }

start_app

# Each server lives its random while from its start, and at least until the program is
# back on it.
slowest_ms=0
rates=(48000 44100)
for round in $(seq "$ROUNDS"); do
    lifetime_ms=$((200 + RANDOM % 2300))
    ending=$((RANDOM % 3))
    start_jackd "${rates[$((round % 2))]}"
    started_ms=$(now_ms)
    if within 10 connected_as "SORVANE 2"; then
        took_ms=$(( $(now_ms) - started_ms ))
        if [ "$took_ms" -gt "$slowest_ms" ]; then slowest_ms=$took_ms; fi
        echo "round $round: back after $took_ms ms; the server ends by ending $ending after $lifetime_ms ms"
    else
        fail_on_server "not back on the server within 10 s in round $round"
    fi
    left_ms=$(( started_ms + lifetime_ms - $(now_ms) ))
    if [ "$left_ms" -gt 0 ]; then sleep "$(awk -v ms="$left_ms" 'BEGIN { print ms / 1000 }')"; fi
    case "$ending" in
        0) kill -TERM "$JACKD_PID" ;;
        1) kill -KILL "$JACKD_PID" ;;
        2) kill -STOP "$JACKD_PID"; sleep "0.$((1 + RANDOM % 5))"; kill -KILL "$JACKD_PID" ;;
    esac
    wait "$JACKD_PID" 2>/dev/null || true
    JACKD_PID=""
    if app_ended; then
        fail "the program ended in round $round (the server ended by ending $ending after $lifetime_ms ms)"
        print_sanitizer_report
        break
    fi
done
if ! app_ended; then pass "$ROUNDS servers came and went, the program back on each (at most $slowest_ms ms)"; fi
expect_clean_exit 10 "after the restarts"

echo "== the server stopped under the playing program for long: the title bar says the library no longer answers, then the way back"
# True when the red notice reaches past where "No audio device" ends: the longer text shows.
library_notice_is_shown() {
    local w h x y
    read -r w h x y < <(window_geometry) || return 1
    [ "$(count_accent_pixels $((x + 220)) $((y + 4)) 120 18)" -ge 20 ]
}
stop_jackd
start_jackd
server_up || fail "the server did not start"
start_app
within 30 connected_as "SORVANE 2" || fail_on_server "the program did not open on the server"
kill -STOP "$JACKD_PID"
if within 40 library_notice_is_shown; then pass "the title bar says the library no longer answers"; else fail "no notice that the library no longer answers"; fi
if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then mkdir -p "$SORVANE_TEST_SHOTS"; cp "$WORK/screen.png" "$SORVANE_TEST_SHOTS/library-not-answering.png"; fi
kill -CONT "$JACKD_PID"
if within 30 connected_as "SORVANE 2" && within 10 notice_is gone; then pass "back on the server once it went on, the notice gone"; else fail_on_server "not back on the server after it went on"; fi
expect_clean_exit 10 "after the library answered again"

finish
