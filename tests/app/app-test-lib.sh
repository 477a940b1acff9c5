# Shared by the application's end-to-end tests: a private X server, a temporary home,
# starting and stopping the application, reading its window.
# Expects APP (the sorvane2 executable) and TOOL (sorvane_settings_tool) to be set.

set -euo pipefail

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-e2e.XXXXXX")"
# Every folder the program reads is the run's own: it never meets the user's files, the
# user's own program (the single-instance lock) or another run. Without an explicit common
# data folder the run has no factory presets (an empty folder).
source "$(dirname "${BASH_SOURCE[0]}")/../support/product-folders.sh"
use_product_folders "$WORK" "${SORVANE_COMMON_DATA_DIR:-}"
SETTINGS="$XDG_CONFIG_HOME/SORVANE 2/SORVANE 2.bin"
PREFERENCES="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/preferences.xml"
SCREEN_WIDTH=1280
SCREEN_HEIGHT=1024
XVFB_PID=""
APP_PID=""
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
    rm -rf "$WORK"
}
trap cleanup EXIT

# The sanitizer build runs the program several times slower than the Release build: its
# CTest sets SORVANE_TEST_TIME_SCALE (a whole number), which stretches every pause after
# an action and every time limit below.
TIME_SCALE="${SORVANE_TEST_TIME_SCALE:-1}"
pause() { sleep "$(awk -v s="$1" -v k="$TIME_SCALE" 'BEGIN { print s * k }')"; }

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok:   $*"; }
expect_eq() { if [ "$1" = "$2" ]; then pass "$3 ($1)"; else fail "$3: expected '$2', got '$1'"; fi; }
need() { command -v "$1" >/dev/null 2>&1 || { echo "FAIL: $1 is not installed (scripts/setup installs it)"; exit 1; }; }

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

# Starts the application and waits for its window; its output goes to $WORK/app-N.log.
APP_RUN=0
start_app() {
    APP_RUN=$((APP_RUN + 1))
    "$APP" >"$WORK/app-$APP_RUN.log" 2>&1 &
    APP_PID=$!
    for _ in $(seq $((300 * TIME_SCALE))); do
        if window_geometry >/dev/null 2>&1; then
            pause 0.5      # the window is placed and sized as it is shown
            wait_painted
            return 0
        fi
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            echo "FAIL: the application ended before showing its window"; cat "$WORK/app-$APP_RUN.log"; exit 1
        fi
        sleep 0.1
    done
    echo "FAIL: no window appeared"; exit 1
}

# Sends the signal and waits for a clean exit; returns the exit status.
stop_app() {
    local signal="$1"
    kill "-$signal" "$APP_PID"
    local status=0
    for _ in $(seq $((300 * TIME_SCALE))); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID" || status=$?
            APP_PID=""
            return "$status"
        fi
        sleep 0.1
    done
    echo "FAIL: the application did not end after SIG$signal"; exit 1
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
    import -window root png:- 2>/dev/null \
        | convert - -crop "${w}x${h}+${x}+${y}" +repage -format '%#' info:- 2>/dev/null || true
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
        echo "$FAILURES check(s) failed"
        for log in "$WORK"/app-*.log; do echo "--- $log"; tail -n 20 "$log"; done
        exit 1
    fi
    echo "all checks passed"
}
