#!/usr/bin/env bash
# The program installed as the README says: its "Installing" steps, run as written in a
# fresh copy of the source (tracked and new files, no build folder) with the scratch
# prefix for /usr/local and without sudo, build only the program's target and must
# install the program, its data, the manual, the desktop entry and the icon, and nothing
# else. Started from there with a fresh home (and XDG_CONFIG_HOME set), the program finds
# its factory presets without being told where they are. A store left empty while no
# factory file was found is seeded once one is; a store its user emptied stays empty.
# Usage: install-test.sh CMAKE SOURCE_FOLDER SCRATCH_FOLDER [COMPILER_LAUNCHER]
# The scratch folder keeps its build between runs (only what changed is built again);
# the files the install names are removed from it before every run.
CMAKE="$1"
SOURCE="$2"
SCRATCH="$3"
LAUNCHER="${4:-}"
TOOL=""

# The compiler cache is found before the test's own home replaces HOME.
if [ -n "$LAUNCHER" ] && command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
fi
source "$(dirname "${BASH_SOURCE[0]}")/app-test-lib.sh"

# The program must find its data by itself.
unset SORVANE_COMMON_DATA_DIR
need python3 desktop-file-validate tar

PREFIX="$WORK/prefix"
APP="$PREFIX/bin/sorvane2"
FACTORY="$PREFIX/share/sorvane2/factory-presets.db"
export XDG_CONFIG_HOME="$WORK/xdg-config"
USER_STORE="$XDG_CONFIG_HOME/Kelvane/SORVANE 2/presets.db"
INSTALLED_FILES="bin/sorvane2
share/applications/sorvane2.desktop
share/icons/hicolor/scalable/apps/sorvane2.svg
share/sorvane2/SORVANE 2 Manual.pdf
share/sorvane2/factory-presets.db"

echo "== a fresh copy of the source"
CLONE="$SCRATCH/source"
rm -rf "$CLONE"
mkdir -p "$CLONE"
if git -C "$SOURCE" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$SOURCE" && git ls-files -z --cached --others --exclude-standard \
         | tar --null --files-from - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$CLONE"
else
    (cd "$SOURCE" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$CLONE"
fi
[ -f "$CLONE/README.md" ] || { fail "the source was not copied"; finish; }
# A build kept from an earlier run comes back without the program and its data, as on a
# fresh clone: only building the program's target makes them again.
if [ -d "$SCRATCH/kept-build" ]; then
    mv "$SCRATCH/kept-build" "$CLONE/build"
    rm -rf "$CLONE/build/app/sorvane2" "$CLONE/build/share"
fi

echo "== the README's install steps"
STEPS="$(sed -n '/^## Installing/,/^## /p' "$CLONE/README.md" | sed -n 's/^    //p')"
[ "$(wc -l <<<"$STEPS")" -eq 3 ] || fail "the README's Installing section holds $(wc -l <<<"$STEPS") command lines, not 3"
grep -q -- '--build build --target sorvane2$' <<<"$STEPS" || fail "the README's build step is not the program's target alone"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ -n "$LAUNCHER" ]; then
    export CMAKE_C_COMPILER_LAUNCHER="$LAUNCHER" CMAKE_CXX_COMPILER_LAUNCHER="$LAUNCHER"
    export CCACHE_BASEDIR="$CLONE"
fi
step=0
while IFS= read -r line; do
    step=$((step + 1))
    command="${line//\/usr\/local/$PREFIX}"
    command="${command#sudo }"
    command="${command/#cmake /$CMAKE }"
    echo "\$ $command"
    status=0
    (cd "$CLONE" && eval "$command") >"$WORK/step-$step.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        pass "step $step exits 0: $line"
    else
        tail -n 30 "$WORK/step-$step.log"
        fail "step $step exits $status: $line"
    fi
done <<<"$STEPS"
# Kept for the next run (outside the copy, which the next run replaces).
[ -d "$CLONE/build" ] && mv "$CLONE/build" "$SCRATCH/kept-build"

expect_eq "$(cd "$PREFIX" 2>/dev/null && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)" \
          "$INSTALLED_FILES" "installed files"
[ -x "$APP" ] || { fail "$APP is not executable"; finish; }
pass "the program is executable"
[ "$(head -c 5 "$PREFIX/share/sorvane2/SORVANE 2 Manual.pdf")" = "%PDF-" ] && pass "the manual is a PDF" \
    || fail "the installed manual is no PDF"
desktop-file-validate "$PREFIX/share/applications/sorvane2.desktop" && pass "desktop entry valid" \
    || fail "desktop-file-validate refuses the desktop entry"
expect_eq "$(grep -E '^(Exec|Icon)=' "$PREFIX/share/applications/sorvane2.desktop" | tr '\n' ' ')" \
          "Exec=sorvane2 Icon=sorvane2 " "desktop entry names the program and its icon"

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
