#!/usr/bin/env bash
# Values typed into the reverb panel's value displays as a person types them: a double
# click opens the display's editor, xdotool types the text, Return applies it. A typed
# unit or multiplier counts, whatever unit the display showed: "4000ms" into a time shown
# in s, "4s" into one shown in ms, "2k" into a frequency shown in Hz, a bare "2000" into
# one shown in kHz, "-6" and "-6 dB" into the levels; text without a number ("abc" into
# DRY) changes nothing; a first start keeps Hall's low cut at 20 Hz. The values the
# program stored at exit are the check.
# Usage: typed-values-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool

SHOTS="${SORVANE_TEST_SHOTS:-$WORK/shots}"
mkdir -p "$SHOTS"
shot() { import -window root "$SHOTS/$1.png" 2>/dev/null || true; }

# Panel points: the tabs, the centre of page cell 0, 1 and 4's value display (the level
# displays are the library's).
MAIN_TAB="173 128"
EQ_TAB="392 128"
CELL0="200 208"
CELL1="308 208"
CELL4="308 294"

# Clicks a tab (panel X Y) and waits until the page shows the change.
choose_tab() {
    local before
    before="$(area_signature "$(display_region 308 208)")"
    # shellcheck disable=SC2046
    xdotool mousemove $(panel_point "$1" "$2") click 1
    pointer_away
    wait_area "!=" "$before" "$(display_region 308 208)" || fail "the tab at $1 $2 did not show its page"
    settle_area "$(display_region 308 208)" || true
}

store() { "$TOOL" state-set "$SETTINGS" "$1" "$2" "$3"; }

start_xvfb

echo "== times in s, frequencies in kHz, levels"
start_app
locate_editor "$EDITOR_HEIGHT"
# shellcheck disable=SC2086
{
    type_value $CELL0 "4000ms"         # Hall's Time, shown "2.00 s"
    type_value $DRY_LEVEL "-6"
    type_value $WET_LEVEL "-6 dB"
    choose_tab $EQ_TAB
    type_value $CELL4 "2000"           # EQ2 Freq, shown "1.00 kHz"
    choose_tab $MAIN_TAB               # the next start shows the main page again
}
shot 01-typed
expect_clean_exit
expect_stored TA_HALL low_cut 20 "a first start keeps Hall's low cut at the bottom of its range"
expect_stored TA_HALL time 4 "4000ms typed into a time shown in s"
expect_stored TA_MASTER dry_level -6 "-6 typed into DRY"
expect_stored TA_MASTER wet_level -6 "-6 dB typed into WET"
expect_stored TA_EQ eq2_freq 2000 "2000 typed into a frequency shown in kHz"

echo "== times in ms, frequencies in Hz"
# The next start shows Hall's Time as "800 ms" and EQ1 Freq as "500 Hz".
store TA_HALL time 0.8
store TA_EQ eq1_freq 500
start_app
locate_editor "$EDITOR_HEIGHT"
shot 02-stored
# shellcheck disable=SC2086
{
    choose_tab $EQ_TAB
    type_value $CELL1 "2k"             # EQ1 Freq, shown "500 Hz"
    choose_tab $MAIN_TAB
    type_value $CELL0 "4s"             # Hall's Time, shown "800 ms"
    type_value $IN_LEVEL "-6 dB"
    type_value $DRY_LEVEL "abc"        # DRY, kept at -6 dB from the first start
}
shot 03-typed
expect_clean_exit
expect_stored TA_EQ eq1_freq 2000 "2k typed into a frequency shown in Hz"
expect_stored TA_HALL time 4 "4s typed into a time shown in ms"
expect_stored TA_MASTER in_level -6 "-6 dB typed into IN"
expect_stored TA_MASTER dry_level -6 "abc typed into DRY leaves it"

finish
