#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each
# for a bounded time on a scratch copy of its seed corpus, so runs never grow
# the committed corpus. Any crash, sanitizer report, leak or failed check
# fails the script; the input that caused it is kept in build-fuzz/findings/.
#   tools/fuzz.sh                    every target, 60 seconds each
#   tools/fuzz.sh key_file log_file  only these
#   FUZZ_SECONDS=10 tools/fuzz.sh    shorter runs
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash tools/dev.sh deps

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIMVAULT_GUI=OFF -DBRIMVAULT_TESTS=OFF -DBRIMVAULT_BENCH=OFF -DBRIMVAULT_FUZZ=ON -DBRIMVAULT_WERROR=ON
cmake --build build-fuzz --parallel "$(nproc)"

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(key_file log_file find_record number_rule)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$here/build-fuzz/findings"
mkdir -p "$findings"

failed=()
for t in "${targets[@]}"; do
    mkdir -p "$scratch/$t"
    cp fuzz/corpus/"$t"/* "$scratch/$t/"
    echo "== fuzz_$t for ${seconds}s"
    # -timeout: an input that hangs is a finding too. The runs go on in the
    # scratch folder, where libFuzzer may leave its own files.
    if ! (cd "$scratch" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            "$here/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$findings/$t-" "$scratch/$t" >"$scratch/$t.log" 2>&1); then
        tail -n 60 "$scratch/$t.log"
        failed+=("$t")
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$scratch/$t.log" || true
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs in $findings)" >&2
    exit 1
fi
echo "fuzzing: no findings"
