#!/usr/bin/env bash
# Runs the whole test suite N times (default 10) as ./test.sh runs it (ctest at one job per
# core, the X-display tests under xvfb-run) while one busy loop per core keeps the machine
# loaded, and prints the failures per test. A test that races the program's threads fails
# here long before it fails for a user. Exits non-zero when any run failed.
#   scripts/tests-under-load.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cores=$(nproc)
scripts/build.sh >/dev/null

busy=()
for ((i = 0; i < cores; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT

logs=$(mktemp -d /tmp/tests-under-load.XXXXXX)
declare -A failures=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.txt"
  start=$SECONDS
  (cd build && ctest --output-on-failure -j"$cores") >"$log" 2>&1 || true
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (see $log)")
  echo "run $run: $summary ($((SECONDS - start)) s)"
  # ctest lists each failed test as "  <number> - <name> (<Failed|Timeout|…>)".
  names=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^[[:space:]]*[0-9]+ - (.+) \([^)]*\)$/\1/p')
  if [ -n "$names" ]; then
    failed_runs=$((failed_runs + 1))
    while IFS= read -r name; do
      failures["$name"]=$((${failures["$name"]:-0} + 1))
      echo "  failed: $name"
    done <<<"$names"
  fi
done

echo "runs with a failure: $failed_runs of $runs (logs in $logs)"
for name in "${!failures[@]}"; do
  echo "${failures[$name]} $name"
done | sort -rn | sed 's/^/failures per test: /'
[ "$failed_runs" -eq 0 ]
