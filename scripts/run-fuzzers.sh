#!/usr/bin/env bash
# Runs every libFuzzer target in the given folder for a number of seconds each, starting
# from its committed corpus (fuzz/corpus/<target>/). New inputs go to a scratch copy, so the
# committed corpus stays small. A crash fails the run; its input is kept under
# fuzz-crashes/ to be added to the corpus as a regression case once mended.
# Prints one line per target: "fuzz NAME: N executions in S s".
set -uo pipefail
dir=$1; seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
crashes=$root/fuzz-crashes
mkdir -p "$crashes"
failed=0
for f in "$dir"/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  scratch=$(mktemp -d)
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$scratch/"
  log=$(mktemp)
  if "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/$name-" "$scratch" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} executions in ${seconds} s"
  else
    failed=1
    echo "fuzz $name: FAILED, input kept in $crashes"
    tail -n 60 "$log"
  fi
  rm -rf "$scratch" "$log"
done
exit $failed
