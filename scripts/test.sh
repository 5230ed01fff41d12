#!/usr/bin/env bash
# Checks the formatting, builds both configurations and runs every test:
# the full build (with the GUI, offscreen), the console build, the core tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the UCI thread hand-off
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh gui tests
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== formatting"
scripts/format.sh --check

build() { # dir, cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DQUORVEX_TESTS=ON "$@" > /dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== full build"
build build/full -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=ON
(cd build/full && ctest --output-on-failure -j"$jobs")

echo "== console build"
build build/console -DCMAKE_BUILD_TYPE=Release -DQUORVEX_GUI=OFF
(cd build/console && ctest --output-on-failure -j"$jobs")

echo "== console build, AddressSanitizer + UndefinedBehaviorSanitizer"
build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_GUI=OFF -DQUORVEX_SANITIZE=ON
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L core)

echo "== console build, ThreadSanitizer (UCI thread hand-offs)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_GUI=OFF -DQUORVEX_TSAN=ON > /dev/null
cmake --build build/tsan -j"$jobs" --target uci_thread_tests
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j"$jobs" -L threads)

echo "== fuzz targets (clang + libFuzzer + ASan/UBSan), a few seconds each"
scripts/fuzz.sh 4
