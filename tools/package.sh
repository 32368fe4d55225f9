#!/usr/bin/env bash
# The program as a Debian package, built from the same build folder as
# tools/dev.sh (so after `tools/dev.sh test` nothing is compiled again).
#   tools/package.sh        build build/orlobrimvault_*.deb and check it: the
#                           menu entry, the MIME type of encrypted files, the
#                           file managers' menus, the AppStream metainfo, the
#                           executable's hardening, lintian (no errors, no
#                           hardening tag)
#   tools/package.sh try    then also install it with apt-get, start it from
#                           /usr under Xvfb as an ordinary user, create a key
#                           (it must land in that user's data folder), check
#                           the window's class against the menu entry and
#                           remove the package again; CI runs this
# PACKAGE_DISPLAY=N puts the try on the X display :N instead of a free one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=tools/common.sh
source tools/common.sh

packages=(dpkg-dev binutils desktop-file-utils shared-mime-info appstream lintian python3 xvfb xauth
    xdotool x11-utils)
app_id=example.orlobrimvault.OrloBrimvault
try_user=brimvault-try

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_deps() {
    install_packages "${packages[@]}"
}

check_menus() {
    local d="resources/desktop/$app_id"
    desktop-file-validate "$d.desktop"
    # The file managers' menus are no desktop entries of the kind
    # desktop-file-validate reads, and the MIME package has no schema on
    # Debian: checked by a parser of their own.
    python3 tools/check_menus.py "$d.desktop" "$d.mime.xml" "$d.servicemenu.desktop" \
        "$d.1.encrypt.nemo_action" "$d.2.decrypt.nemo_action" \
        "$d.menu.desktop" "$d.encrypt.desktop" "$d.decrypt.desktop"
    appstreamcli validate --pedantic --no-net "$d.metainfo.xml"
}

# Every source of the program was compiled with the hardening flags (stack
# clash protection leaves no mark a reader could check), and the packaged
# executable carries what they leave behind: bind now, PIE, relro, the stack
# protector, fortified calls, control-flow protection's IBT and SHSTK marks,
# and no .comment section.
check_hardening() {  # check_hardening DEB
    python3 - build/compile_commands.json <<'PY'
import json, sys
wanted = ["-D_FORTIFY_SOURCE=3", "-fstack-protector-strong", "-fstack-clash-protection",
          "-fcf-protection"]
bare = [(c["file"], [w for w in wanted if w not in c["command"]])
        for c in json.load(open(sys.argv[1])) if "/src/" in c["file"]]
bare = [(f, m) for f, m in bare if m]
for f, m in bare:
    print(f"package: {f} compiled without {' '.join(m)}", file=sys.stderr)
sys.exit(1 if bare else 0)
PY
    local unpacked program
    unpacked=$(mktemp -d)
    dpkg-deb -x "$1" "$unpacked"
    program="$unpacked/usr/bin/OrloBrimvault"
    local dynamic headers notes sections symbols missing=()
    dynamic=$(readelf -d "$program")
    headers=$(readelf -lW "$program")
    notes=$(readelf -nW "$program")
    sections=$(readelf -SW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    rm -rf "$unpacked"
    grep -q 'BIND_NOW' <<<"$dynamic" || missing+=("bind now")
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || missing+=("PIE")
    grep -q 'GNU_RELRO' <<<"$headers" || missing+=("relro")
    grep -q '__stack_chk_fail' <<<"$symbols" || missing+=("stack protector")
    grep -qE '__[a-z_]+_chk@' <<<"$symbols" || missing+=("fortified functions")
    grep -q 'x86 feature: IBT, SHSTK' <<<"$notes" || missing+=("the IBT and SHSTK marks")
    ! grep -q ' \.comment ' <<<"$sections" || missing+=("no .comment section")
    if [ ${#missing[@]} -gt 0 ]; then
        echo "package: the executable lacks: ${missing[*]}" >&2
        exit 1
    fi
    echo "package: the program is hardened (fortify level 3, stack protector, stack clash and"
    echo "package: control-flow protection, bind now, PIE, relro, no .comment)"
}

build_package() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVAULT_WERROR=ON
    cmake --build build --parallel "$(nproc)"
    check_menus
    rm -f build/orlobrimvault_*.deb
    (cd build && cpack -G DEB)
    deb=$(ls "$here"/build/orlobrimvault_*.deb)
    check_hardening "$deb"
    # Warnings and notes are shown; errors fail, and so does any hardening
    # tag or unneeded section (the package must build as hardened as Debian's
    # own). One note is let pass: hardening-no-fortify-functions at info
    # level says only that no call of the listed functions had a size the
    # compiler could check (the program's read, readlink and realpath all
    # take run-time sizes); check_hardening has seen every source compiled
    # with _FORTIFY_SOURCE.
    local report status=0
    report=$(lintian --display-info --fail-on error "$deb" 2>&1) || status=$?
    printf '%s\n' "$report" | grep -v 'running with root privileges' || true
    [ "$status" -eq 0 ] || { echo "package: lintian found errors" >&2; exit 1; }
    if grep -E ': (hardening-[a-z-]+|binary-has-unneeded-section)' <<<"$report" |
        grep -qvE '^I: [^ ]+ hardening-no-fortify-functions '; then
        echo "package: lintian found the executable not hardened" >&2
        exit 1
    fi
}

try_package() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
    program=""
    local display_folder
    display_folder=$(mktemp -d)
    cleanup() {
        [ -n "$program" ] && as_root kill "$program" 2>/dev/null
        stop_xvfb
        rm -rf "$display_folder"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y orlobrimvault >/dev/null
    }
    trap cleanup EXIT

    # The command line needs no display.
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/OrloBrimvault --version
    local d
    for d in "/usr/share/kio/servicemenus/$app_id.desktop" \
        "/usr/share/nemo/actions/$app_id.1.encrypt.nemo_action" \
        "/usr/share/nemo/actions/$app_id.2.decrypt.nemo_action" \
        "/usr/share/file-manager/actions/$app_id.menu.desktop" \
        "/usr/share/file-manager/actions/$app_id.encrypt.desktop" \
        "/usr/share/file-manager/actions/$app_id.decrypt.desktop" \
        "/usr/share/mime/packages/$app_id.xml"; do
        [ -f "$d" ] || { echo "package: $d is not installed" >&2; exit 1; }
    done
    # shared-mime-info's trigger has rebuilt the database: *.enc is the
    # program's type.
    grep -qx 'application/x-orlobrimvault-encrypted:\*\.enc' /usr/share/mime/globs ||
        { echo "package: the MIME database does not know *.enc" >&2; exit 1; }

    id "$try_user" >/dev/null 2>&1 || as_root useradd --create-home "$try_user"
    local home
    home=$(getent passwd "$try_user" | cut -d: -f6)
    as_root rm -rf "$home/.local/share/OrloBrimvault"

    start_xvfb "$display_folder" 1024x768x24 "${PACKAGE_DISPLAY:-}"
    export DISPLAY=":$display"

    # The installed program as an ordinary user would start it from the menu.
    as_root runuser -u "$try_user" -- env -i HOME="$home" DISPLAY="$DISPLAY" \
        PATH=/usr/bin:/bin SDL_AUDIODRIVER=dummy OrloBrimvault &
    local main form2 form3
    main=$(wait_window 30 "Orlo Brimvault 1.0")
    program=$(pgrep -n -u "$try_user" -x OrloBrimvault)
    # Desktops match the window to its menu entry by this class.
    local class wanted
    class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')
    wanted=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")
    [ "$class" = "$wanted" ] ||
        { echo "package: the window's class is \"$class\", the menu entry says \"$wanted\"" >&2; exit 1; }
    echo "package: the window's class \"$class\" matches the menu entry"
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
