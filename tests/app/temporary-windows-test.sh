#!/usr/bin/env bash
# Menus, dialogs and alerts leave nothing behind, under a private X server without a
# compositor: after each temporary window closes (the algorithm list, a preset row's menu,
# the file dialog, the "Delete bank" alert), a forced repaint of every window (xrefresh)
# changes no pixel of the program's window. The closed window's pixels would stay until
# something repainted them. The fault comes and goes with the timing, so the rounds repeat.
# Usage: temporary-windows-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool xrefresh compare

ROUNDS=3
REVERB_X=223                 # the reverb panel's top-left in the editor
REVERB_Y=5
SHOTS="${SORVANE_TEST_SHOTS:-$WORK/shots}"
mkdir -p "$SHOTS"

EX=0; EY=0; WINDOW=""
locate_window() {
    local w h x y
    read -r w h x y < <(window_geometry)
    read -r EX EY < <(editor_origin)
    # the whole window on the screen, title bar included
    WINDOW="$(( x > 0 ? x : 0 )) $(( y > 0 ? y : 0 )) $w $h"
}

# Moves the pointer to an editor point; clicks with the given button, if any.
point() { xdotool mousemove $(( EX + $1 )) $(( EY + $2 )); }
click() { point "$1" "$2"; pause 0.2; xdotool click "$3"; }

# The pointer rests on the product's name at the top of the reverb panel: no tooltip shows
# there, and no temporary window opens over it.
pointer_away() { point $(( REVERB_X + 100 )) $(( REVERB_Y + 30 )); pause 0.2; }

# How many pixels of the window differ between two screenshots by more than a faint shade:
# a part painted alone and the same part painted with the whole window may differ in the
# last bit of an anti-aliased edge. BEFORE.png AFTER.png
changed_pixels() {
    local x y w h
    read -r x y w h <<<"$WINDOW"
    compare -metric AE -fuzz 5% "$1[${w}x${h}+${x}+${y}]" "$2[${w}x${h}+${x}+${y}]" null: 2>&1 || true
}

# Once a temporary window has closed, and with no input since (an X event would have the
# program read what waits for it), the window's pixels stay the same through a repaint
# of every window.
nothing_left() {
    local what="$1" shot="$2" changed
    settle_area "$WINDOW" || true
    import -window root "$SHOTS/$shot-before.png"
    xrefresh
    settle_area "$WINDOW" || true
    import -window root "$SHOTS/$shot-after.png"
    changed="$(changed_pixels "$SHOTS/$shot-before.png" "$SHOTS/$shot-after.png")"
    if [ "$changed" = 0 ]; then
        pass "nothing left on the window by $what"
    else
        fail "$what left pixels on the window: a repaint changed $changed of them ($shot-before.png, $shot-after.png in $SHOTS)"
    fi
}

start_xvfb
start_app
locate_window
pointer_away
settle_area "$WINDOW" || true

for round in $(seq "$ROUNDS"); do
    echo "== round $round"

    # The algorithm list: opened by a click, the next algorithm chosen with the keys.
    click $(( REVERB_X + 309 )) $(( REVERB_Y + 100 )) 1
    wait_window menu shown || fail "the algorithm list did not open"
    pointer_away
    xdotool key Down Return
    wait_window menu gone || fail "the algorithm list stayed open"
    nothing_left "the algorithm list" "$round-algorithms"

    # A preset row's menu, closed with Escape.
    click 107 $(( PRESET_LIST_Y + 2 * ROW_HEIGHT + ROW_HEIGHT / 2 )) 3
    wait_window menu shown || fail "no menu opened on a preset row"
    pointer_away
    xdotool key Escape
    wait_window menu gone || fail "the preset row's menu stayed open"
    nothing_left "a preset row's menu" "$round-preset-menu"

    # The file dialog, from the row menu's "Import from file", cancelled with Escape.
    click 107 $(( PRESET_LIST_Y + 2 * ROW_HEIGHT + ROW_HEIGHT / 2 )) 3
    wait_window menu shown || fail "no menu opened on a preset row"
    pointer_away
    xdotool key Up Up Return
    wait_window "Choose file" shown || fail "the file dialog did not open"
    pause 0.5
    import -window root "$SHOTS/$round-file-dialog.png" 2>/dev/null || true
    xdotool key Escape
    wait_window "Choose file" gone || fail "the file dialog stayed open"
    nothing_left "the file dialog" "$round-file-dialog"

    # The alert that asks before a bank is deleted, answered "No" with Escape.
    click 201 $(( PRESETS_Y + SPLIT - 27 + 12 )) 1
    wait_window "Delete bank" shown || fail "no alert asked before deleting the bank"
    pointer_away
    import -window root "$SHOTS/$round-alert.png" 2>/dev/null || true
    xdotool key Escape
    wait_window "Delete bank" gone || fail "the alert stayed open"
    nothing_left "the alert" "$round-alert"
done

stop_app TERM || true
finish
