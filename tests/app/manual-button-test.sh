#!/usr/bin/env bash
# The "Manual" button clicked as a person clicks it, under a private X server: the opener
# (a stand-in xdg-open first on PATH) gets the installed manual, an existing PDF, as its
# one argument; clicked twice, it leaves no defunct child behind. An opener that finds no
# viewer (xdg-open's status 3) brings a message box whose path field, copied with Ctrl+C
# as a person copies it, holds the manual's full path. Without a manual file the button
# says so in a message box and starts no opener.
# Usage: manual-button-test.sh SORVANE2 SETTINGS_TOOL SCREEN_PROBE CLIPBOARD_TEXT
APP="$1"
TOOL="$2"
PROBE="$3"
CLIPBOARD="$4"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool
use_opener_standin

MANUAL="$SORVANE_COMMON_DATA_DIR/SORVANE 2 Manual.pdf"

# The Manual button: (442, 0, 71, 25) in the bottom bar at the reverb panel's foot.
click_manual() {
    local ex ey
    read -r ex ey < <(editor_origin)
    xdotool mousemove $((ex + 223 + 442 + 35)) $((ey + 5 + EDITOR_HEIGHT - 35 + 12)) click 1
}

calls_are() { [ "$(opener_calls)" -eq "$1" ]; }
# Defunct openers among the program's children (what else it starts is not looked at).
defunct_children() { ps -o stat=,comm= --ppid "$APP_PID" | grep -c '^Z.* xdg-open$' || true; }
children() { ps -o pid=,stat=,comm= --ppid "$APP_PID" | tr '\n' ';'; }
no_defunct_children() { [ "$(defunct_children)" -eq 0 ]; }
# Ctrl+C, as a person presses it again when nothing was copied, and the clipboard's text.
copies() { xdotool key ctrl+c; [ "$("$CLIPBOARD" 2>/dev/null)" = "$1" ]; }

start_xvfb

echo "== the manual opens, and its openers are reaped"
[ "$(head -c 5 "$MANUAL" 2>/dev/null)" = "%PDF-" ] && pass "the data folder holds the manual" \
    || fail "no PDF at $MANUAL (the program's target builds it)"
start_app
expect_eq "$(defunct_children)" "0" "defunct openers before any click"
click_manual
poll_until calls_are 1 || fail "the first click started no opener"
click_manual
poll_until calls_are 2 || fail "the second click started no opener ($(opener_calls) calls)"
for call in "$WORK"/opened/call.*; do
    expect_eq "$(cat "$call")" "$MANUAL" "the opener's one argument"
done
poll_until no_defunct_children && pass "no defunct opener after two clicks" \
    || fail "$(defunct_children) defunct opener(s) after two clicks; the children: $(children)"
stop_app TERM || fail "exit status"

echo "== an opener that finds no viewer: a message gives the manual's path to copy"
# the stand-in, as xdg-open ends where no program for PDF files is installed
printf 'exit 3\n' >>"$WORK/bin/xdg-open"
rm -f "$WORK"/opened/call.*
start_app
click_manual
poll_until calls_are 1 || fail "the click started no opener"
if wait_window "Manual" shown; then
    pass "a message box titled Manual after the opener failed"
    pause 0.5
    read -r w h x y < <(named_geometry "Manual")
    settle_area "$x $y $w $h" || true
    # the path field, between the message and the button, shows the path selected (the
    # accent red of a selection behind it)
    dump="$(screenshot no-viewer)"
    selected="$("$PROBE" count "$dump" $((x + w / 10)) $((y + h * 45 / 100)) $((w * 8 / 10)) $((h * 30 / 100)) ff3333 40)"
    [ "$selected" -gt 1000 ] && pass "the path field shows its text selected ($selected pixels)" \
        || fail "no selected path under the message ($selected selection pixels)"
    poll_until copies "$MANUAL" && pass "its path field copies the manual's full path" \
        || fail "the path copied from the message: '$("$CLIPBOARD" 2>/dev/null || true)', not '$MANUAL'"
    xdotool key Return
    wait_window "Manual" gone && pass "Return dismisses it" || fail "the message box stayed after Return"
else
    fail "no message box after the opener ended with status 3"
fi
poll_until no_defunct_children && pass "no defunct opener after the failed one" \
    || fail "$(defunct_children) defunct opener(s); the children: $(children)"
stop_app TERM || fail "exit status"

echo "== without a manual file the button says so"
export SORVANE_COMMON_DATA_DIR="$WORK/no-manual"
mkdir -p "$SORVANE_COMMON_DATA_DIR"
rm -f "$WORK"/opened/call.*
start_app
click_manual
wait_window "Manual" shown && pass "a message box titled Manual" || fail "no message box after clicking Manual"
import -window root "$WORK/no-manual.png" 2>/dev/null || true
if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then mkdir -p "$SORVANE_TEST_SHOTS"; cp "$WORK/no-manual.png" "$SORVANE_TEST_SHOTS/"; fi
expect_eq "$(opener_calls)" "0" "openers started without a manual"
xdotool key Return
wait_window "Manual" gone && pass "Return dismisses it" || fail "the message box stayed after Return"
stop_app TERM || fail "exit status"

finish
