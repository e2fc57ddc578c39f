#!/usr/bin/env bash
# Builds the native-document fuzz target with clang and libFuzzer and runs it
# for a while (default 60 s). Needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$here/build-fuzz}"
seconds="${1:-60}"
command -v clang++ >/dev/null || { echo "fuzz-native: clang++ is not installed" >&2; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVIX_SANITIZE=ON -DORVIX_LIBFUZZER=ON -DORVIX_BUILD_BENCH=OFF
cmake --build "$build" --target nativefuzz_libfuzzer
mkdir -p "$build/fuzz-corpus"
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen \
  "$build/tests/nativefuzz_libfuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 "$build/fuzz-corpus"
