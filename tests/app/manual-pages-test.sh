#!/usr/bin/env bash
# The typeset manual read as a person reads it: its text as copied out of the PDF
# (pdftotext) and its pages as drawn (pdftoppm). Paths copy with the ASCII tilde that a
# shell expands; the manual names what the window shows and says what a listener may take
# for a fault; no page but the last ends far above its foot, and no word runs off a page.
# Usage: manual-pages-test.sh MANUAL.pdf
MANUAL="$1"
set -euo pipefail

FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok:   $*"; }
for tool in pdftotext pdftoppm pdfinfo convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done
[ "$(head -c 5 "$MANUAL" 2>/dev/null)" = "%PDF-" ] || { echo "FAIL: no PDF at $MANUAL (the manual's target builds it)"; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sorvane2-manual.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Line breaks and hyphenation go: the checks read the text as one line of words.
pdftotext -enc UTF-8 "$MANUAL" "$WORK/manual.txt"
tr '\n' ' ' <"$WORK/manual.txt" | sed -e 's/- //g' -e 's/  */ /g' >"$WORK/flat.txt"

if grep -q $'\u02dc' "$WORK/manual.txt"; then
    fail "a small tilde (U+02DC) in the text: $(grep -o ".\{0,12\}"$'\u02dc'".\{0,20\}" "$WORK/manual.txt" | head -n 3 | tr '\n' ' ')"
else
    pass "no small tilde (U+02DC) in the text"
fi

# TEXT WHAT: the text, as copied, holds TEXT.
expect_text() {
    if grep -qF -- "$1" "$WORK/flat.txt"; then pass "$2"; else fail "$2: no \"$1\" in the text"; fi
}
expect_text "~/.config/Kelvane/SORVANE 2/presets.db" "the presets' path copies as a shell path"
expect_text "~/.config/SORVANE 2/SORVANE 2.bin" "the settings' path copies as a shell path"
expect_text "Src1 Radial" "Source's first smart radial fader is named"
expect_text "Src2 Radial" "Source's second smart radial fader is named"
expect_text "exactly two output channels" "Audio Settings: what the output channels are"
expect_text "inserts the new bank before the selected one" "where + puts a new bank"
expect_text "will be replaced by the factory bank" "the restore's confirmation names the banks it replaces"
expect_text "the reverb is muted" "moving Size mutes the tail"
expect_text "over 150 ms, then the new one fades in over another 150 ms, starting from silence" "switching algorithms does not overlap"
expect_text "not the measured reverberation time" "Time is no RT60"
# the table of tails, one row per algorithm, read as laid out
pdftotext -enc UTF-8 -layout "$MANUAL" "$WORK/layout.txt"
for algorithm in Hall Plate Room Inverse "Spaces Small" "Spaces Large" Source; do
    grep -qE -- "^ *$algorithm +(about [0-9.]+ s|no decay)" "$WORK/layout.txt" && pass "the tail of $algorithm against its Time" \
        || fail "no line on how $algorithm's Time relates to its tail"
done
expect_text "Inverse is nearly mono" "Inverse's left and right are nearly the same"
expect_text "A sine at full scale reads +12 dB and a sine at -12 dBFS about 0 dB" "the gate's threshold scale against dBFS"
expect_text "a threshold of -10 dB leaves the gate open for a signal at -12 dBFS" "the threshold's example"

# The pages as drawn: the lowest row of ink on each page but the last (a page ending far
# above its foot holds a block pushed whole onto the next), and no ink in the outer margins.
pdftoppm -r 30 -gray "$MANUAL" "$WORK/page"
pages=("$WORK"/page-*.pgm)
[ "${#pages[@]}" -ge 2 ] || fail "the manual has ${#pages[@]} page(s)"
for ((i = 0; i < ${#pages[@]}; ++i)); do
    read -r w h x y ink_w ink_h < <(convert "${pages[$i]}" -negate -threshold 30% \
        -format '%w %h %@\n' info: | sed -E 's/([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)/\3 \4 \1 \2/')
    bottom=$((y + ink_h)); right=$((x + ink_w))
    if [ "$i" -lt $(( ${#pages[@]} - 1 )) ] && [ $((bottom * 100)) -lt $((h * 78)) ]; then
        fail "page $((i + 1)) ends at $((bottom * 100 / h)) % of its height"
    fi
    # the body keeps an inch left and right (30 pixels at 30 dpi): a quarter inch is left
    if [ "$x" -lt 8 ] || [ "$right" -gt $((w - 8)) ]; then
        fail "page $((i + 1)) has ink in its outer margin (columns $x to $right of $w)"
    fi
done
pass "${#pages[@]} pages, each but the last filled to its foot, none with ink in its margins"

if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
echo "all checks passed"
