#!/usr/bin/env bash
# Runs every benchmark program in the given folder, then repeats the summary lines
# ("ratio NAME: X", "figure NAME: X UNIT") of all of them at the end.
set -uo pipefail
dir=$1
summary=$(mktemp)
status=0
for b in "$dir"/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  # No colour codes: they would stick to the start of the next summary line.
  if ! "$b" --benchmark_color=false 2>&1 | tee -a "$summary"; then status=1; fi
done
echo
echo "== summary"
grep -E '^(ratio|figure) ' "$summary" || true
rm -f "$summary"
exit $status
