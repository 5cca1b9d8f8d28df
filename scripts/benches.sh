#!/usr/bin/env bash
# Runs every built bench (build/bench/NAME) in its short form, `NAME --quick`, several at a
# time, and checks what each printed against bench/figures.txt. Prints one line for each bench
# that ran well, and a FAIL line naming the bench (and the figure) for each that exited non-zero,
# ran past the time limit, left out a figure of the list or printed one the list does not name,
# and for a built bench that the list does not name; a failed bench's last lines follow.
# The benches run without the desktop's display (offscreen, or on a virtual X server of their
# own); their output is kept in build/bench-logs/NAME.log.
# Usage: scripts/benches.sh
# Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
limit=120 # seconds a bench's short form may take
# Programs built beside the benches that measure nothing on their own: bench/startup runs qt_floor.
helpers=(qt_floor)
logs=$root/build/bench-logs
work=$(mktemp -d) # the benches' working folder (bench/mirror makes its files there)
trap 'rm -rf "$work"' EXIT
rm -rf "$logs"
mkdir -p "$logs"
unset DISPLAY WAYLAND_DISPLAY

# The figures of each listed bench, separated by spaces ("" for a bench that prints none).
declare -A listed=()
while read -r bench figure; do
    [[ -z $bench || $bench == \#* ]] && continue
    listed[$bench]+="${figure:+$figure }"
done <bench/figures.txt

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

benches=()
for path in build/bench/*; do
    [[ -f $path && -x $path ]] || continue
    name=$(basename "$path")
    if [[ " ${helpers[*]} " == *" $name "* ]]; then
        continue
    elif [[ -z ${listed[$name]+listed} ]]; then
        fail "$name: a built bench that bench/figures.txt does not list"
    else
        benches+=("$name")
    fi
done
for name in "${!listed[@]}"; do
    [[ -x build/bench/$name ]] || fail "$name: listed in bench/figures.txt but not built"
done

# As many benches at a time as there are cores; each writes its exit status and seconds to NAME.status.
run() {
    local name=$1 start=$SECONDS status
    (cd "$work" && timeout -k 10 "$limit" "$root/build/bench/$name" --quick) >"$logs/$name.log" 2>&1
    status=$?
    echo "$status $((SECONDS - start))" >"$logs/$name.status"
}
for name in "${benches[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do
        wait -n
    done
    run "$name" &
done
wait

for name in "${benches[@]}"; do
    log=$logs/$name.log
    read -r status seconds <"$logs/$name.status"
    before=$failures
    if ((status == 124 || status == 137)); then
        fail "$name: still running after $limit s, stopped"
    else
        ((status == 0)) || fail "$name: exited with status $status"
        for figure in ${listed[$name]}; do
            grep -q "^figure: $figure " "$log" || fail "$name: figure $figure missing"
        done
        for figure in $(sed -n 's/^figure: \([^ ]*\) .*/\1/p' "$log"); do
            [[ " ${listed[$name]}" == *" $figure "* ]] || fail "$name: figure $figure printed but not listed in bench/figures.txt"
        done
    fi
    if ((failures > before)); then
        tail -n 15 "$log" | sed 's/^/    /'
    else
        echo "ok $name in $seconds s (figures: $(grep -c '^figure: ' "$log"))"
    fi
done
((failures == 0))
