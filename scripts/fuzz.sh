#!/usr/bin/env bash
# Fuzzes one decoder with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer:
#
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is one of: bmp jpeg png gif tiff webp pnm tga ico heif jxl icc (or "all"). The run starts from the
# committed seeds in tests/fuzz/corpus/TARGET and keeps what it finds new in build-fuzz/corpus/TARGET.
# A crash is written to build-fuzz/findings/TARGET; commit it to tests/fuzz/crashers/TARGET with
# the fix, and the test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz.sh TARGET SECONDS [options]}
seconds=${2:?usage: fuzz.sh TARGET SECONDS [options]}
shift 2

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_FUZZ=ON >/dev/null
fi
targets=("$target")
[ "$target" = all ] && targets=(bmp jpeg png gif tiff webp pnm tga ico heif jxl icc)
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for name in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
  dictionary=()
  [ -f "tests/fuzz/$name.dict" ] && dictionary=("-dict=tests/fuzz/$name.dict")
  echo "fuzzing $name for $seconds s"
  "build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$name/" "${dictionary[@]}" "$@" \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"
done
