#!/usr/bin/env bash
# Two runs of the resource tool draw byte-identical images and pack identical archives.
# Usage: skin-deterministic-test.sh RESOURCE_TOOL TYPEFACE
set -euo pipefail
TOOL="$1"
TYPEFACE="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-skin.XXXXXX")"
trap 'rm -rf "$work"' EXIT

for run in 1 2; do
    mkdir -p "$work/$run/fonts"
    cp "$TYPEFACE" "$work/$run/fonts/"
    "$TOOL" images "$work/$run/images" "$TYPEFACE"
    "$TOOL" pack "$work/$run.zip" "$work/$run" fonts images
done

cmp "$work/1.zip" "$work/2.zip"
echo "identical archives: $(wc -c <"$work/1.zip") bytes"
