#!/usr/bin/env bash
# Runs the program under the Orca screen reader (Debian's orca, on a virtual
# X server with the accessibility bus) and reads what Orca says from its
# debug log while a key-only cycle types a pass phrase, goes through the
# creation dialog, forces a value to its bound, creates and loads the key,
# opens the context menu, encrypts a small file through both file dialogs
# and then a 2 GiB one with every processor kept busy. Fails on a spoken
# pass-phrase character, a hidden field heard as blank or unnamed, a value
# read twice or cut, a missing scheme, an unannounced bound or menu, a file
# dialog that does not say what it is for, a message box heard without its
# text, or a quarter of the long work not heard while it runs. Another Orca
# (of this user on another display, or of another user) is left running.
#   tools/orca_check.sh [program folder]    (default: build/program)
# A11Y_DISPLAY=N uses the X display :N instead of a free one;
# ORCA_CHECK_LOG=FILE keeps Orca's debug log there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program_dir=$(cd "${1:-$here/build/program}" && pwd)
# shellcheck source=tools/common.sh
source "$here/tools/common.sh"

packages=(xvfb xauth dbus at-spi2-core python3-pyatspi xdotool orca speech-dispatcher espeak-ng)
install_packages "${packages[@]}"

work=$(mktemp -d)
cleanup() {
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
cp "$program_dir"/OrloBrimvault "$program_dir"/[0-9][0-9].mp3 "$work"/
mkdir -m 700 "$work/runtime" "$work/home"

start_xvfb "$work" 1024x768x24 "${A11Y_DISPLAY:-}"

DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" ORCA_CHECK_LOG="${ORCA_CHECK_LOG:-}" \
    timeout 900 dbus-run-session -- /usr/bin/python3 "$here/tools/orca_check.py" "$work/OrloBrimvault"
