#!/usr/bin/env bash
# The program as a Debian package, built from the same build folder as
# tools/dev.sh (so after `tools/dev.sh test` nothing is compiled again).
#   tools/package.sh        build build/orlobrimvault_*.deb and check it: the
#                           menu entry, the AppStream metainfo, lintian
#   tools/package.sh try    then also install it with apt-get, start it from
#                           /usr under Xvfb as an ordinary user, create a key
#                           (it must land in that user's data folder) and
#                           remove the package again; CI runs this
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(dpkg-dev desktop-file-utils appstream lintian xvfb xauth xdotool)
app_id=example.orlobrimvault.OrloBrimvault
try_user=brimvault-try

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_deps() {
    bash tools/dev.sh deps
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    as_root apt-get update
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "${missing[@]}"
}

build_package() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVAULT_WERROR=ON
    cmake --build build --parallel "$(nproc)"
    desktop-file-validate "resources/desktop/$app_id.desktop"
    appstreamcli validate --no-net "resources/desktop/$app_id.metainfo.xml"
    rm -f build/orlobrimvault_*.deb
    (cd build && cpack -G DEB)
    deb=$(ls "$here"/build/orlobrimvault_*.deb)
    # Warnings are shown; only errors fail.
    local report status=0
    report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
    printf '%s\n' "$report" | grep -v 'running with root privileges' || true
    [ "$status" -eq 0 ] || { echo "package: lintian found errors" >&2; exit 1; }
}

# Waits up to $1 seconds for a window titled $2; prints its id. Titles are
# compared here: xdotool's own search does not match Cyrillic ones.
wait_window() {
    local deadline=$((SECONDS + $1)) id
    while [ $SECONDS -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    echo "package: no window \"$2\" appeared" >&2
    return 1
}

try_package() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
    xvfb="" program=""
    display_file=$(mktemp)
    cleanup() {
        [ -n "$program" ] && as_root kill "$program" 2>/dev/null
        # Waited for, so that its display's socket and lock are gone before
        # the next virtual display may take the same number.
        if [ -n "$xvfb" ]; then
            kill "$xvfb" 2>/dev/null || true
            wait "$xvfb" 2>/dev/null || true
        fi
        rm -f "$display_file"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y orlobrimvault >/dev/null
    }
    trap cleanup EXIT

    id "$try_user" >/dev/null 2>&1 || as_root useradd --create-home "$try_user"
    local home
    home=$(getent passwd "$try_user" | cut -d: -f6)
    as_root rm -rf "$home/.local/share/OrloBrimvault"

    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" &
    xvfb=$!
    while [ ! -s "$display_file" ]; do sleep 0.1; done
    export DISPLAY=":$(head -1 "$display_file")"

    # The installed program as an ordinary user would start it from the menu.
    as_root runuser -u "$try_user" -- env -i HOME="$home" DISPLAY="$DISPLAY" \
        PATH=/usr/bin:/bin SDL_AUDIODRIVER=dummy OrloBrimvault &
    local main form2 form3
    main=$(wait_window 30 "Orlo Brimvault 1.0")
    program=$(pgrep -n -u "$try_user" -x OrloBrimvault)
    xdotool mousemove --window "$main" 45 45 click 1  # "Ключ"
    form2=$(wait_window 10 "Парольная фраза")
    xdotool mousemove --window "$form2" 120 48 click 1 type --delay 20 "try"
    xdotool mousemove --window "$form2" 117 235 click 1  # "OK"
    form2=$(wait_window 10 "Повтор парольной фразы")  # the new phrase once more
    xdotool mousemove --window "$form2" 120 48 click 1 type --delay 20 "try"
    xdotool mousemove --window "$form2" 117 235 click 1
    form3=$(wait_window 10 "Создание ключевого файла")
    sleep 1  # the scheme's values are filled in by the dialog's timer
    xdotool mousemove --window "$form3" 125 135 click 1  # "Создать"

    local key="$home/.local/share/OrloBrimvault/OrloBrimvault.key" deadline=$((SECONDS + 60))
    until [ -s "$key" ] || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
    [ -s "$key" ] || { echo "package: no key file at $key" >&2; exit 1; }
    [ "$(stat -c '%a %U' "$(dirname "$key")")" = "700 $try_user" ] ||
        { echo "package: $(dirname "$key") is not the user's own private folder" >&2; exit 1; }
    [ ! -e /usr/bin/OrloBrimvault.key ] || { echo "package: a key beside the program" >&2; exit 1; }
    echo "package: the installed program made $key"

    as_root kill "$program"
    while kill -0 "$program" 2>/dev/null; do sleep 0.1; done
    program=""
    trap - EXIT
    cleanup
    [ ! -e /usr/bin/OrloBrimvault ] || { echo "package: the program is still installed" >&2; exit 1; }
    echo "package: installed, tried and removed"
}

case "${1:-}" in
    "")
        install_deps
        build_package
        ;;
    try)
        install_deps
        build_package
        try_package
        ;;
    *)
        echo "usage: tools/package.sh [try]" >&2
        exit 2
        ;;
esac
