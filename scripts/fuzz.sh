#!/usr/bin/env bash
# Runs one fuzz target: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the targets with clang (ASan + UBSan) in build-fuzz, seeds the target's corpus from
# tests/fixtures and fuzz/seeds on its first run, fuzzes for SECONDS, then replays the corpus
# to find its slowest input. Ends with `figure:` lines; exits non-zero on a crash, a leak, a
# timeout or a failed check (the input is kept under build-fuzz/artifacts/TARGET/).
# `scripts/fuzz.sh --list` names the targets; `scripts/fuzz.sh --build` only builds them all.
#
# The campaign: scripts/fuzz.sh --campaign EXECUTIONS [TARGET...] runs each target (all when
# none is named) until it has executed EXECUTIONS inputs, at most VELLORAPH_FUZZ_JOBS (3) at
# once under nice, with corpora, failing inputs and logs outside the checkout in
# VELLORAPH_FUZZ_CAMPAIGN_DIR (/tmp/fuzz-campaign). A campaign may be stopped and started again:
# each target goes on from its kept corpus and counts the executions of all its sessions.
# VELLORAPH_FUZZ_CAMPAIGN_SECONDS, when set, ends each session after that many seconds (so that
# every target gets its turn before a given time). It runs copies of the binaries, so a rebuild
# meanwhile does not disturb it. `scripts/fuzz.sh --report` prints the campaign's figures so
# far: executions, executions per second, crashes, leaks and the slowest input of each target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VELLORAPH_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(feed_parser feed_date feed_duration opml records library_files settings keyed_archive xml_text
         id3_chapters download_path show_notes audio_probe)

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

# Seeds a new corpus folder: fixtures of the matching kind (with the selector byte the target
# reads first, where it has one) and the hand-made seeds under fuzz/seeds.
seed_corpus() {
  local target=$1 corpus=$2 fixtures=$root/tests/fixtures kind file
  [ -d "$corpus" ] && return
  mkdir -p "$corpus"
  case $target in
    feed_parser|xml_text) cp "$fixtures"/feed-* "$fixtures"/not-a-feed.html "$corpus"/ ;;
    opml) cp "$fixtures"/opml-* "$corpus"/ ;;
    # Feeds whose descriptions hold HTML, read whole as markup.
    show_notes)
      cp "$fixtures"/feed-html-entities.xml "$fixtures"/feed-misnested-description.xml "$fixtures"/feed-unclosed-cdata.xml \
        "$fixtures"/feed-items-missing-values.xml "$fixtures"/not-a-feed.html "$corpus"/ ;;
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
}

# The slowest input of a corpus, "N ms FILE". Every input is replayed once (libFuzzer prints
# "Executed FILE in N ms"); that is wall-clock time, which a busy machine stretches, and the
# first input of a process also pays for start-up work, so the five slowest are timed three
# times more each and keep their best.
slowest_input() {
  # `sed -n 1,5p` and not `head`: head leaves before sort has written everything, and sort's
  # SIGPIPE would fail the whole pipeline under pipefail.
  local binary=$1 corpus=$2 ms file
  find "$corpus" -type f -print0 |
    xargs -0 -n 500 "$binary" -close_fd_mask=2 2>&1 |
    sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' | sort -rn | sed -n 1,5p |
    while read -r ms file; do
      "$binary" -close_fd_mask=2 "$file" "$file" "$file" 2>&1 |
        sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | sort -n | sed -n 1p | sed "s|\$| ms $file|"
    done | sort -n | tail -1
}

# The executions of one session log: its final count, or its last status line while it runs.
session_executions() {
  local log=$1 count
  count=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' "$log" | tail -1)
  [ -n "$count" ] || count=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  echo "${count:-0}"
}

# The executions of all sessions of a target so far.
target_executions() {
  local dir=$1 target=$2 total=0 log
  for log in "$dir/logs/$target"/*.log; do
    [ -e "$log" ] && total=$((total + $(session_executions "$log")))
  done
  echo "$total"
}

# Sessions of a target: on from its earlier sessions (the corpus is kept) until the target has
# executed `executions` inputs in all, or a session fails. Each session's exit status is kept
# next to its log. A session runs at most VELLORAPH_FUZZ_SESSION_RUNS (250,000) inputs: in one
# long session ASan's allocator came to take most of the time (650 inputs a second fell to 120
# within the hour), and a fresh process is fast again. With VELLORAPH_FUZZ_CAMPAIGN_SECONDS a
# target gets one session.
campaign_target() {
  local target=$1 executions=$2 dir=$3 left session status
  seed_corpus "$target" "$dir/corpus/$target"
  mkdir -p "$dir/artifacts/$target" "$dir/logs/$target"
  while left=$((executions - $(target_executions "$dir" "$target"))); [ "$left" -gt 0 ]; do
    [ "$left" -le "${VELLORAPH_FUZZ_SESSION_RUNS:-250000}" ] || left=${VELLORAPH_FUZZ_SESSION_RUNS:-250000}
    session=$dir/logs/$target/$(date +%Y%m%d-%H%M%S-%N)
    # A generous hang limit: under nice on a busy machine an input may wait seconds for the
    # processor. Slow inputs are found by the replay of the report, at normal priority.
    # -reload=0: a session is the only one fuzzing its corpus, and listing and reading a corpus
    # of a thousand files every second (libFuzzer's default) took more time than the target.
    set +e
    nice -n 19 "$dir/bin/fuzz_$target" -runs="$left" -max_total_time="${VELLORAPH_FUZZ_CAMPAIGN_SECONDS:-0}" -reload=0 \
      -timeout=300 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target/" \
      "$dir/corpus/$target" >"$session.log" 2>&1
    status=$?
    set -e
    echo "$status" >"$session.status"
    [ "$status" = 0 ] && [ -z "${VELLORAPH_FUZZ_CAMPAIGN_SECONDS:-}" ] || break
  done
}

# The figures of every target the campaign has started, over all its sessions: executions,
# the executions per second of its latest session, crashes, leaks, and its slowest input.
campaign_report() {
  local dir=$1 folder target latest total rate state crashes leaks slowest
  for folder in "$dir"/logs/*/; do
    target=$(basename "$folder")
    latest=$(ls "$folder"*.log | tail -1)
    total=$(target_executions "$dir" "$target")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\)/\1/p' "$latest" | tail -1)
    [ -n "$rate" ] || rate=$(sed -n 's/.* exec\/s: \([0-9]*\).*/\1/p' "$latest" | tail -1)
    if [ ! -e "${latest%.log}.status" ]; then
      state=running
    elif [ "$(cat "${latest%.log}.status")" = 72 ]; then
      state=interrupted # libFuzzer's status after SIGINT, with its statistics written
    elif [ "$(cat "${latest%.log}.status")" != 0 ]; then
      state="failed (exit $(cat "${latest%.log}.status"))"
    else
      state=ended
    fi
    crashes=$(find "$dir/artifacts/$target" -type f \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' \) | wc -l)
    leaks=$(find "$dir/artifacts/$target" -type f -name 'leak-*' | wc -l)
    slowest=$(slowest_input "$dir/bin/fuzz_$target" "$dir/corpus/$target")
    slowest=${slowest:-0 ms}
    echo "$target: $state, $total executions (latest session ${rate:-0}/s), $crashes crashes, $leaks leaks," \
      "slowest input $slowest"
    echo "figure: fuzz_campaign_${target}_executions $total count"
    echo "figure: fuzz_campaign_${target}_executions_per_second ${rate:-0} count"
    echo "figure: fuzz_campaign_${target}_crashes $crashes count"
    echo "figure: fuzz_campaign_${target}_leaks $leaks count"
    echo "figure: fuzz_campaign_${target}_slowest_input ${slowest%% *} ms"
  done
}

campaign() {
  local executions=$1 dir=${VELLORAPH_FUZZ_CAMPAIGN_DIR:-/tmp/fuzz-campaign} jobs=${VELLORAPH_FUZZ_JOBS:-3} target
  shift
  local chosen=("$@")
  [ ${#chosen[@]} -gt 0 ] || chosen=("${targets[@]}")
  build_targets >/dev/null
  mkdir -p "$dir/bin" "$dir/logs"
  for target in "${chosen[@]}"; do
    cp --remove-destination "$build/fuzz/fuzz_$target" "$dir/bin/"
  done
  for target in "${chosen[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
      wait -n || true
    done
    campaign_target "$target" "$executions" "$dir" &
  done
  wait
  campaign_report "$dir"
}
case ${1:-} in
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  --build) build_targets; exit 0 ;;
  --campaign)
    if [[ ! ${2:-} =~ ^[0-9]+$ ]]; then
      echo "usage: scripts/fuzz.sh --campaign EXECUTIONS [TARGET...]" >&2
      exit 2
    fi
    shift; campaign "$@"; exit 0 ;;
  --report) campaign_report "${VELLORAPH_FUZZ_CAMPAIGN_DIR:-/tmp/fuzz-campaign}"; exit 0 ;;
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
corpus=$build/corpus/$target
seed_corpus "$target" "$corpus"

artifacts=$build/artifacts/$target
mkdir -p "$artifacts"
log=$build/logs/$target.log
mkdir -p "$(dirname "$log")"
# Output of the code under test (console lines) is dropped; libFuzzer and the sanitizers
# still report. -timeout is libFuzzer's hang limit; the replay below checks the 100 ms goal.
set +e
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -reload=0 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" >"$log" 2>&1
status=$?
set -e
if [ $status -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz target $target failed (exit $status); inputs kept in $artifacts" >&2
  exit $status
fi
executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)

slowest=$(slowest_input "$build/fuzz/fuzz_$target" "$corpus")
slowest=${slowest:-0 ms}

echo "figure: fuzz_${target}_executions ${executions:-0} count"
echo "figure: fuzz_${target}_corpus_inputs $(find "$corpus" -type f | wc -l) count"
echo "figure: fuzz_${target}_slowest_input ${slowest%% *} ms"
