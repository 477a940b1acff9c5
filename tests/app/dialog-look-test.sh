#!/usr/bin/env bash
# JUCE's own dialogs wear the product's dark look, under a private X server: Audio Settings
# (opened with a real click on Options) and the file dialog show no white list or field, no
# light-blue meter, and the file dialog's title in the text grey. A change of the audio
# device type (JACK, from a server on the dummy back-end, and ALSA, without devices here)
# resizes Audio Settings to its new content at once: its lists stay inside the window, and
# a forced repaint (xrefresh) changes nothing on the screen, neither where the window grew
# nor where it shrank. The server starts only once the window shows, as when a musician
# starts JACK after the program: choosing JACK then opens its device all the same, also
# when the server was stopped at the choice and answers only later. A
# message box (the notice of an unreadable preferences file, shown before the main window)
# has its warning sign whole inside the box, left of the title and the message.
# Usage: dialog-look-test.sh SORVANE2 SETTINGS_TOOL SCREEN_PROBE
APP="$1"
TOOL="$2"
PROBE="$3"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

own_jack_server
need jack_wait xdotool xwd xrefresh convert compare

height_is_not() { local w h x y; read -r w h x y < <(named_geometry "$1") && [ "$h" != "$2" ]; }

# Pixels of a colour (RRGGBB, per-channel tolerance) in a screen area: DUMP X Y W H RRGGBB TOL.
count() { "$PROBE" count "$@"; }

# Pixels of a screen area whose blue stands above their red: DUMP X Y W H. The product's
# greys, reds and black have none.
bluish() {
    "$PROBE" png "$1" "$WORK/bluish.png"
    convert "$WORK/bluish.png" -crop "${4}x${5}+${2}+${3}" +repage -fx '(b - r > 0.1) ? 1 : 0' \
        -format '%[fx:round(mean * w * h)]' info:
}

# A dialog area free of JUCE's light defaults: white lists and fields, a light-blue meter.
expect_dark() {
    local what="$1" dump="$2" x="$3" y="$4" w="$5" h="$6"
    expect_eq "$(count "$dump" "$x" "$y" "$w" "$h" ffffff 16)" 0 "white pixels in $what"
    expect_eq "$(bluish "$dump" "$x" "$y" "$w" "$h")" 0 "bluish pixels in $what"
}

# The dialog TITLE, once shown and settled, in a screenshot NAME (its path in dump, the
# dialog's "width height x y" in DIALOG), free of JUCE's light defaults: TITLE NAME WHAT.
expect_dark_dialog() {
    local w h x y
    pause 0.5
    DIALOG="$(named_geometry "$1")"
    read -r w h x y <<<"$DIALOG"
    settle_area "$x $y $w $h" || true
    dump="$(screenshot "$2")"
    expect_dark "$3" "$dump" "$x" "$y" "$w" "$h"
}

server_answers() { jack_wait -c 2>/dev/null | grep -qx running; }

start_xvfb

echo "== a message box"
# The margin the box keeps around what it draws, its frame aside.
MARGIN=6
mkdir -p "$(dirname "$PREFERENCES")"
printf 'not a preferences file' >"$PREFERENCES"
launch_app
if wait_window "Preferences error" shown; then
    expect_dark_dialog "Preferences error" message-box "the message box"
    read -r aw ah ax ay <<<"$DIALOG"
    # the sign in the accent red; the title's and message's rows in the text grey, above the
    # button row and inside the frame
    icon="$("$PROBE" bounds "$dump" "$ax" "$ay" "$aw" "$ah" ff3333 60)"
    text="$("$PROBE" bounds "$dump" $(( ax + 3 )) $(( ay + 3 )) $(( aw - 6 )) $(( ah - 60 )) 999999 40)"
    echo "      box $aw x $ah at $ax $ay, sign $icon, text $text"
    if [ "$icon" = none ] || [ "$text" = none ]; then
        fail "the message box shows no red sign ($icon) or no grey text ($text)"
    else
        read -r ix iy iw ih <<<"$icon"
        read -r tx ty tw th <<<"$text"
        [ "$iw" -ge 32 ] && [ "$ih" -ge 32 ] && pass "the sign is whole (${iw} x ${ih})" || fail "the sign is ${iw} x ${ih}, cut or tiny"
        if [ "$ix" -ge $(( ax + MARGIN )) ] && [ "$iy" -ge $(( ay + MARGIN )) ] \
             && [ $(( ix + iw )) -le $(( ax + aw - MARGIN )) ] && [ $(( iy + ih )) -le $(( ay + ah - MARGIN )) ]; then
            pass "the sign stands $MARGIN pixels or more inside the box"
        else
            fail "the sign ($icon) reaches the box's margin ($aw x $ah at $ax $ay)"
        fi
        [ $(( ix + iw + MARGIN )) -le "$tx" ] && pass "the sign is left of the text, clear of it" \
            || fail "the sign ($icon) runs into the text ($text)"
        [ "$iy" -lt $(( ty + th )) ] && [ $(( iy + ih )) -gt "$ty" ] && pass "the sign is beside the text" \
            || fail "the sign ($icon) is not beside the text ($text)"
    fi
    xdotool key Return
    wait_window "Preferences error" gone || fail "Return did not close the message box"
    within 30 window_geometry >/dev/null || fail "no main window after the message box"
    expect_clean_exit 30 "after the message box"
else
    fail "an unreadable preferences file was not told"
    stop_app KILL || true
fi

start_app
start_jackd
poll_until server_answers || { fail "the JACK server did not start"; tail -n 20 "$WORK/jackd.log"; finish; }
read -r W H X Y < <(window_geometry)
read -r EX EY < <(editor_origin)

echo "== Audio Settings"
xdotool mousemove $(( X + 8 + 30 )) $(( Y + 6 + 8 )) click 1       # Options, in the title bar
wait_window "Audio Settings" shown || { fail "Options opened no Audio Settings"; finish; }
expect_dark_dialog "Audio Settings" audio-settings "Audio Settings"
read -r dw dh dx dy <<<"$DIALOG"
lists="$(count "$dump" "$dx" "$dy" "$dw" "$dh" 000000 0)"
[ "$lists" -gt 1000 ] && pass "the lists are black ($lists pixels)" || fail "no black list in Audio Settings ($lists pixels)"

# The device type box: the first line under the title bar, from 0.35 of the width to 0.95.
# Each pick of the next type (Down from the current one, the first with none yet) switches
# between ALSA and JACK: the dialog grows to JACK's device and channels, and shrinks back.
step=0
for type in ALSA JACK ALSA; do
    step=$((step + 1))
    xdotool mousemove $(( dx + dw * 65 / 100 )) $(( dy + 53 )) click 1
    wait_window menu shown || fail "the device type list did not open"
    xdotool key Down Return
    wait_window menu gone || fail "the device type list stayed open"
    poll_until height_is_not "Audio Settings" "$dh" || fail "Audio Settings kept its height after choosing $type"
    read -r dw dh dx dy < <(named_geometry "Audio Settings")
    settle_area "0 0 $SCREEN_WIDTH $SCREEN_HEIGHT" || true
    dump="$(screenshot "audio-settings-$step-$type")"
    expect_dark "Audio Settings with $type" "$dump" "$dx" "$dy" "$dw" "$dh"
    # JUCE leaves a line's height below the last list: the window's foot shows no list there
    # (left of the resizer's corner)
    expect_eq "$(count "$dump" $(( dx + 4 )) $(( dy + dh - 14 )) $(( dw - 30 )) 10 000000 0)" 0 \
        "list pixels at the foot of Audio Settings with $type"
    xrefresh
    settle_area "0 0 $SCREEN_WIDTH $SCREEN_HEIGHT" || true
    again="$(screenshot "audio-settings-$step-$type-refreshed")"
    expect_eq "$(compare -metric AE -fuzz 5% "$dump" "$again" null: 2>&1 || true)" 0 \
        "pixels a forced repaint changed on the screen after choosing $type"
done

echo "== JACK chosen while its server is stopped: the choice completes once the server goes on"
# The type box's text, ALSA now; it reads JACK once the program has come back from a
# question the stopped server left unanswered.
type_box="$(( dx + dw * 35 / 100 )) $(( dy + 43 )) $(( dw * 60 / 100 )) 20"
alsa_shown="$(area_signature "$type_box")"
kill -STOP "$JACKD_PID"
xdotool mousemove $(( dx + dw * 65 / 100 )) $(( dy + 53 )) click 1
wait_window menu shown || fail "the device type list did not open"
xdotool key Down Return
wait_window menu gone || fail "the device type list stayed open"
poll_until area_is != "$alsa_shown" "$type_box" || fail "the type box did not change to JACK"
kill -CONT "$JACKD_PID"
if poll_until connected_as "SORVANE 2"; then pass "JACK's device opened once its server answered"; else fail_on_server "JACK's device did not open once its server answered"; fi
poll_until height_is_not "Audio Settings" "$dh" || fail "Audio Settings kept its height once the server answered"
read -r dw dh dx dy < <(named_geometry "Audio Settings")
settle_area "0 0 $SCREEN_WIDTH $SCREEN_HEIGHT" || true
dump="$(screenshot "audio-settings-jack-late")"
expect_dark "Audio Settings with JACK answering late" "$dump" "$dx" "$dy" "$dw" "$dh"

xdotool key Escape
wait_window "Audio Settings" gone || { fail "Escape did not close Audio Settings"; xdotool mousemove $(( dx + dw - 15 )) $(( dy + 12 )) click 1; }

echo "== the file dialog"
# A preset row's menu, "Import from file" (the item above the last).
xdotool mousemove $(( EX + 107 )) $(( EY + PRESET_LIST_Y + 2 * ROW_HEIGHT + ROW_HEIGHT / 2 )) click 3
wait_window menu shown || fail "no menu opened on a preset row"
xdotool key Up Up Return
wait_window "Choose file" shown || { fail "the file dialog did not open"; finish; }
expect_dark_dialog "Choose file" file-dialog "the file dialog"
read -r fw fh fx fy <<<"$DIALOG"
# the title, centred in the top 40 pixels: drawn in the text grey
title="$(count "$dump" $(( fx + fw / 4 )) "$fy" $(( fw / 2 )) 40 999999 40)"
[ "$title" -gt 20 ] && pass "the file dialog's title is grey ($title pixels)" || fail "no grey title on the file dialog ($title pixels)"
xdotool key Escape
wait_window "Choose file" gone || fail "Escape did not close the file dialog"

stop_app TERM || true
finish
