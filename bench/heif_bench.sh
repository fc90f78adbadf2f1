#!/usr/bin/env bash
# Stacks 10 HEIC photos of 1920 x 1080 with pictoweave-cli, with libvips (vips arrayjoin, writing its
# own format) and with ImageMagick (convert -append, writing a BMP), the tools run in turn (A B C A B C
# ...) so that a busy moment of the machine falls on all of them alike. Prints each tool's median wall
# time and peak memory of RUNS runs (default 5), and its ratio to ours (above 1: the peer is slower).
#
#   bash bench/heif_bench.sh [BUILD_FOLDER] [RUNS]     (default: build 5)
#
# Needs (Debian packages): libheif-examples (heif-enc, to make the inputs once), libvips-tools,
# imagemagick (reading HEIC through libheif), time. A missing peer is skipped.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
cli="$build/bin/pictoweave-cli"
maker="$build/bin/make_pictures"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-heif-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP" "$work/out" "$work/jpeg" "$work/heic"

# The photos: the benchmarks' photo-like scenes, each with its own noise, as phones store them
# (HEVC at quality 80).
"$maker" "$work/jpeg" jpeg 10 1920 1080
for jpeg in "$work"/jpeg/*.jpg; do
  heif-enc -q 80 -o "$work/heic/$(basename "${jpeg%.jpg}").heic" "$jpeg" > /dev/null
done
files=("$work"/heic/*.heic)

tools=(ours)
command -v vips > /dev/null && tools+=(libvips)
/usr/bin/convert -list format 2>/dev/null | grep -q '^ *HEIC' && tools+=(ImageMagick)

run() {  # tool
  case $1 in
    ours) "$cli" --vertical --output "$work/out" "${files[@]}" ;;
    libvips) vips arrayjoin "${files[*]}" "$work/out/vips.v" --across 1 ;;
    ImageMagick) /usr/bin/convert "${files[@]}" -append "BMP3:$work/out/im.bmp" ;;
  esac
}

# One timed run: "seconds peak-KB" (the whole process tree's peak: ours includes the converter).
timed() {
  rm -f "$work"/out/*
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" bash -c "$(declare -f run); $(declare -p cli work files); run $1" > /dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN{printf "%.3f", e - s}') $(cat "$work/time")"
}

declare -A seconds memory
for _ in $(seq "$runs"); do
  for tool in "${tools[@]}"; do
    read -r s kb < <(timed "$tool")
    seconds[$tool]+="$s "
    memory[$tool]+="$kb "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | sed -n "$(((runs + 1) / 2))p"; }
ours=$(median <<< "${seconds[ours]}")
oursKb=$(median <<< "${memory[ours]}")
echo "== 10 HEIC photos of 1920 x 1080, stacked ($runs runs each, alternating; medians)"
printf "%-16s %8s %11s   %s\n" tool time "peak" "time ratio to ours"
for tool in "${tools[@]}"; do
  s=$(median <<< "${seconds[$tool]}")
  kb=$(median <<< "${memory[$tool]}")
  printf "%-16s %7.3f s %8d KB   %6.2f\n" "$tool" "$s" "$kb" "$(awk "BEGIN{print $s / $ours}")"
done
