# Sourced by the end-to-end scripts with their arguments: strict mode, the checkout as the
# working folder, and $app, the program to try (the first argument, else build/velloraph).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
app=$(realpath "${1:-build/velloraph}")

# e2e_temporary_home makes a work folder (removed at exit unless E2E_KEEP is set; the local
# server of $server_pid is stopped then) holding the home and XDG folders with an empty
# documents folder and a "www" folder for the local server, and points the program at the
# null audio output and an unreachable directory.
e2e_temporary_home() {
    work=$(mktemp -d)
    trap 'kill "${server_pid:-0}" 2>/dev/null || true; [[ -n "${E2E_KEEP:-}" ]] || rm -rf "$work"; echo "work: $work"' EXIT
    export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
    export VELLORAPH_AO=null VELLORAPH_DIRECTORY_URL=http://127.0.0.1:9
    unset VELLORAPH_CLOUD_FOLDER
    mkdir -p "$HOME" "$work/www" "$XDG_DATA_HOME/Velloraph/Documents"
}
