# Shared by the application's end-to-end tests: a private X server, a temporary home,
# starting and stopping the application, reading its window and the editor's geometry in
# it, waiting for a condition, a JACK server of the run's own and a stand-in opener.
# Expects APP (the sorvane2 executable) and TOOL (sorvane_settings_tool) to be set.

set -euo pipefail

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-e2e.XXXXXX")"
# Every folder the program reads is the run's own: it never meets the user's files, the
# user's own program (the single-instance lock) or another run. Without an explicit common
# data folder the run has no factory presets (an empty folder).
source "$(dirname "${BASH_SOURCE[0]}")/../support/product-folders.sh"
use_product_folders "$WORK" "${SORVANE_COMMON_DATA_DIR:-}"
# No sound server unless the test names its own (own_jack_server): JACK is pointed at a
# server that does not exist, never at the user's.
export JACK_DEFAULT_SERVER="sorvane-e2e-none-$$"
SETTINGS="$XDG_CONFIG_HOME/SORVANE 2/SORVANE 2.bin"
PREFERENCES="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/preferences.xml"
SCREEN_WIDTH=1280
SCREEN_HEIGHT=1024
# The editor's size (the drawer open, as at a first start, and closed) and the preset
# panel in it: the panel's top, the height of its bank part, the preset list's first row
# and JUCE's list row height.
EDITOR_WIDTH=890
EDITOR_HEIGHT=742
EDITOR_CLOSED_HEIGHT=509
PRESETS_Y=35
SPLIT=$(( (EDITOR_HEIGHT - PRESETS_Y) * 21 / 50 ))
PRESET_LIST_Y=$(( PRESETS_Y + SPLIT + 18 ))
ROW_HEIGHT=22
XVFB_PID=""
APP_PID=""
JACKD_PID=""
FAILURES=0

cleanup() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -KILL "$APP_PID" 2>/dev/null || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    if type cleanup_extra >/dev/null 2>&1; then cleanup_extra; fi
    if [ -n "$JACKD_PID" ]; then
        kill -CONT "$JACKD_PID" 2>/dev/null || true
        kill "$JACKD_PID" 2>/dev/null || true
        wait "$JACKD_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# The sanitizer build runs the program several times slower than the Release build: its
# CTest sets SORVANE_TEST_TIME_SCALE (a whole number), which stretches every pause after
# an action and every time limit below.
TIME_SCALE="${SORVANE_TEST_TIME_SCALE:-1}"
pause() { sleep "$(awk -v s="$1" -v k="$TIME_SCALE" 'BEGIN { print s * k }')"; }

FAILED_CHECKS=()
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); FAILED_CHECKS+=("$*"); }
pass() { echo "ok:   $*"; }
expect_eq() { if [ "$1" = "$2" ]; then pass "$3 ($1)"; else fail "$3: expected '$2', got '$1'"; fi; }
# Ends the run, naming the first of the given commands that is not installed.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
    done
}

start_xvfb() {
    need Xvfb
    need xwininfo
    local displayFile="$WORK/display"
    # -displayfd picks a free display number and reports it once the server is ready.
    Xvfb -displayfd 3 -screen 0 "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24" -nolisten tcp 3>"$displayFile" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$displayFile" ]; then
            export DISPLAY=":$(head -n1 "$displayFile")"
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1
}

# Starts the application without waiting for its window; its output goes to $WORK/app-N.log.
APP_RUN=0
launch_app() {
    APP_RUN=$((APP_RUN + 1))
    "$APP" >"$WORK/app-$APP_RUN.log" 2>&1 &
    APP_PID=$!
}

app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

# Prints a sanitizer's report from the program's output, when it holds one: the report's
# first lines say what went wrong and where, which the output's last lines never show.
print_sanitizer_report() {
    local log="$WORK/app-$APP_RUN.log"
    [ -f "$log" ] || return 0
    awk '/^==[0-9]+==ERROR|^WARNING: ThreadSanitizer|runtime error:/ { found = 1 }
         found && shown < 80 { print "      " $0; shown++ }' "$log"
}

# Starts the application and waits for its window.
start_app() {
    launch_app
    for _ in $(seq $((300 * TIME_SCALE))); do
        if window_geometry >/dev/null 2>&1; then
            pause 0.5      # the window is placed and sized as it is shown
            wait_painted
            return 0
        fi
        if app_ended; then
            echo "FAIL: the application ended before showing its window"; cat "$WORK/app-$APP_RUN.log"; exit 1
        fi
        sleep 0.1
    done
    echo "FAIL: no window appeared"; exit 1
}

# Sends the signal and waits for a clean exit; returns the exit status.
stop_app() {
    local signal="$1" status=0
    kill "-$signal" "$APP_PID"
    within 30 app_ended || { echo "FAIL: the application did not end after SIG$signal"; exit 1; }
    wait "$APP_PID" || status=$?
    APP_PID=""
    return "$status"
}

# Sends SIGTERM and checks that the program ends with status 0 within SECONDS (30 unless
# given); one that does not end fails the check and is killed. LABEL, when given, ends the
# checks' names ("exit status after SIGTERM LABEL").
expect_clean_exit() {
    local seconds="${1:-30}" label="${2:+ $2}" status=0
    kill -TERM "$APP_PID"
    if within "$seconds" app_ended; then
        wait "$APP_PID" || status=$?
        expect_eq "$status" "0" "exit status after SIGTERM$label"
    else
        fail "the program did not end within $seconds s of SIGTERM$label"
        kill -KILL "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    APP_PID=""
}

# A sound server of the run's own, named so that parallel runs never meet: start_jackd
# [RATE [PERIOD]] starts it (48000 Hz and 512 frames unless given), stop_jackd and the cleanup stop it.
# The library never starts a server by itself. JACK_SETUP is a stored set-up on its "system" ports.
own_jack_server() {
    need jackd
    need jack_lsp
    export JACK_DEFAULT_SERVER="sorvane-e2e-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
}

JACK_SETUP='<?xml version="1.0" encoding="UTF-8"?><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>'

# A long client time-out: without real-time priority a busy machine delays clients, and the
# server should not drop them for it.
start_jackd() {
    jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r "${1:-48000}" -p "${2:-512}" >>"$WORK/jackd.log" 2>&1 &
    JACKD_PID=$!
    JACK_LIST_SECONDS=$(awk -v r="${1:-48000}" -v p="${2:-512}" 'BEGIN { print 3 + 6 * p / r }')
}

stop_jackd() {
    kill "$JACKD_PID" 2>/dev/null || true
    wait "$JACKD_PID" 2>/dev/null || true
    JACKD_PID=""
}

# The server's ports (jack_lsp's list, with its options), bounded in time: a server that
# stops answering leaves the caller with an empty list, not waiting for good. A listing's
# client takes a few of the server's periods to come and go: the bound is 3 s and six
# periods (start_jackd sets it), so a listing held up is ended and a caller polling for
# 10 s asks again.
JACK_LIST_SECONDS=3
jack_ports() { timeout "$JACK_LIST_SECONDS" jack_lsp "$@" 2>/dev/null; }

# Every connection on the server, one "SOURCE > DESTINATION" a line.
jack_connections() {
    jack_ports -c | awk '/^   / { sub(/^   /, ""); print port " > " $0; next } { port = $0 }'
}

# Fails with MESSAGE and what the server says at that moment: its ports and connections, and
# the last lines of its log (the log's end at the close of the run is a later step's).
fail_on_server() {
    fail "$1"
    echo "    ports: $(jack_ports | tr '\n' ';')"
    echo "    connections: $(jack_connections | tr '\n' ';')"
    echo "    the server's last words:"
    tail -n 12 "$WORK/jackd.log" 2>/dev/null | sed 's/^/      /' || true
    echo "    the program's output:"
    grep -v "^ERROR: X returned" "$WORK/app-$APP_RUN.log" 2>/dev/null | tail -n 12 | sed 's/^/      /' || true
    print_sanitizer_report
}

# True when every connection given ("SOURCE > DESTINATION", "@" standing for the channel)
# is on the server for both channels.
has_connections() {
    local connections wanted
    connections="$(jack_connections)"
    for ch in 1 2; do
        for wanted in "$@"; do
            grep -qxF "${wanted//@/$ch}" <<<"$connections" || return 1
        done
    done
}

# True when the client named CLIENT has both sides connected to the system ports, as the
# stored set-up asks.
connected_as() { has_connections "system:capture_@ > $1:in_@" "$1:out_@ > system:playback_@"; }

# True when "No audio device" shows in the title bar or not: shown|gone. The notice is in
# the accent red, right of the Options button.
notice_is() {
    local w h x y red now=gone
    read -r w h x y < <(window_geometry) || return 1
    red="$(count_accent_pixels $((x + 76)) $((y + 4)) 140 18)"
    if [ "$red" -ge 20 ]; then now=shown; fi
    [ "$now" = "$1" ]
}

has_port() { jack_ports | grep -qxF "$1"; }

# Puts a stand-in xdg-open first on PATH, in place of the desktop's opener: each call
# writes its arguments, one a line, to a file of its own in $WORK/opened.
use_opener_standin() {
    mkdir -p "$WORK/bin" "$WORK/opened"
    cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$WORK/opened/call.\$\$"
EOF
    chmod +x "$WORK/bin/xdg-open"
    export PATH="$WORK/bin:$PATH"
}

# How many times the stand-in opener was called.
opener_calls() { find "$WORK/opened" -name 'call.*' | wc -l; }

# The preset list's left edge in the editor.
LIST_X=7

# Moves to the middle of a row of the preset list and sends the given clicks.
preset_row() {
    local row="$1"; shift
    local ex ey
    read -r ex ey < <(editor_origin)
    xdotool mousemove "$(( ex + LIST_X + 100 ))" "$(( ey + PRESET_LIST_Y + row * ROW_HEIGHT + ROW_HEIGHT / 2 ))"
    pause 0.2
    xdotool "$@"
    pause 0.6
}

# Screen regions (X Y WIDTH HEIGHT): the preset list, and the reverb panel's algorithm list
# and knobs, which show the sound a load brings.
list_region() {
    local ex ey
    read -r ex ey < <(editor_origin)
    echo "$(( ex + LIST_X )) $(( ey + PRESET_LIST_Y )) 180 $(( 16 * ROW_HEIGHT ))"
}
sound_region() {
    local ex ey
    read -r ex ey < <(editor_origin)
    echo "$(( ex + 223 + 150 )) $(( ey + 5 + 90 )) 340 200"
}

# Double-clicks a row of the preset list and waits until the reverb panel shows the sound
# it loads. A slow build may show the list before it is filled, and take the load late:
# the clicks wait for the list to settle, the return for the panel to show the sound.
load_preset_row() {
    local soundBefore
    settle_area "$(list_region)"
    soundBefore="$(area_signature "$(sound_region)")"
    preset_row "$1" click --repeat 2 --delay 80 1
    wait_area "!=" "$soundBefore" "$(sound_region)" || fail "the double-click loaded no sound"
    settle_area "$(sound_region)"
}

# The X window id of the main window.
window_id() {
    xwininfo -root -tree 2>/dev/null | awk '/"SORVANE 2": \(/ { print $1; exit }'
}

# "width height x y" of the main window once it is shown (mapped and viewable).
window_geometry() {
    local id info
    id="$(window_id)"
    [ -n "$id" ] || return 1
    info="$(xwininfo -id "$id" 2>/dev/null)" || return 1
    grep -q "Map State: IsViewable" <<<"$info" || return 1
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
         /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
         END { print w, h, x, y }' <<<"$info"
}

# "X Y" of the editor's top-left corner on the screen, for an editor HEIGHT high
# (EDITOR_HEIGHT unless given): the window is the editor inside JUCE's title bar and an
# equal border left, right and below.
editor_origin() {
    local w h x y border
    read -r w h x y < <(window_geometry)
    border=$(( (w - EDITOR_WIDTH) / 2 ))
    echo "$(( x + border )) $(( y + h - border - ${1:-$EDITOR_HEIGHT} ))"
}

# Points of the reverb panel, which lies at (223, 5) in the editor: locate_editor [HEIGHT]
# reads the editor's origin into EX EY, panel_point X Y prints the screen point of a panel
# point, pointer_away moves the pointer onto the product's name at the panel's top, where
# no tooltip shows (a tooltip left from a step would cover what the next one waits for).
PANEL_X=223
PANEL_Y=5
EX=0; EY=0
locate_editor() { read -r EX EY < <(editor_origin "${1:-$EDITOR_HEIGHT}"); }
panel_point() { echo "$((EX + PANEL_X + $1)) $((EY + PANEL_Y + $2))"; }
# shellcheck disable=SC2046
pointer_away() { xdotool mousemove $(panel_point 100 30); }

# The panel's value displays of the levels IN, DRY and WET (panel X Y of their centres),
# and a region of 70 x 22 pixels around a display's centre (panel X Y).
IN_LEVEL="115 123"
DRY_LEVEL="505 124"
WET_LEVEL="549 124"
display_region() { echo "$((EX + PANEL_X + $1 - 35)) $((EY + PANEL_Y + $2 - 11)) 70 22"; }

# Double-clicks the display at panel X Y, types TEXT when its editor shows, presses Return
# and waits until the display has settled again.
type_value() {
    local x="$1" y="$2" text="$3" region before
    region="$(display_region "$x" "$y")"
    before="$(area_signature "$region")"
    # shellcheck disable=SC2046
    xdotool mousemove $(panel_point "$x" "$y") click --repeat 2 --delay 80 1
    wait_area "!=" "$before" "$region" || { fail "no editor opened on the display at $x $y"; return; }
    xdotool type --delay 30 -- "$text"
    xdotool key Return
    pointer_away
    settle_area "$region" || true
}

# "width height x y" of the top-level window named NAME ("Audio Settings", "menu"), once
# it is on the screen.
named_geometry() {
    local id
    id="$(xwininfo -root -children 2>/dev/null | awk -v name="\"$1\": (" 'index($0, name) { print $1; exit }')"
    [ -n "$id" ] || return 1
    xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h, x, y }'
}

# Waits until the window shows more than the black of an unpainted window: its first
# paint is on the screen.
wait_painted() {
    need import
    need convert
    local w h x y x0 y0 x1 y1 lit
    for _ in $(seq $((100 * TIME_SCALE))); do
        read -r w h x y < <(window_geometry) || return 0
        # the part of the window on the screen; none: nothing to wait for
        x0=$((x > 0 ? x : 0)); y0=$((y > 0 ? y : 0))
        x1=$((x + w < SCREEN_WIDTH ? x + w : SCREEN_WIDTH)); y1=$((y + h < SCREEN_HEIGHT ? y + h : SCREEN_HEIGHT))
        [ "$x1" -gt "$x0" ] && [ "$y1" -gt "$y0" ] || return 0
        import -window root "$WORK/painted.png" 2>/dev/null || true
        lit="$(convert "$WORK/painted.png" -crop "$((x1 - x0))x$((y1 - y0))+${x0}+${y0}" +repage -colorspace Gray \
               -threshold 10% -format '%[fx:mean > 0.05 ? 1 : 0]' info: 2>/dev/null || echo 0)"
        [ "$lit" = 1 ] && return 0
        sleep 0.1
    done
    echo "FAIL: the window was never painted"; exit 1
}

# The signature of a region of the screen, given as one word list "X Y WIDTH HEIGHT". Two
# signatures are equal when the region shows the same pixels.
area_signature() {
    need import
    need convert
    local x y w h
    read -r x y w h <<<"$1"
    # cropped as it is grabbed: half the time of converting the whole screen
    import -window root -crop "${w}x${h}+${x}+${y}" png:- 2>/dev/null \
        | convert - -format '%#' info:- 2>/dev/null || true
}

# The time since the epoch in milliseconds.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits up to SECONDS (stretched by the time scale) for a condition: SECONDS COMMAND...
within() {
    local deadline=$(($(now_ms) + $1 * 1000 * TIME_SCALE))
    shift
    while [ "$(now_ms)" -lt "$deadline" ]; do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Runs a test command every quarter second until it succeeds, up to a deadline the time
# scale stretches; returns 1 when it never did. A slow build takes real input late: each
# step waits for the screen to show the result of the one before.
poll_until() {
    for _ in $(seq $((40 * TIME_SCALE))); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

# True when a region's signature compares (= or !=) with the given one: OP SIGNATURE REGION.
area_is() { test "$(area_signature "$3")" "$1" "$2"; }

# Waits until a region's signature compares with the given one (as area_is); 1 if never.
wait_area() { poll_until area_is "$@"; }

# Waits, up to a deadline, until a region shows the same twice in a row: what was sent
# before has been taken and painted. REGION.
settle_area() {
    local previous now
    previous="$(area_signature "$1")"
    for _ in $(seq 40); do
        pause 0.3
        now="$(area_signature "$1")"
        [ "$now" = "$previous" ] && return 0
        previous="$now"
    done
    return 1
}

# The number of pixels of the product's accent red in a region of the screen: X Y WIDTH HEIGHT.
count_accent_pixels() {
    need import
    need convert
    import -window root "$WORK/screen.png"
    convert "$WORK/screen.png" -crop "${3}x${4}+${1}+${2}" +repage \
        -fx '(r > 0.8 && g < 0.4 && b < 0.4) ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}

# True when a top-level window of the program with the given name ("menu", "tooltip") is
# shown or gone: NAME shown|gone.
window_is() {
    local now=gone
    if xwininfo -root -children 2>/dev/null | grep -q "^ *0x[0-9a-f]* \"$1\": ("; then now=shown; fi
    [ "$now" = "$2" ]
}

# Waits until the named window is shown or gone (as window_is); 1 if never.
wait_window() { poll_until window_is "$@"; }

count_windows() {
    xwininfo -root -tree | grep -c '"SORVANE 2": (' || true
}

setting() { "$TOOL" get "$SETTINGS" "$1"; }

# The stored value of a parameter of the sound: EFFECT NAME (TA_MASTER dry_level).
stored() { "$TOOL" state-get "$SETTINGS" "$1" "$2"; }

# Passes when the stored value of EFFECT NAME is VALUE (to a thousandth of it).
expect_stored() {
    local effect="$1" name="$2" want="$3" label="$4" got
    got="$(stored "$effect" "$name" || true)"
    if [ -n "$got" ] && awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; if (d < 0) d = -d; m = w < 0 ? -w : w; exit !(d <= m * 0.001) }'; then
        pass "$label ($got)"
    else
        fail "$label: expected $want, stored '$got'"
    fi
}

# Dumps the screen under the name NAME; prints the dump's path, and keeps NAME.png in
# SORVANE_TEST_SHOTS when that is set. It runs in the caller's $(...), so the name, not a
# counter, keeps two dumps apart. Expects PROBE (sorvane_screen_probe) to be set.
screenshot() {
    local dump="$WORK/$1.xwd"
    xwd -root -silent >"$dump"
    if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then
        mkdir -p "$SORVANE_TEST_SHOTS"
        "$PROBE" png "$dump" "$SORVANE_TEST_SHOTS/$1.png"
    fi
    echo "$dump"
}

finish() {
    # JUCE's leak detector (on in Debug builds) reports at exit, in the program's output.
    for log in "$WORK"/app-*.log; do
        if [ -f "$log" ] && grep -q "Leaked objects detected" "$log"; then
            fail "the application reported leaked objects ($(basename "$log"))"
        fi
    done
    if [ "$FAILURES" -ne 0 ]; then
        # The programs' last words (without the X errors a debug build of JUCE prints for a
        # server with no window manager), then the failed checks: the end of the output
        # says what failed, however much of its middle a report leaves out.
        for log in "$WORK"/app-*.log; do
            echo "--- $log"
            grep -v "^ERROR: X returned" "$log" | tail -n 20 || true
        done
        echo "$FAILURES check(s) failed:"
        printf '  %s\n' "${FAILED_CHECKS[@]}"
        exit 1
    fi
    echo "all checks passed"
}
