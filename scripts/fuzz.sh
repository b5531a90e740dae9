#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 20 s, every target)
# Target foo runs with the seeds in fuzz/seeds/foo/ and, when there is one, fuzz/foo.dict; new
# inputs it finds go to build-fuzz/corpus/foo/, crashes to build-fuzz/crashes/. Exits non-zero
# when any target finds a crash, a leak or a broken property.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
shift || true
build="${QUORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is not installed; fuzzing skipped"
    exit 0
fi
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
    CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_GUI=OFF -DQUORVEL_BUILD_TESTS=OFF \
        -DQUORVEL_BUILD_BENCH=OFF "${launcher[@]}"
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$root"/fuzz/*_fuzz.cpp; do
        name="$(basename "$src" .cpp)"
        targets+=("${name%_fuzz}")
    done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"
mkdir -p "$build/crashes"
status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$build/crashes/$t-")
    if [ -f "$root/fuzz/$t.dict" ]; then
        args+=(-dict="$root/fuzz/$t.dict")
    fi
    echo "== $t: ${seconds}s"
    if ! "$build/fuzz/${t}_fuzz" "${args[@]}" "$corpus" "$root/fuzz/seeds/$t" \
        > "$build/$t.log" 2>&1; then
        echo "fuzz.sh: $t failed, see $build/$t.log"
        tail -n 30 "$build/$t.log"
        status=1
    fi
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/$t.log" | tr '\n' ' '
    echo
done
exit $status
