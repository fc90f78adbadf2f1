#!/usr/bin/env bash
# Joins the same inputs with pictoweave-cli and with peer tools (one tool after the other; for
# alternating runs, with and without a background load, see pipeline_bench.sh), and prints each
# one's wall time and peak memory (of the whole process tree: ours includes the converter runs) as
# ratios to ours (above 1: the peer is slower or larger). Every figure is the median of RUNS runs (default 5).
#
#   bash bench/join_bench.sh [BUILD_FOLDER] [RUNS]     (default: build 5)
#
# Peers (Debian packages): imagemagick (convert), graphicsmagick (gm), python3-pil (Pillow),
# libvips-tools (vips, writing its own format), and time. A missing peer is skipped. Inputs go to a
# fresh temporary folder. "raw copy" is cat of the input files into one file: the limit of a join
# that only moves bytes.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
cli="$build/bin/pictoweave-cli"
maker="$build/bin/make_pictures"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP" "$work/out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/peer_tools.sh"

# Median wall seconds of the runs (to the millisecond: time's own figure has hundredths only, too
# coarse for the small joins), and the peak kilobytes of that run.
measure() {
  local lines=()
  for _ in $(seq "$runs"); do
    rm -f "$work"/out/*
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" > /dev/null 2>&1 || return 1
    local end=$EPOCHREALTIME
    lines+=("$(awk -v s="$start" -v e="$end" 'BEGIN{printf "%.3f", e - s}') $(cat "$work/time")")
  done
  printf "%s\n" "${lines[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

pillow_join() { /usr/bin/python3 "$here/pillow_join.py" "$@"; }  # direction, percent, output, inputs...
export -f pillow_join
export here

# One join: a line per tool with its time, memory and ratios to ours.
run_set() {  # title, direction (v/h), percent, folder of inputs
  local title=$1 direction=$2 percent=$3 folder=$4
  local files=("$folder"/*)
  echo
  echo "== $title (${#files[@]} files)"
  local options=(); [ "$direction" = v ] && options+=(--vertical)
  [ "$percent" != 100 ] && options+=(--reduce "$percent")
  read -r ours oursKb < <(measure "$cli" "${options[@]}" --output "$work/out" "${files[@]}")
  "$cli" "${options[@]}" --output "$work/out" "${files[@]}" > /dev/null 2>&1
  local outBytes; outBytes=$(stat -c %s "$work"/out/joined*.bmp | awk '{s+=$1} END{print s}')
  printf "%-16s %8.3f s %9d KB   time ratio   memory ratio\n" "pictoweave-cli" "$ours" "$oursKb"
  printf "  output %d MB; memory goal output + 32 MB = %d KB: %s\n" $((outBytes / 1048576)) \
    $((outBytes / 1024 + 32768)) "$([ "$oursKb" -le $((outBytes / 1024 + 32768)) ] && echo met || echo missed)"
  local append="-append"; [ "$direction" = h ] && append="+append"
  local resize=(); [ "$percent" != 100 ] && resize=(-resize "$percent%")
  peer() {  # name, command...
    local name=$1; shift
    if [ -z "$1" ] || ! command -v "$1" > /dev/null 2>&1; then printf "%-16s not installed\n" "$name"; return; fi
    local result; result=$(measure "$@") || { printf "%-16s failed\n" "$name"; return; }
    read -r seconds kb <<< "$result"
    printf "%-16s %8.3f s %9d KB   %6.2f       %6.2f\n" "$name" "$seconds" "$kb" \
      "$(awk "BEGIN{print $seconds / $ours}")" "$(awk "BEGIN{print $kb / $oursKb}")"
  }
  peer "ImageMagick" "$magick" "${files[@]}" "${resize[@]}" "$append" "BMP3:$work/out/im.bmp"
  peer "GraphicsMagick" gm convert "${files[@]}" "${resize[@]}" "$append" "BMP3:$work/out/gm.bmp"
  peer "Pillow" bash -c 'pillow_join "$@"' _ "$direction" "$percent" "$work/out/pil.bmp" "${files[@]}"
  if [ "$percent" = 100 ]; then
    local across=1; [ "$direction" = h ] && across=${#files[@]}
    peer "libvips" vips arrayjoin "${files[*]}" "$work/out/vips.v" --across "$across"
    peer "raw copy" bash -c 'cat "$@" > '"'$work/out/copy'" _ "${files[@]}"
  fi
}

mkdir -p "$work/bmp" "$work/jpeg" "$work/small" "$work/bmp8" "$work/bmp8own"
"$maker" "$work/bmp" bmp24 40 1920 1080
"$maker" "$work/jpeg" jpeg 40 1920 1080
"$maker" "$work/small" bmp24 400 64 48
"$maker" "$work/bmp8" bmp8 40 1920 1080
"$maker" "$work/bmp8own" bmp8own 40 1920 1080

run_set "40 BMPs of 1920 x 1080, stacked" v 100 "$work/bmp"
run_set "40 JPEGs of 1920 x 1080, stacked" v 100 "$work/jpeg"
run_set "400 BMPs of 64 x 48, stacked" v 100 "$work/small"
run_set "400 BMPs of 64 x 48, side by side" h 100 "$work/small"
run_set "40 BMPs of 1920 x 1080, stacked, reduced to 50 %" v 50 "$work/bmp"
run_set "40 8-bit BMPs of 1920 x 1080 into an 8-bit result, stacked" v 100 "$work/bmp8"

# The same join written as PNG by each tool: the peers at zlib's default level 6 (ImageMagick,
# GraphicsMagick and Pillow filter each row adaptively, libvips not at all), ours at level 1 with the
# sub filter; the file sizes are printed beside the times, so the compression can be compared.
png_set() {  # title, folder
  local title=$1 folder=$2
  local files=("$folder"/*)
  echo
  echo "== $title (${#files[@]} files)"
  read -r ours oursKb < <(measure "$cli" --vertical -o "$work/out/joined.png" "${files[@]}")
  printf "%-16s %8.3f s %9d KB   time ratio   memory ratio\n" "pictoweave-cli" "$ours" "$oursKb"
  local oursSize; oursSize=$(du -k "$work"/out/*.png | awk '{print $1}')
  printf "  file %d KB\n" "$oursSize"
  peer() {
    local name=$1; shift
    if [ -z "$1" ] || ! command -v "$1" > /dev/null 2>&1; then printf "%-16s not installed\n" "$name"; return; fi
    local result; result=$(measure "$@") || { printf "%-16s failed\n" "$name"; return; }
    read -r seconds kb <<< "$result"
    printf "%-16s %8.3f s %9d KB   %6.2f       %6.2f    file %d KB\n" "$name" "$seconds" "$kb" \
      "$(awk "BEGIN{print $seconds / $ours}")" "$(awk "BEGIN{print $kb / $oursKb}")" \
      "$(du -k "$work"/out/*.png | awk '{print $1}')"
  }
  peer "ImageMagick" "$magick" "${files[@]}" -append -quality 75 "$work/out/im.png"
  peer "GraphicsMagick" gm convert "${files[@]}" -append -quality 75 "$work/out/gm.png"
  peer "Pillow" bash -c 'pillow_join "$@"' _ v 100 "$work/out/pil.png" "${files[@]}"
  peer "libvips" vips arrayjoin "${files[*]}" "$work/out/vips.png[compression=6]" --across 1
}
png_set "40 BMPs of 1920 x 1080, stacked, written as PNG" "$work/bmp"

# A grid of 8 columns, beside ImageMagick's montage (no borders, no labels).
echo
echo "== 40 BMPs of 1920 x 1080 in a grid of 8 columns"
files=("$work"/bmp/*)
read -r ours oursKb < <(measure "$cli" --columns 8 --output "$work/out" "${files[@]}")
printf "%-16s %8.3f s %9d KB\n" "pictoweave-cli" "$ours" "$oursKb"
if [ -n "$magick" ] && command -v montage > /dev/null; then
  read -r seconds kb < <(measure montage "${files[@]}" -tile 8x -geometry +0+0 "BMP3:$work/out/montage.bmp")
  printf "%-16s %8.3f s %9d KB   %6.2f       %6.2f\n" "montage" "$seconds" "$kb" \
    "$(awk "BEGIN{print $seconds / $ours}")" "$(awk "BEGIN{print $kb / $oursKb}")"
fi

# 1920 pixels wide the rows need no padding, so the pictures go file to file; 1921 wide they are
# composed on a canvas, as every join in the window is.
for width in 1920 1921; do
  echo
  echo "== Scaling: stacked joins of 10, 40 and 160 pictures of $width x 1080 (time and memory per picture)"
  rm -rf "$work/many"; mkdir -p "$work/many"
  "$maker" "$work/many" bmp24 160 "$width" 1080
  for count in 10 40 160; do
    files=("$work"/many/*)
    read -r seconds kb < <(measure "$cli" --vertical --output "$work/out" "${files[@]:0:$count}")
    outKb=$(( (count * (width * 3 + 3) / 4 * 4 * 1080 + 54) / 1024 ))
    printf "%4d pictures: %7.3f s (%.4f s each), peak %8d KB (the output: %d KB)\n" "$count" "$seconds" \
      "$(awk "BEGIN{print $seconds / $count}")" "$kb" "$outKb"
  done
done

echo
echo "== The palette of an 8-bit result: what finding it costs beside the fixed half-tone table"
# 1921 pixels wide, so that both joins are composed on a canvas (one width of 8-bit rows without
# padding would go file to file).
mkdir -p "$work/bmp8wide" "$work/bmp8ownwide"
"$maker" "$work/bmp8wide" bmp8 40 1921 1080
"$maker" "$work/bmp8ownwide" bmp8own 40 1921 1080
read -r fits _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp8wide/*)
read -r fixedFits _ < <(measure "$cli" --vertical --reduction none --output "$work/out" "$work"/bmp8wide/*)
printf "half-tone inputs (the result as ever): %.3f s, with --reduction none %.3f s: %.2f x (goal: 1)\n" \
  "$fits" "$fixedFits" "$(awk "BEGIN{print $fits / $fixedFits}")"
read -r optimal _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp8ownwide/*)
read -r fixedOwn _ < <(measure "$cli" --vertical --reduction none --output "$work/out" "$work"/bmp8ownwide/*)
printf "inputs with palettes of their own (an optimal palette): %.3f s, with --reduction none %.3f s: +%.3f s\n" \
  "$optimal" "$fixedOwn" "$(awk "BEGIN{print $optimal - $fixedOwn}")"
