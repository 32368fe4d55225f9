#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what the build needs,
# configures, builds, and then runs the program or the tests.
#   tools/dev.sh run     build only the program and start it (arguments go to it);
#                        needs a display, or QT_QPA_PLATFORM=offscreen
#   tools/dev.sh test    build everything and run every test
#   tools/dev.sh asan    build with AddressSanitizer + UBSan and run every test
#   tools/dev.sh tsan    build with ThreadSanitizer and run the threaded tests
#   tools/dev.sh bench   build and run the benchmarks
#   tools/dev.sh deps    only install the packages
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=tools/common.sh
source tools/common.sh

# What the tests, the sanitizer builds and the benchmarks add to the
# program's own packages (tools/common.sh): GoogleTest and Google Benchmark,
# a display for the screen tests, clang's sanitizer runtimes, and the file
# systems the fault tests make.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    clang libclang-rt-14-dev
    e2fsprogs xfsprogs
)

install_program_deps() {
    install_packages "${program_build_packages[@]}" "${program_run_packages[@]}"
}

install_deps() {
    install_packages "${program_build_packages[@]}" "${program_run_packages[@]}" "${test_packages[@]}"
}

# has_display [program arguments...]: whether the program can open its window
# here, or is asked only for its help or version, which need none.
has_display() {
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] && return 0
    local a
    for a in "$@"; do
        case "$a" in
            -platform | --help | --version | -[a-z]*[hv]*) return 0 ;;
        esac
    done
    return 1
}

configure() {  # configure DIR [cmake args...]
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVAULT_WERROR=ON "$@"
}

build() {  # build DIR [cmake args...]
    configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}

run_tests() {  # run_tests DIR [ctest args...]
    # Widgets run on Qt's offscreen platform and sound on SDL's silent driver,
    # so the tests need neither a display nor a sound card.
    local dir=$1
    shift
    local status=0
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 900 "$@" ||
        status=$?
    report_skips "$dir/Testing/Temporary/LastTest.log"
    return "$status"
}

# report_skips LOG: names each skipped case with its reason, which ctest's
# summary leaves out (a passing Qt Test program does not count its skips at
# all). GoogleTest writes "FILE:LINE: Skipped" and the reason on the lines
# after it; Qt Test one line "SKIP   : Class::case() reason".
report_skips() {
    [ -f "$1" ] || return 0
    awk '
        /^[0-9]+\/[0-9]+ Test: / { test = $3; reason = 0; next }
        /: Skipped$/ { reason = 1; next }
        reason && /^\[  SKIPPED \]/ { reason = 0; next }
        reason && NF { print "skipped: " test ": " $0; next }
        /^SKIP   : / { sub(/^SKIP   : /, ""); print "skipped: " test ": " $0 }
    ' "$1"
}

# What runs under ThreadSanitizer: the core tests (picked by their label, as
# ctest names each of their cases) and these GUI test programs.
tsan_gui_tests=(test_long_work test_actions test_batch test_sound_player)

case "${1:-}" in
    deps) install_deps ;;
    run)
        shift
        # Said before a build of many minutes, not by Qt after it.
        if ! has_display "$@"; then
            echo "dev.sh: run needs a display: start it from a desktop session, or without one as" \
                "xvfb-run -a bash tools/dev.sh run, or QT_QPA_PLATFORM=offscreen bash tools/dev.sh run" >&2
            exit 1
        fi
        install_program_deps
        # Only the program and its recordings: the tests wait for `test`.
        configure build
        cmake --build build --parallel "$(nproc)" --target OrloBrimvault
        exec build/program/OrloBrimvault "$@"
        ;;
    test)
        install_deps
        build build
        run_tests build
        ;;
    asan)
        install_deps
        build build-asan -DBRIMVAULT_SANITIZE=ON -DBRIMVAULT_BENCH=OFF
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_tests build-asan
        ;;
    tsan)
        install_deps
        # Only the tests whose code runs on several threads: the core tests
        # (worker pool, keystream shared among the cores, random source,
        # progress, the log's lock) and the GUI tests of long work off the
        # window's thread, the actions and batches on it, and the player
        # beside SDL's audio thread. Qt and SDL are not instrumented;
        # tools/tsan.supp keeps TSan out of their own memory handling.
        configure build-tsan -DBRIMVAULT_TSAN=ON -DBRIMVAULT_BENCH=OFF
        cmake --build build-tsan --parallel "$(nproc)" --target core_tests "${tsan_gui_tests[@]}"
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tools/tsan.supp"
        # Left out, as they run one thread (the one-thread keystream cases)
        # or test killed processes and power cuts, and take minutes under TSan
        # (whose runtime also refuses a forked child's threads).
        run_tests build-tsan -L '^core$' -E 'Bytes1Threads|^KillFault\.|/PowerCut\.|KilledPartWay'
        gui_pattern=$(IFS='|'; echo "${tsan_gui_tests[*]}")
        run_tests build-tsan -R "^($gui_pattern)\$"
        ;;
    bench)
        install_deps
        build build -DBRIMVAULT_BENCH=ON
        # Repetitions of different benchmarks interleaved, so that a figure
        # and the one it is compared with meet the same load; the load average
        # before and after says how busy the machine was.
        uptime
        for b in build/bench/bench_*; do "$b" --benchmark_enable_random_interleaving=true; done
        uptime
        ;;
    *)
        echo "usage: tools/dev.sh run [program arguments]|test|asan|tsan|bench|deps" >&2
        exit 2
        ;;
esac
