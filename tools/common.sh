# shellcheck shell=bash
# Shared by the tools that install what they need and drive the program on a
# virtual display. Sourced, not run.

# What building the program itself needs, as debian/control's Build-Depends
# name it, and what running it needs besides its libraries (Qt's Russian
# texts for its own dialogs and the forms' font).
# shellcheck disable=SC2034  # read by the tools that source this file
program_build_packages=(build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev libsdl2-mixer-dev libasound2-dev)
# shellcheck disable=SC2034
program_run_packages=(qt6-translations-l10n fonts-wine)

# install_packages PACKAGE...: installs those not installed yet (sudo for an
# ordinary user).
install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# start_xvfb FOLDER SIZE [N]: starts a virtual X server on display :N, or on a
# free one, and waits until it takes clients. Sets xvfb_pid and display (the
# number); its log goes to FOLDER/xvfb.log and is shown if it fails to start.
start_xvfb() {
    local folder=$1 size=$2 number=${3:-}
    Xvfb ${number:+":$number"} -displayfd 3 -screen 0 "$size" -nolisten tcp \
        3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display=
    for _ in $(seq 300); do
        display=$(head -1 "$folder/display")
        [ -z "$display" ] || return 0
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$folder/xvfb.log" >&2
    return 1
}

# stop_xvfb: ends the server start_xvfb started and waits for it, so that its
# display's socket and lock are gone before another server takes the number.
stop_xvfb() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# wait_window SECONDS TITLE: waits for a visible window titled TITLE and
# prints its id. Titles are compared here: xdotool's own search does not
# match Cyrillic ones.
wait_window() {
    local deadline=$((SECONDS + $1)) id
    while [ $SECONDS -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    echo "${0##*/}: no window \"$2\" appeared" >&2
    return 1
}
