#!/usr/bin/env bash
# The installed program as a new user meets it: `cmake --install` into a fresh prefix
# gives bin/sorvane2, share/sorvane2/factory-presets.db and a valid desktop entry with
# its icon; started from there with a fresh home (and XDG_CONFIG_HOME set), the program
# finds its factory presets without being told where they are. A store left empty while
# no factory file was found is seeded once one is; a store its user emptied stays empty.
# Usage: install-test.sh CMAKE BUILD_FOLDER
CMAKE="$1"
BUILD="$2"
TOOL=""
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

# The program must find its data by itself.
unset SORVANE_COMMON_DATA_DIR
export JACK_DEFAULT_SERVER="sorvane-e2e-none-$$"
need python3
need desktop-file-validate

PREFIX="$WORK/prefix"
APP="$PREFIX/bin/sorvane2"
FACTORY="$PREFIX/share/sorvane2/factory-presets.db"
export XDG_CONFIG_HOME="$WORK/xdg-config"
USER_STORE="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/presets.db"

# "name|filled slots" of every bank of a preset database, in bank order.
banks() {
    python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for name, filled in db.execute("SELECT b.name, COUNT(p.contentid) FROM banks b "
                               "LEFT JOIN presets p ON p.bankid = b.bankid "
                               "GROUP BY b.bankid ORDER BY b.bankindex"):
    print(f"{name}|{filled}")
PY
}

empty_store() {
    python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("DELETE FROM presets; DELETE FROM banks; DELETE FROM presetcontents;")
db.commit()
PY
}

echo "== cmake --install"
"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install"; finish; }
for file in bin/sorvane2 share/sorvane2/factory-presets.db share/applications/sorvane2.desktop \
            share/icons/hicolor/scalable/apps/sorvane2.svg; do
    [ -e "$PREFIX/$file" ] && pass "installed $file" || fail "not installed: $file"
done
[ -x "$APP" ] && pass "the program is executable" || fail "$APP is not executable"
desktop-file-validate "$PREFIX/share/applications/sorvane2.desktop" && pass "desktop entry valid" \
    || fail "desktop-file-validate refuses the desktop entry"
expect_eq "$(grep -E '^(Exec|Icon)=' "$PREFIX/share/applications/sorvane2.desktop" | tr '\n' ' ')" \
          "Exec=sorvane2 Icon=sorvane2 " "desktop entry names the program and its icon"
FACTORY_BANKS="$(banks "$FACTORY")"
[ -n "$FACTORY_BANKS" ] && pass "factory database holds $(wc -l <<<"$FACTORY_BANKS") bank(s)" || fail "empty factory database"

start_xvfb

echo "== first start of the installed program"
start_app
stop_app TERM || fail "exit status"
expect_eq "$(banks "$USER_STORE")" "$FACTORY_BANKS" "user store holds the factory banks"
[ -f "$XDG_CONFIG_HOME/SORVANE 2/SORVANE 2.bin" ] && pass "settings under XDG_CONFIG_HOME" \
    || fail "no settings file under $XDG_CONFIG_HOME"
[ ! -e "$HOME/.config" ] && pass "nothing written to ~/.config" || fail "files written to ~/.config"

echo "== a start without the factory file leaves the store empty; the next start with it seeds it"
rm -rf "$XDG_CONFIG_HOME"
mv "$FACTORY" "$WORK/factory-presets.db"
start_app
stop_app TERM || fail "exit status"
expect_eq "$(banks "$USER_STORE")" "" "store empty without a factory file"
mv "$WORK/factory-presets.db" "$FACTORY"
start_app
stop_app TERM || fail "exit status"
expect_eq "$(banks "$USER_STORE")" "$FACTORY_BANKS" "store seeded once the factory file is back"

echo "== a store its user emptied stays empty"
empty_store "$USER_STORE"
start_app
stop_app TERM || fail "exit status"
expect_eq "$(banks "$USER_STORE")" "" "emptied store not seeded again"

finish
