#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: all tests in the normal build (the kill
# test and the full-disk tests among them), then every test once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the GUI tests included), then each fuzz target for a short while
# (QUORVEL_FUZZ_SECONDS, default 10) when clang is installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

build="${QUORVEL_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

asan="${QUORVEL_ASAN_BUILD_DIR:-$root/build-asan}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# The sanitizer build takes the compiler launcher (ccache, say) of the normal build, if it has one.
launcher="$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)" ||
    launcher=""
launcher_options=()
if [ -n "$launcher" ]; then
    launcher_options=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
fi
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
    -DQUORVEL_BUILD_GUI=ON -DQUORVEL_BUILD_BENCH=OFF "${launcher_options[@]}"
cmake --build "$asan" -j "$jobs"
# Leaks of the system libraries under Qt (fontconfig, D-Bus) are not ours: scripts/lsan.supp.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
    ctest --test-dir "$asan" --output-on-failure -j "$jobs"

"$root/scripts/fuzz.sh" "${QUORVEL_FUZZ_SECONDS:-10}"
