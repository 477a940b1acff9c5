#!/usr/bin/env bash
# A bank put on the clipboard by another program, pasted from the bank list's menu in the
# real program under a private X server: a bank of 128 presets (1.24 MB, sent in parts as
# desktop programs send large texts) is pasted whole, every preset as the other program
# offered it; from a program that stops sending halfway, the paste says the clipboard text
# could not be read whole, the window goes on answering and the store is unchanged.
# Usage: clipboard-paste-test.sh SORVANE2 SETTINGS_TOOL CLIPBOARD_OWNER
APP="$1"
TOOL="$2"
OWNER="$3"
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

need xdotool sqlite3 python3 import convert

DATABASE="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/presets.db"
FACTORY="$SORVANE_COMMON_DATA_DIR/factory-presets.db"
BANK="$WORK/big-bank.kvb"
OWNER_PID=""

[ -f "$FACTORY" ] || { echo "FAIL: no factory presets at $SORVANE_COMMON_DATA_DIR"; exit 1; }

cleanup_extra() { end_owner; }

end_owner() {
    if [ -n "$OWNER_PID" ]; then
        kill "$OWNER_PID" 2>/dev/null || true
        wait "$OWNER_PID" 2>/dev/null || true
        OWNER_PID=""
    fi
}

# Another program holds the clipboard with the bank file: MODE (as ClipboardOwner takes it).
own_clipboard() {
    end_owner
    "$OWNER" "$1" "$BANK" >"$WORK/owner.out" 2>"$WORK/owner.err" &
    OWNER_PID=$!
    owning() { grep -q owning "$WORK/owner.out"; }
    poll_until owning || { fail "the other program did not take the clipboard: $(cat "$WORK/owner.err")"; return 1; }
}

# The bank the other program offers: the factory sounds over and over in 128 slots, as
# this program writes a bank record.
python3 - "$FACTORY" "$BANK" <<'EOF'
import base64, sqlite3, sys
from xml.sax.saxutils import quoteattr
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT c.content FROM presets p JOIN presetcontents c ON c.contentid = p.contentid ORDER BY p.presetindex").fetchall()
lines = ['<?xml version="1.0" encoding="UTF-8"?>', '',
         '<bank manager_format_version="1" name="Big Bank" product_name="SORVANE 2">']
for index in range(128):
    content = base64.b64encode(rows[index % len(rows)][0]).decode()
    lines.append('  <preset manager_format_version="1" name=%s flag="0" product_name="SORVANE 2"\n'
                 '          content="%s" index="%d"/>' % (quoteattr("Pad %d" % index), content, index))
lines.append('</bank>')
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
EOF
size=$(stat -c %s "$BANK")
[ "$size" -gt 1200000 ] || fail "the bank to paste is only $size bytes"

# Opens the bank list's menu below its rows (the background menu: Paste, Create new,
# Import from file, each item a sixth of its height) and clicks Paste, its first item.
paste_from_background_menu() {
    local ex ey w h x y
    read -r ex ey < <(editor_origin)
    xdotool mousemove "$(( ex + LIST_X + 100 ))" "$(( ey + PRESETS_Y + 16 + 6 * ROW_HEIGHT ))"
    pause 0.2
    xdotool click 3
    wait_window menu shown || { fail "no menu opened below the banks"; return; }
    poll_until named_geometry menu >/dev/null || true
    read -r w h x y < <(named_geometry menu)
    xdotool mousemove "$(( x + w / 3 ))" "$(( y + h / 6 ))"
    pause 0.2
    xdotool click 1
    wait_window menu gone || fail "the menu stayed open"
}

num_banks() { sqlite3 "$DATABASE" "SELECT count(*) FROM banks"; }
banks_are() { [ "$(num_banks)" = "$1" ]; }

# "name|content digest" of every filled slot of a bank, in slot order: BANK_POSITION.
bank_digest() {
    sqlite3 "$DATABASE" "SELECT p.name || '|' || hex(c.content) FROM presets p
                         JOIN banks b ON b.bankid = p.bankid AND b.bankindex = $1
                         JOIN presetcontents c ON c.contentid = p.contentid ORDER BY p.presetindex" | md5sum
}

# The same of the bank file.
file_digest() {
    python3 - "$BANK" <<'EOF' | md5sum
import base64, sys, xml.etree.ElementTree as tree
for preset in tree.parse(sys.argv[1]).getroot():
    print(preset.get("name") + "|" + base64.b64decode(preset.get("content")).hex().upper())
EOF
}

start_xvfb

echo "== a bank of 128 presets, 1.24 MB, from another program"
own_clipboard serve
start_app
expect_eq "$(num_banks)" "1" "the factory bank alone"
paste_from_background_menu
poll_until banks_are 2 || true
expect_eq "$(num_banks)" "2" "a bank after the paste"
expect_eq "$(sqlite3 "$DATABASE" "SELECT name FROM banks WHERE bankindex = 1")" "Big Bank" "the pasted bank's name"
expect_eq "$(sqlite3 "$DATABASE" "SELECT count(*) FROM presets p JOIN banks b ON b.bankid = p.bankid
                                  WHERE b.bankindex = 1 AND p.contentid IS NOT NULL")" "128" "presets in the pasted bank"
expect_eq "$(bank_digest 1)" "$(file_digest)" "every pasted preset as the other program offered it (name, content)"

echo "== from a program that stops sending halfway"
own_clipboard stall
before="$(sqlite3 "$DATABASE" "SELECT count(*) FROM presets") $(bank_digest 1)"
paste_from_background_menu
if wait_window "Clipboard error" shown; then
    pass "the paste says the clipboard could not be read"
    pause 0.5                    # the notice is painted as it is mapped
    read -r w h x y < <(named_geometry "Clipboard error")
    import -window root png:- 2>/dev/null | convert - -crop "${w}x${h}+${x}+${y}" +repage "$WORK/clipboard-error.png"
    if [ -n "${SORVANE_TEST_SHOTS:-}" ]; then mkdir -p "$SORVANE_TEST_SHOTS"; cp "$WORK/clipboard-error.png" "$SORVANE_TEST_SHOTS/"; fi
    xdotool key Return
    wait_window "Clipboard error" gone || fail "the notice stayed open after Return"
else
    fail "no notice after a paste from a program that stopped sending"
fi
expect_eq "$(sqlite3 "$DATABASE" "SELECT count(*) FROM presets") $(bank_digest 1)" "$before" "the store after the failed paste"
expect_eq "$(num_banks)" "2" "banks after the failed paste"
end_owner
expect_clean_exit

finish
