#!/usr/bin/env bash
# The window as a user sees it, under a private X server: the title bar ends in "-" and a
# red "X"; the About button opens the credits, which roll upwards; "Hide" hides them and
# reopening starts from the top again. Screenshots are kept in SORVANE_TEST_SHOTS when set.
# Usage: look-and-about-test.sh SORVANE2 SETTINGS_TOOL SCREEN_PROBE
APP="$1"
TOOL="$2"
PROBE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool xwd

click_editor() {
    xdotool mousemove $((EX + $1)) $((EY + $2)) click 1
    pause 0.4
}

# The top row of the text column's bright pixels, screenshot after screenshot, until the
# condition on it (a test of $v) holds or a deadline passes (a slow build paints late).
poll_toprow() {
    local name="$1" condition="$2" v
    for _ in $(seq $((40 * TIME_SCALE))); do
        v="$("$PROBE" toprow "$(screenshot "$name")" $TEXT_AREA 200)"
        if eval "$condition"; then break; fi
        sleep 0.25
    done
    echo "$v"
}

start_xvfb
start_app
read -r W H X Y < <(window_geometry)

# The editor fills the window below the title bar, inside a border of equal sides.
BORDER=$(((W - EDITOR_WIDTH) / 2))
read -r EX EY < <(editor_origin)
TITLE_HEIGHT=$((EY - Y))

echo "== title bar"
shot="$(screenshot window)"
# The close button's red "X" within the last title-bar height of the bar's right end.
red="$("$PROBE" count "$shot" $((X + W - 2 * TITLE_HEIGHT)) "$Y" $((2 * TITLE_HEIGHT)) "$TITLE_HEIGHT" ff3333 60)"
[ "$red" -ge 10 ] && pass "red X at the title bar's right end ($red red pixels)" || fail "no red X at the title bar's right end ($red)"
# The minimise button's grey "-" just left of it (buttons are the bar's height less 4,
# overlapping by a pixel); no red there.
BUTTON=$((TITLE_HEIGHT - 4))
MINIMISE_X=$((X + W - BORDER - BUTTON / 4 - 2 * BUTTON + 1))
grey="$("$PROBE" count "$shot" $((MINIMISE_X + 4)) $((Y + 4)) $((BUTTON - 8)) $((BUTTON - 4)) 999999 50)"
[ "$grey" -ge 3 ] && pass "grey - beside it ($grey grey pixels)" || fail "no grey - left of the X ($grey)"
redLeft="$("$PROBE" count "$shot" $((MINIMISE_X + 4)) $((Y + 4)) $((BUTTON - 8)) $((BUTTON - 4)) ff3333 60)"
expect_eq "$redLeft" "0" "red pixels in the minimise button"

# The About button of the bottom bar: (512, 0, 71, 25) in the bar at the panel's foot.
ABOUT_X=$((223 + 512 + 35))
ABOUT_Y=$((5 + EDITOR_HEIGHT - 35 + 12))
# The rolling text's column: between the margins, above the bottom margin.
TEXT_AREA="$((EX + 310)) $((EY + 12)) $((EDITOR_WIDTH - 560)) $((EDITOR_HEIGHT - 38 - 24))"

echo "== about panel"
# The bright pixels the reverb panel itself shows there, before the credits cover it.
before="$("$PROBE" toprow "$(screenshot before-about)" $TEXT_AREA 200)"
click_editor "$ABOUT_X" "$ABOUT_Y"
first="$(poll_toprow about-1 '[ "$v" -ge 0 ] && [ "$v" != "$before" ]')"
pause 1
second="$(poll_toprow about-2 '[ "$v" -lt "$first" ]')"
[ "$first" -ge 0 ] && [ "$first" != "$before" ] && pass "credits visible (top at $first)" || fail "no credits on screen"
[ "$second" -ge 0 ] && [ "$second" -lt "$first" ] && pass "credits moved up ($first -> $second)" \
    || fail "credits did not move up ($first -> $second)"

click_editor "$ABOUT_X" "$ABOUT_Y"        # "Hide" sits over "About"
hidden="$(poll_toprow hidden '[ "$v" = "$before" ]')"
expect_eq "$hidden" "$before" "no credits once hidden (the panel as before)"

click_editor "$ABOUT_X" "$ABOUT_Y"
again="$(poll_toprow about-again '[ "$v" -ge 0 ] && [ "$v" != "$before" ]')"
[ "$again" -gt "$second" ] && pass "reopened from the start ($again below $second)" \
    || fail "reopening did not start from the top ($again, was $second)"

click_editor "$ABOUT_X" "$ABOUT_Y"
stop_app TERM || true
finish
