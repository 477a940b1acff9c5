#!/usr/bin/env bash
# The application under a private X server with a temporary home: the window takes the
# editor's size, the settings file is written on exit and restores the window position and
# the sound at the next start; one instance only; bad settings are survived.
# Usage: window-settings-test.sh SORVANE2 SETTINGS_TOOL
APP="$1"
TOOL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

# The window is the editor plus JUCE's title bar and a thin border.
check_window_size() {
    local width="$1" height="$2" editorHeight="$3"
    local frameX=$((width - EDITOR_WIDTH)) frameY=$((height - editorHeight))
    if [ "$frameX" -ge 0 ] && [ "$frameX" -le 8 ] && [ "$frameY" -ge $((frameX + 16)) ] && [ "$frameY" -le $((frameX + 40)) ]; then
        pass "window ${width}x${height} holds the ${EDITOR_WIDTH}x${editorHeight} editor"
    else
        fail "window ${width}x${height} does not fit a ${EDITOR_WIDTH}x${editorHeight} editor"
    fi
}

start_xvfb

echo "== first start: no settings"
start_app
read -r W H X Y < <(window_geometry)
check_window_size "$W" "$H" "$EDITOR_HEIGHT"
expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "window centred"

echo "== a second start hands over and ends"
status=0
timeout 30 "$APP" >"$WORK/second.log" 2>&1 || status=$?
expect_eq "$status" "0" "second instance exit status"
expect_eq "$(count_windows)" "1" "windows open"

echo "== a second start with another runtime folder, or after the lock file was deleted, ends too"
LOCK="$XDG_CONFIG_HOME/SORVANE 2/SORVANE 2.lock"
status=0
XDG_RUNTIME_DIR="$WORK/run-made-later" timeout 30 "$APP" >"$WORK/second-other-run.log" 2>&1 || status=$?
expect_eq "$status:$(count_windows)" "0:1" "exit status and windows, second start with a missing runtime folder"
rm -f "$LOCK"
lock_file_back() { [ -f "$LOCK" ]; }
poll_until lock_file_back && pass "the running program makes its deleted lock file again" \
    || fail "no lock file at $LOCK after deleting it"
status=0
timeout 30 "$APP" >"$WORK/second-after-delete.log" 2>&1 || status=$?
expect_eq "$status:$(count_windows)" "0:1" "exit status and windows, second start after the lock file was deleted"

echo "== another user's instance does not stop a start"
mkdir -p "$WORK/other-home" "$WORK/other-run"
chmod 700 "$WORK/other-run"
HOME="$WORK/other-home" XDG_CONFIG_HOME="$WORK/other-home/.config" XDG_RUNTIME_DIR="$WORK/other-run" "$APP" >"$WORK/other.log" 2>&1 &
OTHER_PID=$!
for _ in $(seq $((300 * TIME_SCALE))); do
    [ "$(count_windows)" = "2" ] && break
    kill -0 "$OTHER_PID" 2>/dev/null || break
    sleep 0.1
done
expect_eq "$(count_windows)" "2" "windows open with another user's instance"
kill -TERM "$OTHER_PID" 2>/dev/null || true
status=0; wait "$OTHER_PID" || status=$?
expect_eq "$status" "0" "the other user's instance ends cleanly"

status=0; stop_app TERM || status=$?
expect_eq "$status" "0" "exit status after SIGTERM"
[ -f "$SETTINGS" ] && pass "settings file written" || fail "no settings file at $SETTINGS"
expect_eq "$(setting windowX) $(setting windowY)" "$X $Y" "stored window position"
expect_eq "$("$TOOL" state-get "$SETTINGS" preset reverb)" "TA_HALL" "stored sound: reverb"
if [ -f "$SORVANE_COMMON_DATA_DIR/factory-presets.db" ]; then
    [ -s "$XDG_CONFIG_HOME/Kelvane/SORVANE 2/presets.db" ] && pass "user presets seeded from the factory" \
        || fail "no user presets.db"
fi

echo "== second start: stored position, sound and a closed drawer"
"$TOOL" set "$SETTINGS" windowX 100
"$TOOL" set "$SETTINGS" windowY 60
"$TOOL" state-set "$SETTINGS" preset reverb TA_PLATE
"$TOOL" state-set "$SETTINGS" TA_MASTER wet_level -6
sed -i 's/name="drawerOpenAtStartup" val="1"/name="drawerOpenAtStartup" val="0"/' "$PREFERENCES"
grep -q 'name="drawerOpenAtStartup" val="0"' "$PREFERENCES" || fail "preferences.xml has no drawerOpenAtStartup"

start_app
read -r W H X Y < <(window_geometry)
expect_eq "$X $Y" "100 60" "window at the stored position"
check_window_size "$W" "$H" "$EDITOR_CLOSED_HEIGHT"
status=0; stop_app INT || status=$?
expect_eq "$status" "0" "exit status after SIGINT"
expect_eq "$(setting windowX) $(setting windowY)" "100 60" "position stored again"
expect_eq "$("$TOOL" state-get "$SETTINGS" preset reverb)" "TA_PLATE" "sound restored and stored: reverb"
expect_eq "$(awk '{ printf "%.2f", $1 }' <<<"$("$TOOL" state-get "$SETTINGS" TA_MASTER wet_level)")" "-6.00" \
          "sound restored and stored: wet level"

echo "== SIGHUP, SIGQUIT and SIGUSR1 end cleanly and save, as SIGTERM does"
for signal in HUP QUIT USR1; do
    # Without a settings file only the application's save can make one.
    rm -f "$SETTINGS"
    start_app
    read -r W H X Y < <(window_geometry)
    status=0; stop_app "$signal" || status=$?
    expect_eq "$status" "0" "exit status after SIG$signal"
    expect_eq "$(setting windowX) $(setting windowY)" "$X $Y" "settings saved after SIG$signal"
done

echo "== a stored position off every screen"
"$TOOL" set "$SETTINGS" windowX 5000
"$TOOL" set "$SETTINGS" windowY -3000
start_app
read -r W H X Y < <(window_geometry)
expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "window moved onto the screen, centred"
stop_app TERM || fail "exit status"

echo "== unreadable audio set-up and sound"
"$TOOL" set "$SETTINGS" audioSetup '<DEVICESETUP deviceType="'
"$TOOL" set "$SETTINGS" filterState '12.ABCDEFGHIJKLMNOP'   # decodes, but is no state block
start_app
stop_app TERM || fail "exit status with bad settings"
expect_eq "$("$TOOL" state-get "$SETTINGS" preset reverb)" "TA_HALL" "bad state ignored: initial sound stored"

echo "== a stored sound whose size cannot be read"
"$TOOL" set "$SETTINGS" filterState '-1.VkMyIQ'
start_app
read -r W H X Y < <(window_geometry)
check_window_size "$W" "$H" "$EDITOR_CLOSED_HEIGHT"
stop_app TERM || fail "exit status with a negative state size"
expect_eq "$("$TOOL" state-get "$SETTINGS" preset reverb)" "TA_HALL" "unreadable size ignored: initial sound stored"

echo "== hostile audio set-ups are refused, never hang or read other files"
deep="$(printf '<a>%.0s' $(seq 30000))"
for setup in '<DEVICESETUP deviceType="ALSA">x<?p?>y</DEVICESETUP>' \
             '<?xml version="1.0"?><!DOCTYPE PROPERTIES SYSTEM "/dev/zero"><DEVICESETUP/>' \
             '<!DOCTYPE DEVICESETUP [<!ENTITY a "x&a;">]><DEVICESETUP deviceType="&a;"/>' \
             "$deep"; do
    "$TOOL" set "$SETTINGS" audioSetup "$setup"
    start_app
    status=0; stop_app TERM || status=$?
    expect_eq "$status" "0" "exit status with audio set-up ${setup:0:40}"
done

echo "== a saved JACK set-up without a JACK server is kept, and the title bar says so"
JACK_SETUP='<?xml version="1.0" encoding="UTF-8"?><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>'
"$TOOL" set "$SETTINGS" audioSetup "$JACK_SETUP"
start_app
read -r W H X Y < <(window_geometry)
notice="$(count_accent_pixels $((X + 76)) $((Y + 4)) 140 18)"
if [ "$notice" -ge 20 ]; then pass "\"No audio device\" in the title bar ($notice red pixels)"; else fail "no device notice ($notice red pixels)"; fi
stop_app TERM || fail "exit status without JACK"
setup="$(setting audioSetup || true)"
case "$setup" in
    *'deviceType="JACK"'*'audioOutputDeviceName="system"'*) pass "the JACK set-up is kept" ;;
    *) fail "stored audio set-up without JACK: $setup" ;;
esac

echo "== a stored set-up with channel lists up to their length limit is kept, a longer one refused"
ones="$(printf '1%.0s' $(seq 4096))"
for row in "4096 kept" "4097 refused"; do
    read -r length outcome <<<"$row"
    "$TOOL" set "$SETTINGS" audioSetup "${JACK_SETUP%/>} audioDeviceOutChans=\"${ones}$( [ "$length" -gt 4096 ] && echo 1 )\"/>"
    start_app
    stop_app TERM || fail "exit status with a channel list of $length digits"
    setup="$(setting audioSetup || true)"
    case "$setup" in
        *'deviceType="JACK"'*) now=kept ;;
        *) now=refused ;;
    esac
    expect_eq "$now" "$outcome" "a stored JACK set-up with a channel list of $length digits"
done

echo "== a settings file that is not one"
head -c 4096 /dev/urandom >"$SETTINGS"
start_app
stop_app TERM || fail "exit status with a corrupt settings file"
expect_eq "$(setting windowX) $(setting windowY)" "$X $Y" "a fresh settings file written"

echo "== a stored position near the integer limit"
for position in "2147483000 60" "60 2147483000" "2147483647 2147483647"; do
    read -r PX PY <<<"$position"
    "$TOOL" set "$SETTINGS" windowX "$PX"
    "$TOOL" set "$SETTINGS" windowY "$PY"
    start_app
    read -r W H X Y < <(window_geometry)
    expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "window at $PX, $PY centred"
    if [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le "$SCREEN_WIDTH" ] && [ $((Y + H)) -le "$SCREEN_HEIGHT" ]; then
        pass "window at $PX, $PY fully on screen"
    else
        fail "window at $PX, $PY not fully on screen: ${W}x${H} at $X, $Y"
    fi
    stop_app TERM || fail "exit status after a position near the integer limit"
done

echo "== settings files in forms this program never writes are kept beside, under a memory limit"
# JUCE's compressed form ("CPRP" and zlib) of one value of 6 GB: the same flushed deflate
# block repeated, about 6 MB on disk. Its checksum is wrong, which a reader finds only at the end.
write_compressed_bomb() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
compressor = zlib.compressobj(9)
head = compressor.compress(struct.pack("<i", 1) + b"filterState\0") + compressor.flush(zlib.Z_FULL_FLUSH)
chunk = compressor.compress(b"A" * (16 << 20)) + compressor.flush(zlib.Z_FULL_FLUSH)
with open(sys.argv[1], "wb") as out:
    out.write(b"CPRP" + head)
    for _ in range(384):
        out.write(chunk)
    out.write(compressor.compress(b"\0") + compressor.flush())
PY
}
# JUCE's XML form, nested deeper than its parser's stack allows.
write_deep_xml() {
    { printf '<?xml version="1.0"?><PROPERTIES>'; printf '<a>%.0s' $(seq 200000); } >"$1"
}
# A normal start takes under 200 MB of address space; reading the 6 GB value would end the
# program at 1 GB long before it showed its window. AddressSanitizer reserves terabytes of
# address space at start, so its build runs without the limit.
MEMORY_LIMIT_KB=$((1024 * 1024))
if grep -q -a -m1 __asan_init "$APP"; then MEMORY_LIMIT_KB=unlimited; fi
UNLIMITED_APP="$APP"
APP="$WORK/limited-app"
printf '#!/usr/bin/env bash\nulimit -v %s\nexec "%s" "$@"\n' "$MEMORY_LIMIT_KB" "$UNLIMITED_APP" >"$APP"
chmod +x "$APP"
set_aside_copies() { find "$(dirname "$SETTINGS")" -maxdepth 1 -name "$(basename "$SETTINGS").broken-*"; }
for form in write_compressed_bomb write_deep_xml; do
    set_aside_copies | xargs -r -d '\n' rm -f
    "$form" "$SETTINGS"
    cp "$SETTINGS" "$WORK/crafted"
    start_app
    read -r W H X Y < <(window_geometry)
    expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "$form: started with default settings, centred"
    copy="$(set_aside_copies)"
    if [ -n "$copy" ] && cmp -s "$copy" "$WORK/crafted"; then pass "$form: the file is kept beside"; else fail "$form: no unchanged copy beside $SETTINGS"; fi
    stop_app TERM || fail "$form: exit status"
    expect_eq "$(setting windowX) $(setting windowY)" "$X $Y" "$form: a fresh settings file written"
done

echo "== a compressed settings file that cannot be moved aside is neither read nor replaced"
# An immutable file cannot be renamed, even by root. A file system without the attribute
# cannot make one: the check is then left out, and says so.
set_aside_copies | xargs -r -d '\n' rm -f
write_compressed_bomb "$SETTINGS"
cp "$SETTINGS" "$WORK/crafted"
if chattr +i "$SETTINGS" 2>/dev/null; then
    cleanup_extra() { chattr -i "$SETTINGS" 2>/dev/null || true; }
    start_app
    read -r W H X Y < <(window_geometry)
    expect_eq "$X $Y" "$(((SCREEN_WIDTH - W) / 2)) $(((SCREEN_HEIGHT - H) / 2))" "started with default settings, centred"
    grep -q "It cannot be moved aside and is left as it is" "$WORK/app-$APP_RUN.log" \
        && pass "told that the file is left as it is" || fail "not told that the file cannot be moved"
    stop_app TERM || fail "exit status with a settings file that cannot be moved"
    chattr -i "$SETTINGS"
    if cmp -s "$SETTINGS" "$WORK/crafted"; then pass "the file is left as it was"; else fail "the unreadable settings file was changed"; fi
    expect_eq "$(set_aside_copies)" "" "no copy made"
else
    echo "skipped: this file system cannot make $SETTINGS immutable"
fi
rm -f "$SETTINGS"
APP="$UNLIMITED_APP"

finish
