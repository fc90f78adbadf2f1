#!/usr/bin/env bash
# What colour management costs a join: 40 JPEGs of 1920 x 1080 stacked, plain (nothing to convert),
# carrying an sRGB profile (as most cameras write: found to be sRGB, nothing converted) and carrying
# an Adobe RGB (1998) profile (every pixel converted to sRGB). The joins run in turn, so all meet the
# same load of the machine; each figure is the median of RUNS runs (default 7), and the costs are
# ratios of the medians.
#
#   bash bench/colour_bench.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
cli="$build/bin/pictoweave-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-colour-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP" "$work/out" "$work/plain" "$work/srgb" "$work/wide"
"$build/bin/make_pictures" "$work/plain" jpeg 40 1920 1080
"$build/bin/make_pictures" "$work/srgb" jpegsrgb 40 1920 1080
"$build/bin/make_pictures" "$work/wide" jpegwide 40 1920 1080

seconds() {  # one join of the folder's pictures
  local start=$EPOCHREALTIME
  "$cli" --vertical --output "$work/out" "$1"/* > /dev/null 2>&1 || { echo "the join of $1 failed" >&2; exit 1; }
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN{printf "%.3f\n", e - s}'
}
median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

plain=() srgb=() wide=()
seconds "$work/plain" > /dev/null  # the converter is put in place once
for _ in $(seq "$runs"); do
  plain+=("$(seconds "$work/plain")")
  srgb+=("$(seconds "$work/srgb")")
  wide+=("$(seconds "$work/wide")")
done
p=$(printf "%s\n" "${plain[@]}" | median)
s=$(printf "%s\n" "${srgb[@]}" | median)
w=$(printf "%s\n" "${wide[@]}" | median)
echo "40 JPEGs of 1920 x 1080 stacked, medians of $runs runs in turn (goal: colour management under 10 %)"
printf "  no profile:                     %.3f s\n" "$p"
printf "  sRGB profile (kept as it is):   %.3f s  %+.1f %%\n" "$s" "$(awk "BEGIN{print ($s / $p - 1) * 100}")"
printf "  Adobe RGB (converted to sRGB):  %.3f s  %+.1f %%\n" "$w" "$(awk "BEGIN{print ($w / $p - 1) * 100}")"
