#!/usr/bin/env bash
# The settings file on a disk that takes no more: quitting keeps the last run's file and
# says so on standard error; settings and preferences behind symbolic links are written
# where the links lead, a private file stays private, and what killed writes left beside
# them goes at the next start; preset renames past a file-size limit, with SIGXFSZ at its
# default, are told as failed writes and the program lives; a settings file found empty
# or cut short at start is kept beside under a name of its own, each time, and the user
# is told.
# Usage: settings-storage-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"
need xdotool

[ -f "$SORVANE_COMMON_DATA_DIR/factory-presets.db" ] || { echo "FAIL: no factory presets at $SORVANE_COMMON_DATA_DIR"; exit 1; }

SETTINGS_FOLDER="$(dirname "$SETTINGS")"
set_aside_copies() { find "$SETTINGS_FOLDER" -maxdepth 1 -name "$(basename "$SETTINGS").broken-*" | sort; }
# (the instance lock lives in the same folder)
folder_listing() { (cd "$SETTINGS_FOLDER" && ls -A | grep -v -x "SORVANE 2.lock"); }

start_xvfb

echo "== a first run writes its settings"
start_app
expect_clean_exit
"$TOOL" set "$SETTINGS" windowX 100
"$TOOL" set "$SETTINGS" windowY 60
cp "$SETTINGS" "$WORK/good"
size="$(stat -c %s "$SETTINGS")"
# The limit below must be smaller than every settings file the program writes.
if [ "$size" -gt 2048 ]; then pass "settings file of $size bytes"; else fail "settings file of only $size bytes"; fi

echo "== quitting after loading another sound, on a disk that takes no file over 1 KB"
# Writes past the limit fail with EFBIG (SIGXFSZ ignored, as it stays across exec). The
# program's output reaches its log through a process started before the limit, which a
# build that says more at start (a debug one) would otherwise fill.
UNLIMITED_APP="$APP"
APP="$WORK/limited-app"
printf '#!/usr/bin/env bash\ntrap "" XFSZ\nexec > >(cat) 2>&1\nulimit -f 1\nexec "%s" "$@"\n' "$UNLIMITED_APP" >"$APP"
chmod +x "$APP"
start_app
read -r W H X Y < <(window_geometry)
expect_eq "$X $Y" "100 60" "started with the stored position"
load_preset_row 4
expect_clean_exit
if cmp -s "$SETTINGS" "$WORK/good"; then pass "the last run's settings file is kept byte for byte"; else fail "the settings file was changed by a failed write"; fi
expect_eq "$(folder_listing)" "$(basename "$SETTINGS")" "no temporary file left beside"
log="$WORK/app-$APP_RUN.log"
if grep -q "^Storage error: $SETTINGS could not be written: " "$log" && grep -q "not saved" "$log"; then
    pass "the failed save is told on standard error"
else
    fail "no storage error on standard error: $(cat "$log")"
fi
APP="$UNLIMITED_APP"

echo "== settings and preferences behind links, a private settings file, and what killed writes left"
# As a dotfile manager keeps them: each file is a link into another folder, and stays one.
DOTFILES="$WORK/dotfiles"
DATA_FOLDER="$(dirname "$PREFERENCES")"
mkdir -p "$DOTFILES"
"$TOOL" set "$SETTINGS" windowX -100
mv "$SETTINGS" "$DOTFILES/settings.bin"
ln -s "$DOTFILES/settings.bin" "$SETTINGS"
chmod 600 "$DOTFILES/settings.bin"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="showTooltips" val="1"/>\n</PROPERTIES>\n' \
    >"$DOTFILES/preferences.xml"
rm -f "$PREFERENCES"
ln -s "$(realpath --relative-to="$DATA_FOLDER" "$DOTFILES/preferences.xml")" "$PREFERENCES"
[ -f "$PREFERENCES" ] || fail "the relative link to the preferences does not lead to them"
leftovers=(".SORVANE 2.bin.tmp4242" "SORVANE 2_temp1a2b3c4d.bin")
data_leftovers=(".preferences.xml.tmp77-2" "preferences_tempdeadbeef.xml" "presets_temp0badf00d.db")
users=("SORVANE 2.bin.tmp" "notes_temp1.txt")
for name in "${leftovers[@]}" "${users[@]}"; do echo "partial" >"$SETTINGS_FOLDER/$name"; done
for name in "${data_leftovers[@]}"; do echo "partial" >"$DATA_FOLDER/$name"; done
echo "partial" >"$DOTFILES/.settings.bin.tmp31337"
start_app
read -r W H X Y < <(window_geometry)
for name in "${leftovers[@]}"; do [ ! -e "$SETTINGS_FOLDER/$name" ] && pass "left by a killed write, removed: $name" || fail "still there: $name"; done
for name in "${data_leftovers[@]}"; do [ ! -e "$DATA_FOLDER/$name" ] && pass "left by a killed write, removed: $name" || fail "still there: $name"; done
[ ! -e "$DOTFILES/.settings.bin.tmp31337" ] && pass "removed beside the file the link leads to" || fail "a leftover beside the linked file stayed"
for name in "${users[@]}"; do [ -e "$SETTINGS_FOLDER/$name" ] && pass "not the program's, kept: $name" || fail "a file of the user's was removed: $name"; done
poll_until grep -q smartConnectedSlot "$DOTFILES/preferences.xml" || true
if [ -L "$PREFERENCES" ] && grep -q 'name="smartConnectedSlot;9;5"' "$DOTFILES/preferences.xml"; then
    pass "the preferences were written where their link leads, and it stays a link"
else
    fail "preferences link: $(ls -l "$PREFERENCES")"
fi
expect_clean_exit
if [ -L "$SETTINGS" ] && [ "$(readlink "$SETTINGS")" = "$DOTFILES/settings.bin" ]; then
    pass "the settings file stays a link"
else
    fail "the settings link was replaced: $(ls -l "$SETTINGS")"
fi
expect_eq "$("$TOOL" get "$DOTFILES/settings.bin" windowX)" "$X" "the settings written where the link leads"
expect_eq "$(stat -c %a "$DOTFILES/settings.bin")" "600" "the private settings file stays private"
expect_eq "$(ls -A "$DOTFILES" | sort | tr '\n' ' ')" "preferences.xml settings.bin " "nothing left beside the linked files"
rm "$SETTINGS" "$PREFERENCES" "${users[@]/#/$SETTINGS_FOLDER/}"
cp "$DOTFILES/settings.bin" "$SETTINGS"
cp "$DOTFILES/preferences.xml" "$PREFERENCES"
cp "$SETTINGS" "$WORK/good"

echo "== renaming presets on a disk that takes no file over 1 KB, SIGXFSZ as the system leaves it"
# Unlike above, the signal a write past the limit raises keeps its default action, which
# ends a program that does not ignore it (status 153).
DATABASE="$DATA_FOLDER/presets.db"
databaseBefore="$(md5sum <"$DATABASE")"
UNLIMITED_APP="$APP"
APP="$WORK/limited-app-default-xfsz"
printf '#!/usr/bin/env bash\nexec > >(cat) 2>&1\nulimit -f 1\nexec env --default-signal=XFSZ "%s" "$@"\n' "$UNLIMITED_APP" >"$APP"
chmod +x "$APP"
start_app
for attempt in 1 2 3; do
    settle_area "$(list_region)"
    preset_row 0 click 3
    wait_window menu shown || fail "no menu on the first preset row ($attempt)"
    xdotool key Down
    pause 0.1
    xdotool key Return                # Rename
    wait_window menu gone || fail "the menu stayed open"
    wait_window "Enter preset name" shown || fail "no name dialog ($attempt)"
    xdotool type --delay 15 -- "Renamed $attempt"
    xdotool key Return
    wait_window "Enter preset name" gone || fail "the name dialog stayed open ($attempt)"
    if wait_window "Save error" shown; then
        pass "rename $attempt: the failed write is told"
        xdotool key Return
        wait_window "Save error" gone || fail "the notice stayed open"
    else
        fail "rename $attempt: no notice of the failed write"
    fi
    if app_ended; then
        status=0
        wait "$APP_PID" || status=$?
        fail "the program ended at rename $attempt, with status $status"
        APP_PID=""
        break
    fi
done
[ -z "$APP_PID" ] || expect_clean_exit
expect_eq "$(md5sum <"$DATABASE")" "$databaseBefore" "the preset database is unchanged"
if cmp -s "$SETTINGS" "$WORK/good"; then pass "the settings file is kept byte for byte"; else fail "the settings file was changed by a failed write"; fi
expect_eq "$(folder_listing)" "$(basename "$SETTINGS")" "no temporary file left beside"
APP="$UNLIMITED_APP"

echo "== an empty and a cut-short settings file are each kept beside, and told"
: >"$WORK/crafted-empty"
head -c $(( size / 2 )) "$WORK/good" >"$WORK/crafted-cut"
for form in empty cut; do
    cp "$WORK/crafted-$form" "$SETTINGS"
    start_app
    read -r W H X Y < <(window_geometry)
    expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "$form: started with default settings, centred"
    if wait_window "Settings error" shown; then
        pass "$form: the user is told"
        xdotool key Return
        wait_window "Settings error" gone || fail "$form: Return did not close the notice"
    else
        fail "$form: no notice"
    fi
    grep -q "^Settings error: The settings file could not be read:" "$WORK/app-$APP_RUN.log" \
        && pass "$form: told on standard error too" || fail "$form: nothing on standard error"
    expect_clean_exit 30 "($form)"
    expect_eq "$(setting windowX) $(setting windowY)" "$X $Y" "$form: a fresh settings file written"
done
mapfile -t copies < <(set_aside_copies)
expect_eq "${#copies[@]}" "2" "copies kept beside"
for form in empty cut; do
    found=no
    for copy in "${copies[@]}"; do cmp -s "$copy" "$WORK/crafted-$form" && found=yes; done
    expect_eq "$found" "yes" "the $form file is kept unchanged"
done

finish
