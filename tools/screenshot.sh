#!/usr/bin/env bash
# A picture of the real program for the AppStream metainfo: builds the
# program, starts a fresh copy of it on a virtual display (Xvfb) at twice
# its size, as readable as software centres show pictures, opens the
# pass-phrase dialog with "Ключ" and saves the main window with the dialog
# under it, on a plain background, as PNG. CI runs it both ways.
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
packages=(xvfb xauth xdotool x11-apps x11-utils netpbm)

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
start_xvfb "$work" 1600x1200x24 "${SCREENSHOT_DISPLAY:-}"
export DISPLAY=":$display"
xdotool mousemove 1590 1190  # no button under the mouse

scale=2
run=(env SDL_AUDIODRIVER=dummy LANG=C.UTF-8 "QT_SCALE_FACTOR=$scale" "$work/program/OrloBrimvault")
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
# "Ключ", at its place in the unscaled window; the mouse leaves the dialog
# alone so that no control shows a hover.
xdotool mousemove --window "$window" $((45 * scale)) $((45 * scale)) click 1
dialog=$(wait_window 10 "Парольная фраза")
xdotool mousemove 1590 1190
sleep 1

# geometry ID: "X Y WIDTH HEIGHT" of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
read -r wx wy ww wh < <(geometry "$window")
read -r dx dy dw dh < <(geometry "$dialog")
# The dialog opens centred over the window and hides it: moved under it, as
# a user would drag it, both show whole.
xdotool windowmove "$dialog" $((wx + (ww - dw) / 2)) $((wy + wh + 8 * scale))
sleep 1
read -r dx dy dw dh < <(geometry "$dialog")
xwd -silent -id "$window" | xwdtopnm 2>/dev/null >"$work/window.ppm"
xwd -silent -id "$dialog" | xwdtopnm 2>/dev/null >"$work/dialog.ppm"
# Both windows as they lie on the screen, the dialog above, with a margin of
# a desktop's plain colour around them.
margin=24
left=$((wx < dx ? wx : dx)) top=$((wy < dy ? wy : dy))
right=$((wx + ww > dx + dw ? wx + ww : dx + dw)) bottom=$((wy + wh > dy + dh ? wy + wh : dy + dh))
ppmmake '#5a6b7d' $((right - left + 2 * margin)) $((bottom - top + 2 * margin)) >"$work/desk.ppm"
pnmpaste "$work/window.ppm" $((wx - left + margin)) $((wy - top + margin)) "$work/desk.ppm" >"$work/one.ppm"
pnmpaste "$work/dialog.ppm" $((dx - left + margin)) $((dy - top + margin)) "$work/one.ppm" >"$work/both.ppm"
mkdir -p "$(dirname "$out")"
pnmtopng -compression 9 "$work/both.ppm" >"$out"
echo "screenshot: $out ($(pngtopam "$out" | pamfile | sed 's/.*, \([0-9]* by [0-9]*\).*/\1/'))"
