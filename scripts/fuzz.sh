#!/usr/bin/env bash
# Runs one fuzz target: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the targets with clang (ASan + UBSan) in build-fuzz, seeds the target's corpus from
# tests/fixtures and fuzz/seeds on its first run, fuzzes for SECONDS, then replays the corpus
# to find its slowest input. Ends with `figure:` lines; exits non-zero on a crash, a leak, a
# timeout or a failed check (the input is kept under build-fuzz/artifacts/TARGET/).
# `scripts/fuzz.sh --list` names the targets; `scripts/fuzz.sh --build` only builds them all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VELLORAPH_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(feed_parser feed_date feed_duration opml records library_files settings keyed_archive xml_text
         id3_chapters download_path)

build_targets() {
  local launcher=()
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAPH_FUZZ=ON \
    "${launcher[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" "$@"
}

case ${1:-} in
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  --build) build_targets; exit 0 ;;
esac
if [ $# -lt 2 ] || [[ ! " ${targets[*]} " =~ " $1 " ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]; TARGET one of: ${targets[*]}" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
# The smoke runs under CTest share one build made beforehand.
if [ -z "${VELLORAPH_FUZZ_NO_BUILD:-}" ]; then
  build_targets --target "fuzz_$target" >/dev/null
fi

# The seeds: fixtures of the matching kind (with the selector byte the target reads first,
# where it has one) and the hand-made seeds under fuzz/seeds.
corpus=$build/corpus/$target
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  fixtures=$root/tests/fixtures
  case $target in
    feed_parser|xml_text) cp "$fixtures"/feed-* "$fixtures"/not-a-feed.html "$corpus"/ ;;
    opml) cp "$fixtures"/opml-* "$corpus"/ ;;
    records)
      for kind in 0 1 2 3; do
        for file in "$fixtures"/*.json; do
          { printf "\\x0$kind"; cat "$file"; } > "$corpus/$kind-$(basename "$file")"
        done
      done ;;
  esac
  if [ -d "$root/fuzz/seeds/$target" ]; then
    cp "$root/fuzz/seeds/$target"/* "$corpus"/
  fi
fi

artifacts=$build/artifacts/$target
mkdir -p "$artifacts"
log=$build/logs/$target.log
mkdir -p "$(dirname "$log")"
# Output of the code under test (console lines) is dropped; libFuzzer and the sanitizers
# still report. -timeout is libFuzzer's hang limit; the replay below checks the 100 ms goal.
set +e
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" >"$log" 2>&1
status=$?
set -e
if [ $status -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz target $target failed (exit $status); inputs kept in $artifacts" >&2
  exit $status
fi
executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)

# Replays every corpus input once and takes the slowest (libFuzzer prints "Executed FILE in N ms").
slowest=$(find "$corpus" -type f -print0 |
  xargs -0 -n 500 "$build/fuzz/fuzz_$target" -close_fd_mask=2 2>&1 |
  sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | sort -n | tail -1)

echo "figure: fuzz_${target}_executions ${executions:-0} count"
echo "figure: fuzz_${target}_corpus_inputs $(find "$corpus" -type f | wc -l) count"
echo "figure: fuzz_${target}_slowest_input ${slowest:-0} ms"
