#!/usr/bin/env bash
# The preset manager panel used as a new user would, in the real program under a private
# X server with the factory presets: a double-click loads a factory sound that is restored
# at the next start; Copy and Paste through the row menus give an identical stored record;
# names typed into the name dialogs and the file dialog, without a click into their field,
# are the names stored; the factory restore's question names the new bank it would replace;
# a rename while another program holds the database says so and changes nothing.
# Usage: preset-panel-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool sqlite3

DATABASE="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/presets.db"

[ -f "$SORVANE_COMMON_DATA_DIR/factory-presets.db" ] || { echo "FAIL: no factory presets at $SORVANE_COMMON_DATA_DIR"; exit 1; }

# Moves to a point of the editor and clicks it: X Y in the editor.
click_editor() {
    local ex ey
    read -r ex ey < <(editor_origin)
    xdotool mousemove "$(( ex + $1 ))" "$(( ey + $2 ))"
    pause 0.2
    xdotool click 1
}

# Clicks the middle of a row of the bank list.
bank_row() { click_editor $(( LIST_X + 100 )) $(( PRESETS_Y + 16 + $1 * ROW_HEIGHT + ROW_HEIGHT / 2 )); }

# The Preferences button of the bottom bar, (352, 0, 91, 25) at the reverb panel's foot, and
# the preferences panel's "Restore factory presets" button, (117, 170, 335, 30) in the
# panel at (47, 75) of the reverb panel; the reverb panel is at (223, 5) in the editor.
open_preferences() { click_editor $(( 223 + 352 + 45 )) $(( 5 + EDITOR_HEIGHT - 35 + 12 )); }
click_restore() { click_editor $(( 223 + 47 + 117 + 167 )) $(( 5 + 75 + 170 + 15 )); }

# Asks for the factory restore and keeps the question as it shows: its height in
# $WORK/NAME.height and its picture as $WORK/NAME.png (and in SORVANE_TEST_SHOTS when set),
# then answers "No" with Escape. NAME.
restore_question() {
    local w h x y
    click_restore
    wait_window "Restore factory presets" shown || { fail "no question before the factory restore"; return; }
    poll_until named_geometry "Restore factory presets" >/dev/null || true
    pause 0.5                    # the alert is painted as it is mapped
    read -r w h x y < <(named_geometry "Restore factory presets")
    echo "$h" >"$WORK/$1.height"
    import -window root png:- 2>/dev/null | convert - -crop "${w}x${h}+${x}+${y}" +repage "$WORK/$1.png"
    if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then mkdir -p "$SORVANE_TEST_SHOTS"; cp "$WORK/$1.png" "$SORVANE_TEST_SHOTS/"; fi
    xdotool key Escape
    wait_window "Restore factory presets" gone || fail "the restore question stayed open after Escape"
}

# Opens a row's menu with the right button and waits for it to show.
row_menu() {
    preset_row "$1" click 3
    wait_window menu shown || fail "no menu opened on preset row $(( $1 + 1 ))"
}

# Picks an item of the open menu with the keyboard: the n-th enabled item from the top.
# Waits for the menu to close.
menu_pick() {
    local n="$1"
    for _ in $(seq "$n"); do xdotool key Down; pause 0.1; done
    xdotool key Return
    wait_window menu gone || fail "the menu stayed open"
    pause 0.6
}

# Picks the last enabled item of the open menu with the keyboard; waits for it to close.
menu_pick_last() {
    xdotool key Up
    pause 0.1
    xdotool key Return
    wait_window menu gone || fail "the menu stayed open"
}

# Types into the dialog of the given title as soon as it shows, as a person does (no click
# into its field first), then presses the keys given (Return by default): TITLE TEXT [KEY..].
type_into_dialog() {
    local title="$1" text="$2"; shift 2
    wait_window "$title" shown || { fail "no dialog \"$title\" opened"; return; }
    xdotool type --delay 15 -- "$text"
    xdotool key "${@:-Return}"
    wait_window "$title" gone || fail "the dialog \"$title\" stayed open"
}

# The stored name of a bank (by its position) or, with a slot, of that slot's preset.
stored_name() {
    if [ $# -eq 1 ]; then
        sqlite3 "$DATABASE" "SELECT name FROM banks WHERE bankindex = $1"
    else
        sqlite3 "$DATABASE" "SELECT p.name FROM presets p JOIN banks b ON b.bankid = p.bankid
                             WHERE b.bankindex = $1 AND p.presetindex = $2 AND p.contentid IS NOT NULL"
    fi
}

# True when the stored name (as stored_name's arguments, after the expected name) is the given one.
name_is() { local expected="$1"; shift; [ "$(stored_name "$@")" = "$expected" ]; }

# Waits for a stored name to become the expected one, then checks it: EXPECTED WHAT POSITION...
expect_stored_name() {
    local expected="$1" what="$2"; shift 2
    poll_until name_is "$expected" "$@" || true
    expect_eq "$(stored_name "$@")" "$expected" "$what"
}

# "name|flag|digest of the content" of a slot of the first bank; the digest is empty for
# an empty slot.
slot_query() {
    local row
    row="$(sqlite3 "$DATABASE" "SELECT p.name || '|' || p.flag || '|' || ifnull(hex(c.content), '') FROM presets p
                                JOIN banks b ON b.bankid = p.bankid AND b.bankindex = 0
                                LEFT JOIN presetcontents c ON c.contentid = p.contentid
                                WHERE p.presetindex = $1")"
    local content="${row##*|}"
    echo "${row%|*}|$( [ -n "$content" ] && md5sum <<<"$content" | cut -c1-32 )"
}

start_xvfb

echo "== first start: the factory bank is shown; a double-click loads its fifth sound"
start_app
expect_eq "$(slot_query 4 | cut -d'|' -f1)" "Vocal Plate" "the factory bank in the user store"
load_preset_row 4
expect_clean_exit
expect_eq "$("$TOOL" state-get "$SETTINGS" preset reverb)" "TA_PLATE" "restored sound: the preset's reverb"
expect_eq "$(awk '{ printf "%.2f", $1 }' <<<"$("$TOOL" state-get "$SETTINGS" TA_PLATE time)")" "1.80" "restored sound: the preset's decay"

echo "== Copy the loaded preset from its menu, Paste it over another one"
start_app
before="$(slot_query 4)"
[ -n "$before" ] || fail "slot 5 has no record"
expect_eq "$(slot_query 12 | cut -d'|' -f1)" "Reverse Swell" "slot 13 holds another sound"
settle_area "$(list_region)"
row_menu 4
menu_pick 5                  # Rename, Load, Save, Clear, Copy
listBefore="$(area_signature "$(list_region)")"
row_menu 12
menu_pick 7                  # Rename, Load, Save, Clear, Copy, Cut, Paste
wait_area "!=" "$listBefore" "$(list_region)" || fail "the paste changed nothing in the list"
settle_area "$(list_region)"
expect_clean_exit
expect_eq "$(slot_query 12)" "$before" "the pasted record equals the copied one (name, flag, content)"
expect_eq "$(slot_query 4)" "$before" "the copied record is unchanged"

echo "== names typed at once into the name dialogs and the file dialog are the names stored"
start_app
settle_area "$(list_region)"
factoryBank="$(stored_name 0)"
# the factory restore's question while the factory bank is first: the general warning
open_preferences
restore_question restore-general
# "+" under the bank list creates a bank at the selected row (the factory bank's)
click_editor 175 $(( PRESETS_Y + SPLIT - 15 ))
type_into_dialog "Enter bank name" "Strings and Pads"
expect_stored_name "Strings and Pads" "the typed bank name" 0
expect_eq "$(stored_name 1)" "$factoryBank" "the factory bank follows the new one"

# Save into an empty slot of the new bank, then rename the preset
bank_row 0
settle_area "$(list_region)"
row_menu 2
menu_pick 1                  # Save: the first item an empty slot enables
type_into_dialog "Enter preset name" "Warm Hall Take 2"
expect_stored_name "Warm Hall Take 2" "the typed preset name on Save" 0 2

# The factory restore overwrites the first bank, now the new one: its question names it
# (a longer text than the general warning, so a taller alert), and "No" keeps it.
restore_question restore-naming
generalHeight="$(cat "$WORK/restore-general.height" 2>/dev/null || echo 0)"
namingHeight="$(cat "$WORK/restore-naming.height" 2>/dev/null || echo 0)"
if [ "$namingHeight" -gt "$generalHeight" ]; then
    pass "the question names the bank it replaces (alert $namingHeight px high, the general one $generalHeight px)"
else
    fail "the question before replacing \"Strings and Pads\" is no longer than the general one ($namingHeight px, $generalHeight px)"
fi
expect_stored_name "Strings and Pads" "the new bank after answering No" 0
expect_stored_name "Warm Hall Take 2" "its preset after answering No" 0 2
row_menu 2
menu_pick 1                  # Rename
type_into_dialog "Enter preset name" "Cathedral"
expect_stored_name "Cathedral" "the typed name on Rename" 0 2

# a name longer than the store takes stops at its limit in the field
longName="$(printf 'abcdefghij%.0s' $(seq 30))"
row_menu 2
menu_pick 1
type_into_dialog "Enter preset name" "$longName"
expect_stored_name "${longName:0:255}" "a 300-character name keeps its first 255 characters" 0 2

# the file dialog's name field: a full path typed at once over the name offered, and one Return
row_menu 2
menu_pick_last               # Export to file
type_into_dialog "Choose destination file" "$WORK/typed export" Return
exported="$WORK/typed export.kvp"
poll_until test -s "$exported" || true
if [ -s "$exported" ] && grep -q "name=\"${longName:0:255}\"" "$exported"; then
    pass "the export went to the typed file name"
else
    fail "no export at the typed name ($(ls "$WORK"))"
fi

# exporting over that file, typed with its extension: the save dialog asks once, and the
# file is replaced at the answer (no second question from the panel)
echo "an older export" >"$exported"
row_menu 2
menu_pick_last
wait_window "Choose destination file" shown || fail "no save dialog opened"
xdotool type --delay 15 -- "$exported"
xdotool key Return
wait_window "File already exists" shown || fail "the save dialog did not ask before replacing the file"
xdotool key Return           # Overwrite
wait_window "Choose destination file" gone || fail "the save dialog stayed open"
poll_until grep -q "name=" "$exported" || fail "the file was not replaced after one question"

# the save dialog offers the preset's name: Return alone writes it, in the last folder
row_menu 2
menu_pick 1                  # Rename
type_into_dialog "Enter preset name" "Cathedral"
expect_stored_name "Cathedral" "the renamed preset" 0 2
row_menu 2
menu_pick_last
wait_window "Choose destination file" shown || fail "no save dialog opened"
xdotool key Return
wait_window "Choose destination file" gone || fail "the save dialog stayed open"
poll_until grep -q 'name="Cathedral"' "$WORK/Cathedral.kvp" && pass "the offered name was written at once" \
    || fail "no export at the offered name ($(ls "$WORK"))"

# a name typed with spaces after it is written without them
row_menu 2
menu_pick_last
type_into_dialog "Choose destination file" "$WORK/spaced.kvp   " Return
poll_until test -s "$WORK/spaced.kvp" && pass "the typed name was written without its spaces" \
    || fail "no export at the trimmed name ($(ls "$WORK"))"

# the open dialog takes a full path typed once too: imported into the empty slot 4
row_menu 3
menu_pick_last               # Import from file: the last item an empty slot enables
type_into_dialog "Choose file" "$WORK/Cathedral.kvp" Return
expect_stored_name "Cathedral" "the preset imported from the typed path" 0 3
expect_clean_exit

echo "== a rename while another program holds the database is refused as busy, in a notice"
start_app
settle_area "$(list_region)"
heldName="$(stored_name 0 2)"
databaseBefore="$(md5sum <"$DATABASE")"
# another program's sqlite3 holds the exclusive lock until its input ends
mkfifo "$WORK/other-program"
sqlite3 "$DATABASE" <"$WORK/other-program" >"$WORK/other-program.log" 2>&1 &
otherPid=$!
exec 7>"$WORK/other-program"
echo "BEGIN EXCLUSIVE;" >&7
locked() { ! sqlite3 "$DATABASE" "BEGIN IMMEDIATE; ROLLBACK;" 2>/dev/null; }
poll_until locked || fail "the other program did not take the lock"
row_menu 2
menu_pick 1                  # Rename
type_into_dialog "Enter preset name" "Never stored"
wait_window "Preset database busy" shown || fail "no notice said the database is busy"
if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then
    mkdir -p "$SORVANE_TEST_SHOTS"
    import -window root "$SORVANE_TEST_SHOTS/preset-rename-busy.png"
fi
xdotool key Return           # OK
wait_window "Preset database busy" gone || fail "the notice stayed open"
echo "ROLLBACK;" >&7
exec 7>&-
wait "$otherPid" || true
expect_eq "$(md5sum <"$DATABASE")" "$databaseBefore" "the database is unchanged"
expect_eq "$(stored_name 0 2)" "$heldName" "the preset keeps its name"
expect_clean_exit

finish
