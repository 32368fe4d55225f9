#!/usr/bin/env bash
# A picture of the real main window, for the AppStream metainfo: builds the
# program, starts a fresh copy of it on a virtual display (Xvfb) and saves
# the window as PNG. CI runs it both ways and checks the pictures' size.
#   tools/screenshot.sh [OUT.png]   default resources/desktop/screenshots/main-window.png
#   tools/screenshot.sh --without-tahoma OUT.png
#                       the same with fonts-wine's fonts hidden from the
#                       program (a private mount namespace lays an empty
#                       folder over them; needs root or sudo), to see the
#                       fallback face
# SCREENSHOT_DISPLAY=N puts it on display :N instead of a free one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=tools/common.sh
source tools/common.sh

without_tahoma=0
if [ "${1:-}" = "--without-tahoma" ]; then
    without_tahoma=1
    shift
fi
out=$(realpath -m "${1:-resources/desktop/screenshots/main-window.png}")
packages=(xvfb xauth xdotool x11-apps netpbm)

install_deps() {
    bash tools/dev.sh deps
    install_packages "${packages[@]}"
}

install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVAULT_WERROR=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target OrloBrimvault

work=$(mktemp -d)
program=""
cleanup() {
    if [ -n "$program" ]; then
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    fi
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh portable copy: no key, no log, nothing of the developer's.
cp -r build/program "$work/program"
mkdir "$work/empty"
start_xvfb "$work" 640x480x24 "${SCREENSHOT_DISPLAY:-}"
export DISPLAY=":$display"
xdotool mousemove 600 460  # no button under the mouse

run=(env SDL_AUDIODRIVER=dummy LANG=C.UTF-8 "$work/program/OrloBrimvault")
if [ "$without_tahoma" -eq 1 ]; then
    # Mounting needs root: sudo for an ordinary user, who then sees the
    # program run as root.
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo --preserve-env=DISPLAY)
    run=("${sudo[@]}" unshare --mount --propagation private sh -c \
        'mount --bind "$0" /usr/share/wine/fonts && exec "$@"' "$work/empty" "${run[@]}")
fi
"${run[@]}" &
program=$!
window=$(wait_window 30 "Orlo Brimvault 1.0")
sleep 1  # the first paint
mkdir -p "$(dirname "$out")"
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng -compression 9 >"$out"
echo "screenshot: $out ($(pngtopam "$out" | pamfile | sed 's/.*, \([0-9]* by [0-9]*\).*/\1/'))"
