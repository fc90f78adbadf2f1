#!/usr/bin/env bash
# Joins the same inputs with pictoweave-cli and with peer tools, and prints each one's wall time
# and peak memory as ratios to ours (above 1: the peer is slower or larger).
#
#   bash bench/join_bench.sh [BUILD_FOLDER]     (default: build)
#
# Peers (Debian packages): imagemagick (convert), graphicsmagick (gm), python3-pil (Pillow),
# libvips-tools (vips), and time. A missing peer is skipped. Inputs go to a fresh temporary folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cli="$build/bin/pictoweave-cli"
maker="$build/bin/make_pictures"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP"
# ImageMagick's installed policy refuses pictures over 16000 pixels high: lift its limits here.
mkdir -p "$work/magick"
cat > "$work/magick/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="width" value="1MP"/>
  <policy domain="resource" name="height" value="1MP"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$work/magick"

# Wall seconds and peak kilobytes of a command, best of three runs (the fastest run's memory).
measure() {
  local best="" bestKb=""
  for _ in 1 2 3; do
    rm -f "$work"/out/*
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1 || return 1
    read -r seconds kb < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; bestKb=$kb; fi
  done
  echo "$best $bestKb"
}

pillow_join() {  # direction ("v" or "h"), output, inputs...
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
direction, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
pictures = [Image.open(n).convert("RGB") for n in names]
if direction == "v":
    size = (max(p.width for p in pictures), sum(p.height for p in pictures))
else:
    size = (sum(p.width for p in pictures), max(p.height for p in pictures))
canvas = Image.new("RGB", size, (240, 240, 240))
at = 0
for p in pictures:
    canvas.paste(p, (0, at) if direction == "v" else (at, 0))
    at += p.height if direction == "v" else p.width
canvas.save(output, "BMP")
PY
}
export -f pillow_join

# One set: prints a line per tool with its time, memory and ratios to ours.
run_set() {  # title, direction (v/h), folder of inputs, output file size in bytes (for the memory goal)
  local title=$1 direction=$2 folder=$3
  local files=("$folder"/*)
  mkdir -p "$work/out"
  echo
  echo "== $title (${#files[@]} files)"
  local vflag=""; [ "$direction" = v ] && vflag="--vertical"
  read -r ours oursKb < <(measure "$cli" $vflag --output "$work/out" "${files[@]}")
  local outBytes; "$cli" $vflag --output "$work/out" "${files[@]}" > /dev/null 2>&1
  outBytes=$(stat -c %s "$work"/out/joined*.bmp | awk '{s+=$1} END{print s}')
  printf "%-16s %8.2f s %9d KB   time ratio   memory ratio\n" "pictoweave-cli" "$ours" "$oursKb"
  printf "  output %d MB; memory goal 1.5 x output + 50 MB = %d KB: %s\n" $((outBytes / 1048576)) \
    $((outBytes * 3 / 2 / 1024 + 51200)) "$([ "$oursKb" -le $((outBytes * 3 / 2 / 1024 + 51200)) ] && echo met || echo missed)"
  local append="-append"; [ "$direction" = h ] && append="+append"
  peer() {  # name, command...
    local name=$1; shift
    if ! command -v "$1" > /dev/null 2>&1; then printf "%-16s not installed\n" "$name"; return; fi
    local result; result=$(measure "$@") || { printf "%-16s failed\n" "$name"; return; }
    read -r seconds kb <<< "$result"
    printf "%-16s %8.2f s %9d KB   %6.2f       %6.2f\n" "$name" "$seconds" "$kb" \
      "$(awk "BEGIN{print $seconds / $ours}")" "$(awk "BEGIN{print $kb / $oursKb}")"
  }
  peer "ImageMagick" convert "${files[@]}" "$append" "BMP3:$work/out/im.bmp"
  peer "GraphicsMagick" gm convert "${files[@]}" "$append" "BMP3:$work/out/gm.bmp"
  peer "Pillow" bash -c 'pillow_join "$@"' _ "$direction" "$work/out/pil.bmp" "${files[@]}"
  local across=1; [ "$direction" = h ] && across=${#files[@]}
  peer "libvips" vips arrayjoin "${files[*]}" "$work/out/vips.v" --across "$across"
  peer "raw copy" bash -c 'cat "$@" > '"'$work/out/copy'" _ "${files[@]}"
}

mkdir -p "$work/bmp" "$work/jpeg" "$work/small" "$work/bmp8" "$work/bmp8own"
"$maker" "$work/bmp" bmp24 40 1920 1080
"$maker" "$work/jpeg" jpeg 40 1920 1080
"$maker" "$work/small" bmp24 400 64 48
"$maker" "$work/bmp8" bmp8 40 1920 1080
"$maker" "$work/bmp8own" bmp8own 40 1920 1080

run_set "40 BMPs of 1920 x 1080, stacked" v "$work/bmp"
run_set "40 JPEGs of 1920 x 1080, stacked" v "$work/jpeg"
run_set "400 BMPs of 64 x 48, side by side" h "$work/small"

echo
echo "== Starting a program 400 times (the limit for one converter run per picture)"
read -r trivial _ < <(measure bash -c 'for i in $(seq 400); do /bin/true; done')
read -r small _ < <(measure "$cli" --output "$work/out" "$work"/small/*)
printf "400 x /bin/true %.2f s; pictoweave-cli on 400 small pictures %.2f s: %.2f x (goal: at most 3 x)\n" \
  "$trivial" "$small" "$(awk "BEGIN{print $small / $trivial}")"

echo
echo "== An 8-bit result beside a 24-bit one of the same size"
read -r eight _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp8/*)
read -r full _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp/*)
printf "8-bit inputs %.2f s, 24-bit inputs %.2f s: %.2f x (goal: 1)\n" "$eight" "$full" "$(awk "BEGIN{print $eight / $full}")"

echo
echo "== The palette of an 8-bit result: what finding it costs beside the fixed half-tone table"
read -r fits _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp8/*)
read -r fixedFits _ < <(measure "$cli" --vertical --reduction none --output "$work/out" "$work"/bmp8/*)
printf "half-tone inputs (the result as ever): %.2f s, with --reduction none %.2f s: %.2f x (goal: 1)\n" \
  "$fits" "$fixedFits" "$(awk "BEGIN{print $fits / $fixedFits}")"
read -r optimal _ < <(measure "$cli" --vertical --output "$work/out" "$work"/bmp8own/*)
read -r fixedOwn _ < <(measure "$cli" --vertical --reduction none --output "$work/out" "$work"/bmp8own/*)
printf "inputs with palettes of their own (an optimal palette): %.2f s, with --reduction none %.2f s: +%.2f s\n" \
  "$optimal" "$fixedOwn" "$(awk "BEGIN{print $optimal - $fixedOwn}")"
