#!/usr/bin/env bash
# The settings file on a disk that takes no more: quitting keeps the last run's file and
# says so on standard error; a settings file found empty or cut short at start is kept
# beside under a name of its own, each time, and the user is told.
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
