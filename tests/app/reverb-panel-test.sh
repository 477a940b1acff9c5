#!/usr/bin/env bash
# The reverb panel used as a person uses it: real X input (xdotool) into the real program
# under a private X server. Choose PLATE, drag a knob, type a value, undo and redo, close
# the drawer, link a smart fader by a right-button drag, open the preferences, the manual
# and the about panel, quit; the next start shows the same sound, drawer and link.
# Usage: reverb-panel-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool
use_opener_standin

SHOTS="${SORVANE_TEST_SHOTS:-$WORK/shots}"
mkdir -p "$SHOTS"

click_panel() {
    # shellcheck disable=SC2046
    xdotool mousemove $(panel_point "$1" "$2") click 1
    pause 0.4
}

# Presses at one panel point, moves in steps to another, releases (button 1 or 3).
drag_panel() {
    local button="$1" fromX="$2" fromY="$3" toX="$4" toY="$5" i
    # shellcheck disable=SC2046
    xdotool mousemove $(panel_point "$fromX" "$fromY") mousedown "$button"
    pause 0.2
    for i in 1 2 3 4 5 6 7 8; do
        # shellcheck disable=SC2046
        xdotool mousemove $(panel_point $((fromX + (toX - fromX) * i / 8)) $((fromY + (toY - fromY) * i / 8)))
        sleep 0.05
    done
    xdotool mouseup "$button"
    pause 0.5
}

shot() { import -window root "$SHOTS/$1.png" 2>/dev/null || true; }

# Screen regions (X Y WIDTH HEIGHT) whose signatures tell that a step was taken: where the
# about panel's credits roll (the text column between the panel's margins, below the tabs),
# the algorithm list's text, and the Size knob's value. Each is read with the pointer away.
about_region() { echo "$((EX + 310)) $((EY + 140)) 330 550"; }
algorithm_region() { echo "$((EX + PANEL_X + 150)) $((EY + PANEL_Y + 90)) 200 20"; }
size_value_region() { echo "$((EX + PANEL_X + 263)) $((EY + PANEL_Y + 198)) 90 20"; }

# The red of the displays near a point of the screenshot (any pixel in a 9 x 9 box).
red_near() {
    local file="$1" px="$2" py="$3"
    convert "$file" -crop "9x9+$((px - 4))+$((py - 4))" -depth 8 txt:- 2>/dev/null \
        | grep -qiE '#FF33?33|#F[0-9A-F]3[0-9A-F]3[0-9A-F]'
}

# True when the main window is shown and not HEIGHT high.
height_is_not() { local h; read -r _ h _ _ < <(window_geometry) && [ "$h" != "$1" ]; }

start_xvfb

echo "== a new user's first session"
start_app
locate_editor "$EDITOR_HEIGHT"
shot 01-start

# Choose PLATE from the algorithm list (opened by a click, chosen with the keys).
beforePlate="$(area_signature "$(algorithm_region)")"
click_panel 309 100
xdotool key Down Return
pointer_away
wait_area "!=" "$beforePlate" "$(algorithm_region)" || fail "the algorithm list did not change"
pause 0.5
shot 02-plate

# Drag Plate's Time knob up (from its default, 2 s): its tooltip, over the Size value,
# leaves nothing behind when the pointer moves away (no compositor repaints under it here).
# Type a size; undo the size and redo it. A double-click on the value opens its text
# editor; typing waits for the editor to show. Undo brings the value shown before back,
# redo takes it away again.
settle_area "$(size_value_region)"
sizeBefore="$(area_signature "$(size_value_region)")"
drag_panel 1 201 178 201 120
# The knob places the pointer over itself when it takes the release, and its tooltip shows
# once the pointer rests there: a slow build takes the release late, so the pointer moves
# away only once the tooltip has shown.
wait_window tooltip shown || fail "no tooltip showed over the Time knob"
shot 03-tooltip
pointer_away
wait_window tooltip gone || fail "the Time knob's tooltip stayed"
wait_area "=" "$sizeBefore" "$(size_value_region)" || fail "the Time knob's tooltip left its pixels over the Size value"
# shellcheck disable=SC2046
xdotool mousemove $(panel_point 308 208) click --repeat 2 --delay 80 1
wait_area "!=" "$sizeBefore" "$(size_value_region)" || fail "the Size value's text editor did not open"
xdotool type "25"
xdotool key Return
pointer_away
settle_area "$(size_value_region)"
shot 04-edited
click_panel 623 $((EDITOR_HEIGHT - 35 + 12))       # undo: the size goes back
pointer_away
wait_area "=" "$sizeBefore" "$(size_value_region)" || fail "undo did not bring the Size shown before back"
click_panel 648 $((EDITOR_HEIGHT - 35 + 12))       # redo: and comes again
pointer_away
wait_area "!=" "$sizeBefore" "$(size_value_region)" || fail "redo did not change the Size again"
settle_area "$(size_value_region)"
shot 05-undo-redo

# Link smart fader 2 to Size by dragging the Size knob with the right button onto its label.
drag_panel 3 309 178 285 345
shot 06-linked

# Preferences open and close, the manual opens, the about panel shows and hides. A slow
# build takes each click late: every step waits for the screen to show its result, so no
# click lands on what the previous one has not yet opened or closed.
click_panel 397 $((EDITOR_HEIGHT - 35 + 12))
settle_area "$(about_region)"
shot 07-preferences
click_panel $((47 + 552)) $((75 + 17))
settle_area "$(about_region)"
click_panel 477 $((EDITOR_HEIGHT - 35 + 12))
pointer_away
settle_area "$(about_region)"
beforeAbout="$(area_signature "$(about_region)")"
click_panel 547 $((EDITOR_HEIGHT - 35 + 12))
pointer_away
wait_area "!=" "$beforeAbout" "$(about_region)" || fail "the about panel did not show"   # the credits cover the panel
shot 08-about
click_panel 547 $((EDITOR_HEIGHT - 35 + 12))          # "Hide" sits over "About"
pointer_away
wait_area "=" "$beforeAbout" "$(about_region)" || fail "the about panel did not hide"    # the panel as before

# Close the drawer: the window shrinks by the drawer's height.
read -r _ openHeight _ _ < <(window_geometry)
click_panel 74 406
# A slow build may take the clicks above (the about panel's "Hide" among them) seconds
# late, and this one after them: wait for the height to change, up to a deadline.
poll_until height_is_not "$openHeight" || true
read -r _ closedHeight _ _ < <(window_geometry)
pause 0.5
expect_eq "$((openHeight - closedHeight))" "$((EDITOR_HEIGHT - EDITOR_CLOSED_HEIGHT))" "window shrank with the drawer"
locate_editor "$EDITOR_CLOSED_HEIGHT"
shot 09-drawer-closed

expect_clean_exit

expect_eq "$(stored preset reverb)" "TA_PLATE" "stored reverb"
time_value="$(stored TA_PLATE time)"
[ -n "$time_value" ] && awk -v t="$time_value" 'BEGIN { exit !(t > 2.5) }' \
    && pass "Plate time was dragged up ($time_value s)" || fail "Plate time not moved ($time_value)"
expect_eq "$(stored TA_PLATE size)" "25" "typed size, after undo and redo"
grep -q 'name="drawerOpenAtStartup" val="0"' "$PREFERENCES" && pass "drawer stored closed" || fail "drawer not stored closed"
grep -q 'name="smartConnectedParameter;4;2" val="size"' "$PREFERENCES" && pass "fader 2 of Plate linked to size" \
    || fail "no link of fader 2 to size in preferences.xml"
[ "$(opener_calls)" -ge 1 ] && expect_eq "$(cat "$WORK"/opened/call.*)" "$SORVANE_COMMON_DATA_DIR/SORVANE 2 Manual.pdf" "manual opened" \
    || fail "the manual button started no opener"

echo "== the next start"
start_app
locate_editor "$EDITOR_CLOSED_HEIGHT"
pause 0.5
shot 10-restart
expect_eq "$(stored preset reverb)" "TA_PLATE" "sound kept"
# The smart fader 2 caption reads "Size" in display red: its label area is lit.
read -r sx sy < <(panel_point 285 345)
red_near "$SHOTS/10-restart.png" "$sx" "$sy" && pass "fader 2 caption shown" || fail "no caption on fader 2"
expect_clean_exit
grep -q 'name="smartConnectedParameter;4;2" val="size"' "$PREFERENCES" && pass "link kept" || fail "link lost"

finish
