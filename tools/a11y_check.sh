#!/usr/bin/env bash
# Reads the program as a screen reader does: starts it on a virtual X server
# with the accessibility bus, walks its windows over AT-SPI and drives a
# whole create, load, encrypt, decrypt and About cycle by keyboard alone.
# Fails when a control that Tab reaches has no name or a step cannot be done.
#   tools/a11y_check.sh [program folder]    (default: build/program)
# A11Y_DISPLAY=N uses the X display :N instead of a free one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program_dir=$(cd "${1:-$here/build/program}" && pwd)
# shellcheck source=tools/common.sh
source "$here/tools/common.sh"

packages=(xvfb xauth dbus at-spi2-core python3-pyatspi xdotool)
install_packages "${packages[@]}"

# A program folder of its own: no key file or log from earlier runs.
work=$(mktemp -d)
cleanup() {
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
cp "$program_dir"/OrloBrimvault "$program_dir"/[0-9][0-9].mp3 "$work"/

# The server writes its display number once it accepts clients; without
# A11Y_DISPLAY it picks a free one.
start_xvfb "$work" 1024x768x24 "${A11Y_DISPLAY:-}"

# dbus-run-session gives a session bus; the accessibility bus and its
# registry are started on demand from it.
DISPLAY=":$display" XDG_RUNTIME_DIR="$work" \
    timeout 300 dbus-run-session -- /usr/bin/python3 "$here/tools/a11y_check.py" "$work/OrloBrimvault"
