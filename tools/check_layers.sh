#!/usr/bin/env bash
# Fails when an include climbs: every file under src/ may include only its own
# layer and the layers below it, and the layers below the dialogs only plain
# C++ (no Qt, no SDL, nothing of the desktop side of the platform). A testing
# header (*Testing.hpp) holds seams only tests reach: in src/ only the .cpp
# that implements it may include it.
#   top:    app → dialogs → state → cipher → key → platform/ui → platform → base
# platform/ui, the desktop side of the platform, is a layer of its own: it
# uses only platform and base. key, cipher and state rank above it but, being
# plain C++, may not include it; dialogs and app do.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

layers=(base platform platform/ui key cipher state dialogs app)
rank_of() {  # rank_of PATH: the layer's place from the bottom, or nothing
    local top=${1%%/*}
    [[ $1 == platform/ui/* ]] && top=platform/ui
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$top" ] && echo "$i" && return
    done
}
plain_cxx() {  # true when PATH belongs to a layer that builds without Qt
    case $1 in
        platform/ui/* | dialogs/* | app/*) return 1 ;;
        *) return 0 ;;
    esac
}

bad=0
while IFS= read -r file; do
    own=$(rank_of "$file")
    if [ -z "$own" ]; then
        echo "$file: in no layer (${layers[*]})"
        bad=1
        continue
    fi
    while IFS=: read -r line header; do
        if [[ $header == \"*\" ]]; then
            header=${header//\"/}
            their=$(rank_of "$header")
            if [ -z "$their" ]; then
                echo "src/$file:$line: includes \"$header\", in no layer"
                bad=1
            elif [ "$their" -gt "$own" ]; then
                echo "src/$file:$line: includes \"$header\": ${layers[$their]} is above ${layers[$own]}"
                bad=1
            elif [[ $header == *Testing.hpp && ${header%Testing.hpp}.cpp != "$file" ]]; then
                echo "src/$file:$line: includes \"$header\", a seam for tests only"
                bad=1
            elif plain_cxx "$file" && ! plain_cxx "$header"; then
                echo "src/$file:$line: includes \"$header\": the desktop side in a plain C++ layer"
                bad=1
            fi
        elif plain_cxx "$file" && [[ $header =~ ^\<(Q|SDL) ]]; then
            echo "src/$file:$line: includes $header in a plain C++ layer"
            bad=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" |
        sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1:\2/')
done < <(find . -name '*.?pp' | sed 's|^\./||' | sort)
exit $bad
