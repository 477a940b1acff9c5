#!/usr/bin/env bash
# The application's audio path through a real JACK server on the dummy back-end: the
# application opens the JACK device named in its settings, and a probe client plays a known
# signal into it and checks the dry level and the Hall's tail in what comes back. Then the
# server comes and goes under the program: it quits and starts again, it is stopped while
# the program starts or plays, and a client of the program's name is left on it.
# Usage: jack-audio-test.sh SORVANE2 SETTINGS_TOOL JACK_PROBE JACK_NAME_HOLDER
APP="$1"
TOOL="$2"
PROBE="$3"
NAME_HOLDER="$4"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

own_jack_server
STALE_PID=""

cleanup_extra() {
    if [ -n "$STALE_PID" ]; then
        kill "$STALE_PID" 2>/dev/null || true
    fi
}

# The probe measures real-time audio through a server without real-time priority: a busy
# machine can drop a block. A measurement that fails (status 1) is taken once more; a fault
# of the application fails both: RECORDING (where the recording goes) [LABEL (ends the check's name)].
expect_audio() {
    local recording="$1" label="${2:+ $2}" status=0
    "$PROBE" 0 "$recording" || status=$?
    if [ "$status" -eq 1 ]; then
        echo "the measurement failed once; measuring again"
        status=0
        "$PROBE" 0 "$recording" || status=$?
    fi
    if [ "$status" -eq 0 ]; then pass "audio through the application$label"; else fail "no audio through the application$label (status $status)"; fi
}

# A client with one output port, named NAME, in the background; its id in STALE_PID.
start_named_client() {
    jack_metro -n "$1" -b 60 >>"$WORK/named-client.log" 2>&1 &
    STALE_PID=$!
    poll_until has_port "$1:60_bpm" || fail "the client \"$1\" did not appear"
}

# Ends the client of start_named_client or hold_name_until_probed, if it still runs.
stop_named_client() {
    kill "$STALE_PID" 2>/dev/null || true; wait "$STALE_PID" 2>/dev/null || true; STALE_PID=""
}

# A client of the name NAME, as a stale one that the server drops 3 s after the program
# first meets it: it leaves 3 s after the program's probe has first found the name taken,
# however long a slow build takes to start. The program, which asks every 2 s, must wait
# for its name meanwhile (it waits 10 s), not take the server's unique form of it. Its id
# in STALE_PID.
hold_name_until_probed() {
    "$NAME_HOLDER" "$1" "$1 probe" 3 $((60 * TIME_SCALE)) >>"$WORK/named-client.log" 2>&1 &
    STALE_PID=$!
    poll_until has_port "$1:out" || fail "the client \"$1\" did not appear"
}

holder_gone() { ! kill -0 "$STALE_PID" 2>/dev/null; }

# The height of the list a combo box of the dialog opens when clicked at X Y (relative to
# the dialog): one row per entry; 0 when no list opened.
list_height() {
    local dx dy height
    read -r _ _ dx dy < <(named_geometry "Audio Settings") || { echo 0; return; }
    xdotool mousemove $((dx + $1)) $((dy + $2)) click 1
    wait_window menu shown || { echo 0; return; }
    read -r _ height _ _ < <(named_geometry menu)
    xdotool key Escape
    wait_window menu gone || true
    echo "$height"
}

# Clicks Options. A click that comes while the dialog closed just before is still being
# taken down can be lost, as a person sees: then the click is made again.
open_audio_settings() {
    local w h x y
    read -r w h x y < <(window_geometry)
    for _ in 1 2 3; do
        xdotool mousemove $((x + 30)) $((y + 12)) click 1
        within 3 window_is "Audio Settings" shown && return 0
    done
    fail "the Audio Settings dialog did not open"
}

close_audio_settings() {
    xdotool key Escape
    wait_window "Audio Settings" gone || fail "the Audio Settings dialog did not close"
}

# Where the dialog's device type and input lists are; the type list has ALSA and JACK.
TYPE_LIST="321 54"
INPUT_LIST="290 126"

# Chooses the first device type of the open dialog's list (ALSA), the one above JACK, with
# the keys: a menu takes no click in its first quarter second, which a fast run meets.
choose_first_device_type() {
    local dx dy x y
    read -r _ _ dx dy < <(named_geometry "Audio Settings") || { fail "no Audio Settings dialog to choose in"; return; }
    read -r x y <<<"$TYPE_LIST"
    xdotool mousemove $((dx + x)) $((dy + y)) click 1
    wait_window menu shown || { fail "the device type list did not open"; return; }
    pointer_away
    xdotool key Up Return
    wait_window menu gone || fail "the device type list did not close"
}

# True when the program's client is on the server with its ports connected as stored,
# and the title bar shows no notice: the device plays.
playing_on_jack() { notice_is gone && connected_as "SORVANE 2"; }

start_jackd

start_xvfb

# The device set-up the application restores: JACK, the dummy back-end's "system" ports.
mkdir -p "$(dirname "$SETTINGS")"
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"

start_app

expect_audio "$WORK/recording.raw"

expect_clean_exit
setup="$(setting audioSetup || true)"
case "$setup" in
    *'deviceType="JACK"'*) pass "the JACK set-up is stored again" ;;
    *) fail "stored audio set-up: $setup" ;;
esac

echo "== the JACK server starts after the application: the stored set-up opens when it appears"
stop_jackd
start_app
# Waiting costs no thread per look: the program looks for the server for a while after it
# started (each look is a JACK client whose library starts a thread), then waits for the
# server's socket to appear. Thread starts are counted over a stretch of 24 s from the
# window's showing: some in its first 12 s (the counter sees them), none after.
need strace
traced_from="$(date +%s.%N)"
timeout 24 strace -f -qq -ttt -e trace=clone,clone3 -p "$APP_PID" -o "$WORK/threads.trace" 2>"$WORK/strace.log" || true
if [ -s "$WORK/threads.trace" ] || ! grep -q . "$WORK/strace.log"; then
    read -r early late < <(awk -v t0="$traced_from" '/clone3?\(/ && !/resumed/ { if ($2 - t0 < 12) e++; else l++ } END { print e + 0, l + 0 }' "$WORK/threads.trace")
    if [ "$early" -gt 0 ]; then pass "the program looked for the server after it started ($early thread starts)"; else fail "no thread start at all while the program looked for the server"; fi
    expect_eq "$late" "0" "threads started while the program waited for the server's socket"
else
    fail "strace could not follow the program: $(head -n 2 "$WORK/strace.log")"
fi
start_jackd
expect_audio "$WORK/recording-late.raw" "once JACK appeared"
expect_clean_exit
case "$(setting audioSetup || true)" in
    *'deviceType="JACK"'*'audioOutputDeviceName="system"'*) pass "the JACK set-up is stored again" ;;
    *) fail "stored audio set-up after JACK appeared: $(setting audioSetup || true)" ;;
esac

echo "== the JACK server quits under the program and starts again at another rate"
start_app
poll_until connected_as "SORVANE 2" || fail "the program's ports at 48000 Hz"
stop_jackd
if poll_until notice_is shown; then pass "\"No audio device\" once the server quit"; else fail "no notice after the server quit"; fi
# Looking at the audio settings without choosing a device keeps the set-up waiting.
open_audio_settings
close_audio_settings
start_jackd 44100
if poll_until connected_as "SORVANE 2"; then pass "the set-up reopened with its connections"; else fail_on_server "the set-up did not reopen after the restart"; fi
if poll_until notice_is gone; then pass "the notice goes once the device is back"; else fail "the notice stays after the restart"; fi
expect_audio "$WORK/recording-restart.raw" "after the restart"
expect_clean_exit

echo "== a start against a stopped JACK server: the window shows, SIGTERM ends the program"
kill -STOP "$JACKD_PID"
launch_app
if within 10 window_geometry >/dev/null; then pass "the window shows within 10 s"; else fail "no window within 10 s"; fi
if poll_until notice_is shown; then pass "\"No audio device\" while the server does not answer"; else fail "no notice with a stopped server"; fi
expect_clean_exit 5 "with a stopped server"
case "$(setting audioSetup || true)" in
    *'deviceType="JACK"'*'audioOutputDeviceName="system"'*) pass "the JACK set-up is kept" ;;
    *) fail "stored audio set-up after a stopped server: $(setting audioSetup || true)" ;;
esac

echo "== the stopped server goes on: the set-up opens under the program's own name"
launch_app
within 10 window_geometry >/dev/null || fail "no window within 10 s"
kill -CONT "$JACKD_PID"
# The program asks again every 2 s, gives a call 1 s, and waits up to 10 s for a client of
# its name that the server has not yet dropped: the deadline covers them.
if within 30 connected_as "SORVANE 2"; then pass "the device opened once the server answered"; else fail_on_server "the device did not open after the server went on"; fi
expect_clean_exit

echo "== a client of the program's name is left on the server: the program waits for its name"
hold_name_until_probed "SORVANE 2"
launch_app
within 10 window_geometry >/dev/null || fail "no window within 10 s"
if within 30 holder_gone; then pass "the program found its name taken"; else fail_on_server "the program did not ask the server about its name"; fi
stop_named_client
# As after a stopped server: a retry every 2 s, each call given 1 s.
if within 30 connected_as "SORVANE 2"; then pass "the device opened under the program's own name"; else fail_on_server "the device did not open under the program's own name"; fi
if has_port "SORVANE 2-01:in_1"; then fail "the program opened under the server's unique name instead of waiting for its own"; fi
expect_clean_exit

echo "== the program's own ports are not offered as its input"
# With its name held for good, the program opens under the server's unique form of it.
start_named_client "SORVANE 2"
start_app
within 30 has_port "SORVANE 2-01:in_1" || fail_on_server "no ports under the unique name"
open_audio_settings
types="$(list_height $TYPE_LIST)"
inputs="$(list_height $INPUT_LIST)"
close_audio_settings
[ "$types" -gt 0 ] || fail "the device type list did not open"
expect_eq "$inputs" "$types" "the input list holds \"system\" and \"<< none >>\" only (as high as the two device types)"
stop_named_client
start_named_client "another client"
open_audio_settings
more="$(list_height $INPUT_LIST)"
close_audio_settings
if [ "$more" -gt "$inputs" ]; then pass "another client is offered as input ($more > $inputs pixels)"; else fail "another client's list: $more pixels, $inputs without it"; fi
stop_named_client
expect_clean_exit

echo "== the server stops while the program plays: the notice shows, the dialog opens, and the program goes back on the server"
start_app
poll_until connected_as "SORVANE 2" || fail "the program's ports before the server stopped"
kill -STOP "$JACKD_PID"
if poll_until notice_is shown; then pass "\"No audio device\" while the server is stopped under the device"; else fail "no notice with the server stopped under the device"; fi
open_audio_settings
pass "the Audio Settings dialog opens with the server stopped"
close_audio_settings
kill -CONT "$JACKD_PID"
# The old client played on once the server went on: the notice goes only with the new one.
if poll_until playing_on_jack; then pass "back on the server with its ports once it went on"; else fail_on_server "not back on the server after it went on"; fi
expect_audio "$WORK/recording-continued.raw" "once the server went on"
expect_clean_exit

echo "== the server stops while the program plays: choosing ALSA completes, SIGTERM ends the program"
start_app
poll_until connected_as "SORVANE 2" || fail "the program's ports before the server stopped"
kill -STOP "$JACKD_PID"
poll_until notice_is shown || fail "no notice with the server stopped under the device"
open_audio_settings
choose_first_device_type
# The dialog answers again: its type list opens once more.
if [ "$(list_height $TYPE_LIST)" -gt 0 ]; then pass "the dialog answers after ALSA was chosen"; else fail "the dialog does not answer after ALSA was chosen"; fi
close_audio_settings
expect_clean_exit 5 "after ALSA was chosen with the server stopped"
kill -CONT "$JACKD_PID"
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"

echo "== the server stops while the program plays: SIGTERM still ends it, its settings written"
# No stored sound: the one written at the end shows that the settings were written.
"$TOOL" set "$SETTINGS" filterState ""
start_app
poll_until connected_as "SORVANE 2" || fail "the program's ports before the server stopped"
kill -STOP "$JACKD_PID"
expect_clean_exit 5 "with the server stopped under the device"
kill -CONT "$JACKD_PID"
if [ -n "$(setting filterState || true)" ]; then pass "the sound is stored"; else fail "no sound stored"; fi
case "$(setting audioSetup || true)" in
    *'deviceType="JACK"'*'audioOutputDeviceName="system"'*) pass "the JACK set-up is stored" ;;
    *) fail "stored audio set-up: $(setting audioSetup || true)" ;;
esac

if [ "$FAILURES" -ne 0 ]; then echo "--- jackd"; tail -n 20 "$WORK/jackd.log"; fi
finish
