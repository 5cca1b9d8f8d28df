#!/usr/bin/env bash
# End-to-end check that an OPML file opened at launch adds to the library on disk instead of
# replacing it, with a window that never gets the focus: on a virtual display (xvfb-run, no
# window manager) and a private session bus, with temporary home and XDG folders.
#   1. the documents folder holds a previous run's library: three subscriptions, two played
#      marks; a synced folder is set, so every save is mirrored;
#   2. a local HTTP server serves two RSS feeds that an OPML file lists;
#   3. `velloraph subscriptions.opml` starts; nothing gives its window the focus;
#   4. once both feeds are subscribed the program is ended (SIGTERM);
#   5. "bookmarkedPodcasts.json", locally and in the mirror, must hold the three old
#      subscriptions and the two new ones, each once (the list is saved sorted by title), and
#      the played marks must be unchanged.
# Ends with PASS, or a FAIL line for each check that failed and a non-zero exit.
# Usage: scripts/e2e-opml-import.sh [path/to/velloraph]
source "$(dirname "$0")/e2e-common.sh" "$@"

if [[ -z "${E2E_INNER:-}" ]]; then
    e2e_temporary_home
    export VELLORAPH_CLOUD_FOLDER=$work/sync
    docs=$XDG_DATA_HOME/Velloraph/Documents
    mkdir -p "$VELLORAPH_CLOUD_FOLDER"

    printf '%s' '[{"trackName":"Old One","artistName":"A"},{"trackName":"Old Two","artistName":"B"},{"trackName":"Old Three","artistName":"C"}]' \
        >"$docs/bookmarkedPodcasts.json"
    printf '%s' '["https://old.example/1.mp3","https://old.example/2.mp3"]' >"$docs/markedEpisodes.json"
    for name in "New One" "New Two"; do
        cat >"$work/www/${name// /-}.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel>
  <title>$name</title><itunes:author>Local</itunes:author>
  <item><title>Episode</title><enclosure url="http://127.0.0.1:9/episode.mp3" type="audio/mpeg"/></item>
</channel></rss>
XML
    done
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        curl -sf "http://127.0.0.1:$port/New-One.xml" >/dev/null && break
        sleep 0.1
    done
    cat >"$work/subscriptions.opml" <<OPML
<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Subscriptions</title></head><body>
  <outline type="rss" text="New One" xmlUrl="http://127.0.0.1:$port/New-One.xml"/>
  <outline type="rss" text="New Two" xmlUrl="http://127.0.0.1:$port/New-Two.xml"/>
</body></opml>
OPML

    E2E_INNER=1 E2E_WORK=$work E2E_DOCS=$docs dbus-run-session -- xvfb-run -a "$0" "$app"
    exit $?
fi

work=$E2E_WORK
docs=$E2E_DOCS
mirror=$VELLORAPH_CLOUD_FOLDER/Velloraph/Documents
# The titles of a saved list in the order of their names, whatever the order of the list.
titles() {
    python3 -c 'import json, sys; print("|".join(sorted(p.get("trackName", "") for p in json.load(open(sys.argv[1])))))' "$1" 2>/dev/null || true
}
# The window that has the X input focus: "none" or "pointer-root" when no window has it.
input_focus() {
    python3 - <<'PY'
import ctypes
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
display = x.XOpenDisplay(None)
window, revert = ctypes.c_ulong(), ctypes.c_int()
x.XGetInputFocus(ctypes.c_void_p(display), ctypes.byref(window), ctypes.byref(revert))
print({0: "none", 1: "pointer-root"}.get(window.value, hex(window.value)))
PY
}
expected="New One|New Two|Old One|Old Three|Old Two"

# Whether the import's save is on disk, and the mirror copy that follows each save holds the same.
imported() {
    grep -q '"New One"' "$docs/bookmarkedPodcasts.json" && grep -q '"New Two"' "$docs/bookmarkedPodcasts.json" &&
        cmp -s "$docs/bookmarkedPodcasts.json" "$mirror/bookmarkedPodcasts.json"
}

"$app" "$work/subscriptions.opml" >"$work/app.log" 2>&1 &
app_pid=$!
deadline=$((SECONDS + 20))
until imported; do
    if ((SECONDS > deadline)) || ! kill -0 "$app_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
focus=$(input_focus)
kill -TERM "$app_pid"
wait "$app_pid" || true

local_titles=$(titles "$docs/bookmarkedPodcasts.json")
mirror_titles=$(titles "$mirror/bookmarkedPodcasts.json")
marks=$(cat "$docs/markedEpisodes.json")
echo "input focus while running: $focus"
echo "bookmarkedPodcasts.json: $local_titles"
echo "mirror copy:             $mirror_titles"
echo "markedEpisodes.json:     $marks"
status=0
for got in "$local_titles" "$mirror_titles"; do
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL: expected the three old subscriptions and the two imported ones, each once: $expected"
        status=1
    fi
done
if [[ "$marks" != '["https://old.example/1.mp3","https://old.example/2.mp3"]' ]]; then
    echo "FAIL: the played marks changed"
    status=1
fi
if [[ $status == 0 ]]; then
    echo "PASS: every old and new subscription is in bookmarkedPodcasts.json and its mirror"
fi
exit $status
