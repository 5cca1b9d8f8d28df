#!/usr/bin/env bash
# End-to-end check of the listening position across a restart, on a virtual display and a
# private session bus, with the null audio output and temporary home and XDG folders:
#   1. a local HTTP server serves a generated two-minute WAV episode;
#   2. "currentEp.json" names that episode and "currentEpTime.json" holds 30;
#   3. the program starts (restoring the episode paused at 30 s), the desktop's Play command
#      (MPRIS) starts it, it plays until the position it saves has passed 34 s, and the
#      program is ended (SIGTERM);
#   4. the saved position must have moved past 30 s;
#   5. the program starts again: the restored episode stands paused at the saved position.
# Usage: scripts/e2e-restore.sh [path/to/velloraph]
source "$(dirname "$0")/e2e-common.sh" "$@"

if [[ -z "${E2E_INNER:-}" ]]; then
    e2e_temporary_home

    python3 scripts/tone-wav.py "$work/www/episode.wav" 120
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # A static server that answers byte ranges, as podcast hosts do.
    python3 - "$work/www" "$port" >/dev/null 2>&1 <<'PY' &
import http.server, os, re, sys
root, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_HEAD(self):
        self.answer(False)
    def do_GET(self):
        self.answer(True)
    def answer(self, body):
        path = os.path.join(root, os.path.basename(self.path.split("?")[0]))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        first, last = 0, len(data) - 1
        match = re.match(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if match and match.group(1):
            first = int(match.group(1))
            last = int(match.group(2)) if match.group(2) else last
        self.send_response(206 if match else 200)
        self.send_header("Content-Type", "audio/wav")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        if match:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
        self.end_headers()
        if body:
            try:
                self.wfile.write(data[first:last + 1])
            except (BrokenPipeError, ConnectionResetError):
                pass
http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
    server_pid=$!
    for _ in $(seq 100); do
        curl -sfI "http://127.0.0.1:$port/episode.wav" >/dev/null && break
        sleep 0.1
    done

    docs=$XDG_DATA_HOME/Velloraph/Documents
    printf '[{"title":"Restart Check","pubDate":0,"descriptionLabel":"","author":"Local","streamUrl":"http://127.0.0.1:%s/episode.wav"}]' \
        "$port" >"$docs/currentEp.json"
    printf '30' >"$docs/currentEpTime.json"

    E2E_INNER=1 E2E_DOCS=$docs dbus-run-session -- xvfb-run -a "$0" "$app"
    exit $?
fi

docs=$E2E_DOCS
mpris() {
    gdbus call --session --dest org.mpris.MediaPlayer2.velloraph --object-path /org/mpris/MediaPlayer2 "$@"
}
property() {
    mpris --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"
}
start_app() {
    "$app" >"$docs/../app-$1.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 100); do
        if mpris --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: the program did not publish its media controls"
    exit 1
}
position_seconds() {
    property Position | sed -E 's/.*<int64 ([0-9-]+)>.*/\1/' | awk '{ printf "%.1f", $1 / 1000000 }'
}
# Whether the position saved in currentEpTime.json is at least $1 seconds.
saved_at_least() {
    awk -v s="$(cat "$docs/currentEpTime.json")" -v least="$1" 'BEGIN { exit !(s >= least) }'
}

start_app first
sleep 2
echo "first start: status $(property PlaybackStatus), position $(position_seconds) s"
mpris --method org.mpris.MediaPlayer2.Player.Play >/dev/null
# The program saves the position while it plays; it is ended once that has passed 34 s (the
# minute is only a bound, for a program that never gets there).
for _ in $(seq 600); do
    saved_at_least 34 || ! kill -0 "$app_pid" 2>/dev/null && break
    sleep 0.1
done
echo "after play: status $(property PlaybackStatus), position $(position_seconds) s"
kill -TERM "$app_pid"
wait "$app_pid" || true
saved=$(cat "$docs/currentEpTime.json")
echo "saved position after quitting: $saved s"
if ! saved_at_least 34; then
    echo "FAIL: the position heard after the restore was not saved"
    exit 1
fi

start_app second
# The restored position shows once the media controls are published, as the program restores
# the episode before it takes any request; two seconds more let a player that moved on by
# itself show that.
sleep 2
restored=$(position_seconds)
status=$(property PlaybackStatus)
echo "second start: status $status, position $restored s"
kill -TERM "$app_pid"
wait "$app_pid" || true
if ! awk -v s="$saved" -v r="$restored" 'BEGIN { exit !(r >= s - 0.5 && r <= s + 0.5) }'; then
    echo "FAIL: restored at $restored s instead of $saved s"
    exit 1
fi
echo "PASS: restored paused at the saved position"
