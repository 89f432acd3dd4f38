#!/usr/bin/env bash
# Runs every libFuzzer target in the given folder for a number of seconds each.
set -euo pipefail
dir=$1; seconds=${2:-30}
for f in "$dir"/*; do
  [ -x "$f" ] || continue
  echo "== $(basename "$f") for ${seconds}s"
  corpus=$(mktemp -d)
  "$f" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
