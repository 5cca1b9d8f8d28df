#!/usr/bin/env bash
# Repeated launches: starts the built program COUNT times, each on its own virtual display and
# private session bus with temporary home and XDG folders and a restored episode (a tone served
# over HTTP on PORT), presses Play over MPRIS, waits until it plays and quits it
# (SIGTERM, as the desktop does at log-out). A run that ends before it is asked to, or that
# ends in any other way than by that SIGTERM, is reported with its cause: its exit code or
# signal and the last lines it printed.
# Usage: scripts/launches.sh [COUNT] [PORT] [path/to/velloraph]   (PORT: a free one when not given,
# so that runs of several checkouts on one machine do not serve each other's episode)
# Ends with `figure:` lines; exits non-zero when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
port=${2:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
app=$(realpath "${3:-build/velloraph}")
root=$PWD

if [[ -n "${LAUNCH_INNER:-}" ]]; then
    # One run, inside dbus-run-session and xvfb-run. Prints one line: "ok", or "FAIL <cause>".
    mpris() {
        gdbus call --session --dest org.mpris.MediaPlayer2.velloraph --object-path /org/mpris/MediaPlayer2 "$@" 2>/dev/null
    }
    status() {
        mpris --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus | grep -o "'[A-Za-z]*'" | tr -d "'"
    }
    ended() { # waits for the program and sets $cause: how it ended
        wait "$app_pid"
        local code=$?
        if ((code > 128)); then cause="signal $((code - 128)) ($(kill -l $((code - 128))))"; else cause="exit code $code"; fi
    }
    "$app" >"$LAUNCH_LOG" 2>&1 &
    app_pid=$!
    step=started
    for _ in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || { ended; echo "FAIL before MPRIS appeared: $cause"; exit 0; }
        [[ -n "$(status)" ]] && { step=published; break; }
        sleep 0.05
    done
    [[ $step == published ]] || { kill -KILL "$app_pid"; echo "FAIL: MPRIS did not appear within 10 s"; exit 0; }
    mpris --method org.mpris.MediaPlayer2.Player.Play >/dev/null
    for _ in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || { ended; echo "FAIL after Play, before playing: $cause"; exit 0; }
        [[ "$(status)" == Playing ]] && { step=playing; break; }
        sleep 0.05
    done
    [[ $step == playing ]] || { kill -KILL "$app_pid"; echo "FAIL: not playing 10 s after Play (status $(status))"; exit 0; }
    sleep 0.5
    kill -0 "$app_pid" 2>/dev/null || { ended; echo "FAIL while playing: $cause"; exit 0; }
    kill -TERM "$app_pid"
    ended
    [[ $cause == "signal 15 (TERM)" ]] && echo ok || echo "FAIL after quit: $cause"
    exit 0
fi

work=$(mktemp -d)
trap 'kill "${server_pid:-0}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www"
# A two-minute tone as the episode, served over HTTP.
python3 scripts/tone-wav.py "$work/www/episode.wav" 120
python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
server_pid=$!
episode=http://127.0.0.1:$port/episode.wav
for _ in $(seq 100); do curl -sf -o /dev/null "$episode" && break; sleep 0.1; done
curl -sf -o /dev/null "$episode" || { echo "the episode server does not answer on port $port"; exit 2; }

failures=0
for run in $(seq "$count"); do
    home=$work/run
    rm -rf "$home"
    docs=$home/data/Velloraph/Documents
    mkdir -p "$docs" "$home/runtime"
    chmod 700 "$home/runtime"
    printf '[{"title":"Launch %s","pubDate":0,"descriptionLabel":"","author":"Local","streamUrl":"%s"}]' "$run" "$episode" >"$docs/currentEp.json"
    printf '12.5' >"$docs/currentEpTime.json"
    result=$(HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
        XDG_RUNTIME_DIR=$home/runtime VELLORAPH_AO=null VELLORAPH_DIRECTORY_URL=http://127.0.0.1:9 VELLORAPH_CLOUD_FOLDER= \
        LAUNCH_INNER=1 LAUNCH_LOG=$home/app.log \
        dbus-run-session -- xvfb-run -a -s '-screen 0 1280x800x24' "$root/scripts/launches.sh" 1 "$port" "$app" 2>&1 | tail -1)
    if [[ $result != ok ]]; then
        failures=$((failures + 1))
        echo "run $run: $result"
        tail -n 15 "$home/app.log" | sed 's/^/    /'
    fi
done
echo "figure: launches_runs $count count"
echo "figure: launches_failed $failures count"
((failures == 0))
