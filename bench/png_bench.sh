#!/usr/bin/env bash
# Times the PNG result of a stacked join of 40 photo-like BMPs of 1920 x 1080 (1920 x 43200) against
# libvips and, if asked, ImageMagick, on the same inputs: the runs alternate (ours, libvips, ...,
# ours, libvips, ...), and each tool's median wall time of RUNS runs is printed with its file size
# and as a ratio to ours (above 1: the peer is slower or its file larger).
#
#   bash bench/png_bench.sh [BUILD_FOLDER] [RUNS]      (default: build 5)
#
# Ours is png_band_bench (the pictures read, then encoded through the band encoder in bands of 64
# rows) and, when it is built, pictoweave-cli joining the same files into a PNG. BUSY=1 keeps one
# core busy with a spinning shell for the whole run, as another program would; MAGICK=1 adds
# ImageMagick (slow). Peers: libvips-tools (vips), imagemagick; a missing one is skipped.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
bench="$build/bin/png_band_bench"
cli="$build/bin/pictoweave-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-png-bench-XXXXXX")
spinner=""
cleanup() {
  [ -n "$spinner" ] && kill "$spinner" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP" "$work/in" "$work/out"
"$build/bin/make_pictures" "$work/in" bmp24 40 1920 1080
files=("$work"/in/*.bmp)

names=() commands=() outputs=()
add() {  # name, output file, command...
  names+=("$1"); outputs+=("$2"); shift 2
  commands+=("$(printf "%q " "$@")")
}
add "ours (encoder)" "$work/out/ours.png" "$bench" "$work/out/ours.png" "${files[@]}"
[ -x "$cli" ] && add "pictoweave-cli" "$work/out/joined.png" "$cli" --vertical -o "$work/out/joined.png" "${files[@]}"
if command -v vips > /dev/null; then
  add "libvips" "$work/out/vips.png" vips arrayjoin "${files[*]}" "$work/out/vips.png" --across 1
fi
if [ "${MAGICK:-0}" = 1 ] && [ -x /usr/bin/convert ]; then
  add "ImageMagick" "$work/out/im.png" /usr/bin/convert "${files[@]}" -append "$work/out/im.png"
fi

if [ "${BUSY:-0}" = 1 ]; then
  bash -c 'while :; do :; done' &
  spinner=$!
  echo "(one core kept busy)"
fi

declare -A times
for _ in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    rm -f "${outputs[$i]}"
    start=$EPOCHREALTIME
    eval "${commands[$i]}" > /dev/null 2>&1 || { echo "${names[$i]} failed"; exit 1; }
    times[$i]+="$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN{printf "%.3f", e - s}') "
  done
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | sed -n "$(((runs + 1) / 2))p"; }
ours=$(median "${times[0]}")
oursSize=$(stat -c %s "${outputs[0]}")
printf "%-16s %9s %12s   %s   %s\n" tool seconds bytes "time ratio" "size ratio"
for i in "${!names[@]}"; do
  seconds=$(median "${times[$i]}")
  size=$(stat -c %s "${outputs[$i]}")
  printf "%-16s %9.3f %12d   %10.2f   %10.2f\n" "${names[$i]}" "$seconds" "$size" \
    "$(awk "BEGIN{print $seconds / $ours}")" "$(awk "BEGIN{print $size / $oursSize}")"
done
