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

if [ "$status" -ne 0 ]; then
    echo "fuzz run failed; failing input(s):"
    ls -1 "$work/artifacts"/* 2>/dev/null || true
fi
exit "$status"
