#!/usr/bin/env bash
# One timed libFuzzer run of a target with a fixed seed:
#   run-fuzz.sh TARGET SECONDS DICTIONARY WORKDIR INPUTDIR...
# New corpus entries go to WORKDIR/corpus, a failing input to WORKDIR/artifacts (its
# path is printed); copy it into tests/fuzz/regressions/<target>/ and commit it.
set -euo pipefail

target="$1" seconds="$2" dictionary="$3" work="$4"
shift 4

mkdir -p "$work/corpus" "$work/artifacts"
echo "fuzz run: $(basename "$target"), seed 1, ${seconds} s"

status=0
"$target" -max_total_time="$seconds" -seed=1 -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="$dictionary" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$@" || status=$?

# The failing input is also printed (Base64), so a CI log that outlives its build folder
# still holds it: base64 -d > tests/fuzz/regressions/<target>/<short-name>.
if [ "$status" -ne 0 ]; then
    echo "fuzz run failed (seed 1); failing input(s):"
    for input in "$work/artifacts"/*; do
        [ -f "$input" ] || continue
        echo "$input ($(stat -c %s "$input") bytes), Base64:"
        base64 -w 0 "$input"
        echo
    done
fi
exit "$status"
