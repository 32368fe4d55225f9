#!/usr/bin/env bash
# The program as a Debian package, built from its source package (debian/)
# with dpkg-buildpackage in build/package/: the upstream tarball is made from
# this tree, debian/ laid over its unpacked copy. The tests are not run there
# (DEB_BUILD_OPTIONS=nocheck): tools/dev.sh runs them.
#   tools/package.sh        build build/package/orlobrimvault_*.deb and its
#                           source package and check them: the menu entry,
#                           the MIME type of encrypted files, the file
#                           managers' menus, the AppStream metainfo, the
#                           executable's hardening (hardening-check: yes on
#                           every line but stack clash), lintian on the source
#                           and the binary package (no error, no warning)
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

packages=("${program_build_packages[@]}" dpkg-dev debhelper devscripts binutils
    desktop-file-utils shared-mime-info appstream lintian python3 xvfb xauth xdotool x11-utils)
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

# Every source of the program was compiled with the hardening flags, fortify
# at level 3 last on the line (dpkg-buildflags' level 2 comes earlier), and
# the packaged executable carries what they leave behind: hardening-check
# says yes on every line (stack clash protection leaves no mark it could
# see: "unknown" there), the IBT and SHSTK marks of control-flow protection,
# and no .comment section.
check_hardening() {  # check_hardening DEB COMPILE_COMMANDS
    python3 - "$2" <<'PY'
import json, shlex, sys
wanted = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection"]
bare = []
for c in json.load(open(sys.argv[1])):
    if "/src/" not in c["file"] and "qrc_" not in c["file"]:
        continue
    words = shlex.split(c["command"])
    fortify = [w for w in words if w.startswith(("-D_FORTIFY_SOURCE", "-U_FORTIFY_SOURCE"))]
    missing = [w for w in wanted if w not in words]
    if not fortify or fortify[-1] != "-D_FORTIFY_SOURCE=3":
        missing.append("-D_FORTIFY_SOURCE=3 (last)")
    if missing:
        bare.append((c["file"], missing))
for f, m in bare:
    print(f"package: {f} compiled without {' '.join(m)}", file=sys.stderr)
sys.exit(1 if bare else 0)
PY
    local unpacked program
    unpacked=$(mktemp -d)
    dpkg-deb -x "$1" "$unpacked"
    program="$unpacked/usr/bin/OrloBrimvault"
    local report notes sections missing=()
    report=$(hardening-check "$program" | sed "s|$unpacked||")
    notes=$(readelf -nW "$program")
    sections=$(readelf -SW "$program")
    rm -rf "$unpacked"
    printf '%s\n' "$report"
    if grep -v '^/usr/bin/OrloBrimvault:$' <<<"$report" | grep -v '^ Stack clash protection: ' |
        grep -qv ': yes'; then
        missing+=("a yes on every line of hardening-check")
    fi
    grep -q 'x86 feature: IBT, SHSTK' <<<"$notes" || missing+=("the IBT and SHSTK marks")
    ! grep -q ' \.comment ' <<<"$sections" || missing+=("no .comment section")
    if [ ${#missing[@]} -gt 0 ]; then
        echo "package: the executable lacks: ${missing[*]}" >&2
        exit 1
    fi
    echo "package: the program is hardened (fortify level 3, stack protector, stack clash"
    echo "package: and control-flow protection, bind now, PIE, relro, no .comment)"
}

build_package() {
    check_menus
    local version upstream work=build/package
    version=$(dpkg-parsechangelog -S Version)
    upstream=${version%-*}
    rm -rf "$work"
    mkdir -p "$work/orlobrimvault-$upstream"
    # The upstream tarball: this tree without its packaging, its builds and
    # what git ignores, in a fixed order with fixed owners and times, so the
    # same tree gives the same bytes.
    tar --create --xz --file "$work/orlobrimvault_$upstream.orig.tar.xz" --sort=name \
        --owner=0 --group=0 --numeric-owner --mtime="@$(dpkg-parsechangelog -S Timestamp)" \
        --exclude=./.git --exclude=./debian --exclude='./build*' --exclude=./.cache \
        --exclude=compile_commands.json --exclude='*.swp' --exclude=__pycache__ \
        --transform="s|^\.|orlobrimvault-$upstream|" .
    tar --extract --file "$work/orlobrimvault_$upstream.orig.tar.xz" --directory "$work"
    cp -r debian "$work/orlobrimvault-$upstream/"
    (cd "$work/orlobrimvault-$upstream" &&
        DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc)
    deb=$(ls "$here/$work"/orlobrimvault_*.deb)
    check_hardening "$deb" "$work/orlobrimvault-$upstream/obj-$(dpkg-architecture -q DEB_HOST_MULTIARCH)/compile_commands.json"
    # The source package and every binary one (the program and its debug
    # symbols): errors and warnings fail, notes are shown.
    local report status=0
    report=$(lintian --display-info --fail-on error,warning "$work"/orlobrimvault_*.changes 2>&1) ||
        status=$?
    printf '%s\n' "$report" | grep -v 'running with root privileges' || true
    [ "$status" -eq 0 ] || { echo "package: lintian found errors or warnings" >&2; exit 1; }
    if grep -qE ': (hardening-[a-z-]+|binary-has-unneeded-section)' <<<"$report"; then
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
