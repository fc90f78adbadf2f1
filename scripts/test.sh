#!/usr/bin/env bash
# Builds Pictoweave and runs every test twice: in the normal build, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer so that memory faults fail the run. Then every
# decoder is fuzzed for a few seconds with libFuzzer (clang) under the same sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPW_SANITIZE=ON -DPW_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

# Each decoder's fuzz target, briefly (longer runs: scripts/fuzz.sh TARGET SECONDS).
for target in bmp jpeg png gif tiff webp pnm tga ico heif jxl icc; do
  mkdir -p build-fuzz
  log="build-fuzz/$target.log"
  if ! bash scripts/fuzz.sh "$target" "${PW_FUZZ_SECONDS:-5}" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzzing $target found a fault: see $log and build-fuzz/findings/$target" >&2
    exit 1
  fi
  grep -E "^Done [0-9]+ runs" "$log" | sed "s/^/fuzz $target: /"
done
