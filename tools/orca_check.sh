#!/usr/bin/env bash
# Runs the program under the Orca screen reader (Debian's orca, on a virtual
# X server with the accessibility bus) and reads what Orca says from its
# debug log while a key-only cycle types a pass phrase, goes through the
# creation dialog, forces a value to its bound, creates and loads the key and
# opens Encrypt's file chooser. Fails on a spoken pass-phrase character, a
# flood of rewrites, a missing scheme value, a cut value, an unannounced
# bound, or an Encrypt open dialog that does not say what it is for.
#   tools/orca_check.sh [program folder]    (default: build/program)
# A11Y_DISPLAY=N uses the X display :N instead of a free one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program_dir=$(cd "${1:-$here/build/program}" && pwd)

packages=(xvfb xauth dbus at-spi2-core python3-pyatspi xdotool orca speech-dispatcher espeak-ng)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$program_dir"/OrloBrimvault "$program_dir"/[0-9][0-9].mp3 "$work"/
mkdir -m 700 "$work/runtime" "$work/home"

Xvfb ${A11Y_DISPLAY:+":$A11Y_DISPLAY"} -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 300); do
    display=$(cat "$work/display")
    [ -z "$display" ] || break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$display" ] || { cat "$work/xvfb.log"; exit 1; }

DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" \
    timeout 300 dbus-run-session -- /usr/bin/python3 "$here/tools/orca_check.py" "$work/OrloBrimvault"
