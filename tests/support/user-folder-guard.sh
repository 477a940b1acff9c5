#!/usr/bin/env bash
# The guard of the user's own files: CTest runs the suites with XDG_CONFIG_HOME pointing
# at GUARD, a stand-in for a desktop user's configuration folder that holds a marked
# "preferences.xml" and "presets.db" where the product keeps them. Every test must point
# the product's folders at its own (tests/support/ProductFolders.h, product-folders.sh),
# so after the run both files are byte for byte as they were and nothing else is there.
#   user-folder-guard.sh set-up GUARD     lays out the guard (before every other test)
#   user-folder-guard.sh check GUARD      fails, naming what changed (after all of them)
set -euo pipefail

mode="$1"
guard="$2"
# The originals are kept beside the guard, where no product code looks.
reference="$guard.reference"
data="Kelvane/SORVANE 2"

case "$mode" in
    set-up)
        rm -rf "$guard" "$reference"
        mkdir -p "$reference/$data"
        marker="user-folder guard $(date +%s%N) $$"
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PREFERENCES guard="%s"/>\n' "$marker" \
            >"$reference/$data/preferences.xml"
        # not a database: a product that opened it would set it aside as damaged
        printf 'SQLite format 3 stand-in: %s\n' "$marker" >"$reference/$data/presets.db"
        cp -a "$reference" "$guard"
        echo "guard laid out in $guard"
        ;;
    check)
        status=0
        for file in preferences.xml presets.db; do
            if ! cmp -s "$reference/$data/$file" "$guard/$data/$file"; then
                echo "FAIL: the user's $data/$file was changed, replaced or removed by a test"
                status=1
            fi
        done
        extra="$(cd "$guard" && find . -mindepth 1 ! -path "./Kelvane" ! -path "./$data" \
                     ! -path "./$data/preferences.xml" ! -path "./$data/presets.db" | sort)"
        if [ -n "$extra" ]; then
            echo "FAIL: tests created files in the user's configuration folder:"
            echo "$extra"
            status=1
        fi
        [ "$status" -eq 0 ] && echo "ok: the user's configuration folder is untouched"
        exit "$status"
        ;;
    *)
        echo "usage: $0 set-up|check GUARD" >&2
        exit 2
        ;;
esac
