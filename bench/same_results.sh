#!/usr/bin/env bash
# Runs every join of join_bench.sh with two builds and compares their results byte for byte: a
# change made for speed must not change a single result.
#
#   bash bench/same_results.sh BEFORE_BUILD AFTER_BUILD
set -euo pipefail
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
maker="$after/bin/make_pictures"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-same-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP"
for kind in bmp24 jpeg bmp8 bmp8own; do mkdir -p "$work/$kind"; "$maker" "$work/$kind" "$kind" 40 1920 1080; done
mkdir -p "$work/small" "$work/odd"
"$maker" "$work/small" bmp24 400 64 48
"$maker" "$work/odd" bmp24 12 1921 1080
mkdir -p "$work/mixed"  # three sizes, interleaved
for i in $(seq -w 1 12); do
  cp "$work/bmp24/0$i.bmp" "$work/mixed/a$i.bmp"; cp "$work/small/0$i.bmp" "$work/mixed/b$i.bmp"
  cp "$work/odd/0$i.bmp" "$work/mixed/c$i.bmp"
done

# Files byte for byte the same; PNG results by their pixels and colour table (a faster deflate
# changes the bytes, never the picture).
same_files() {
  local a=$1 b=$2 name
  [ "$(ls "$a")" = "$(ls "$b")" ] || return 1
  for name in $(ls "$a"); do
    cmp -s "$a/$name" "$b/$name" && continue
    case "$name" in *.png) /usr/bin/python3 -c '
import sys
from PIL import Image
x, y = Image.open(sys.argv[1]), Image.open(sys.argv[2])
same = x.mode == y.mode and x.size == y.size and x.tobytes() == y.tobytes() and x.getpalette() == y.getpalette()
sys.exit(0 if same else 1)' "$a/$name" "$b/$name" || return 1 ;;
      *) return 1 ;;
    esac
  done
}

differ=0
compare() {  # title, folder of inputs, options...
  local title=$1 folder=$2; shift 2
  for build in before after; do
    rm -rf "$work/out-$build"; mkdir -p "$work/out-$build"
    local cli; [ "$build" = before ] && cli="$before/bin/pictoweave-cli" || cli="$after/bin/pictoweave-cli"
    (cd "$work/out-$build" && "$cli" "$@" "$work/$folder"/* > /dev/null 2>&1) || true
  done
  if [ -z "$(ls "$work/out-before")" ]; then
    echo "no result: $title"; differ=1
  elif same_files "$work/out-before" "$work/out-after"; then
    echo "same: $title ($(ls "$work/out-after" | wc -l) files)"
  else
    echo "DIFFERENT: $title"; differ=1
  fi
}
compare "40 BMPs stacked" bmp24 --vertical --output .
compare "40 JPEGs stacked" jpeg --vertical --output .
compare "400 small BMPs stacked" small --vertical --output .
compare "400 small BMPs side by side" small --output .
compare "40 BMPs stacked at 50 %" bmp24 --vertical --reduce 50 --output .
compare "40 BMPs side by side at 25 % (parts)" bmp24 --reduce 25 --output .
compare "40 BMPs stacked at 33 %" bmp24 --vertical --reduce 33 --output .
compare "8-bit into 8-bit" bmp8 --vertical --output .
compare "8-bit with palettes of their own" bmp8own --vertical --output .
compare "8-bit with palettes of their own, no colour rule" bmp8own --vertical --reduction none --output .
compare "BMPs of an odd width stacked" odd --vertical --output .
compare "40 BMPs stacked as PNG" bmp24 --vertical -o joined.png
compare "40 BMPs in a grid of 8 columns" bmp24 --columns 8 --output .
compare "40 BMPs in a grid of 12 columns (parts)" bmp24 --columns 12 --output .
compare "pictures of three sizes in a grid, arranged" mixed --columns 5 --gap 7 --margin 3 --align center --output .
compare "pictures of three sizes stacked, arranged" mixed --vertical --gap 4 --align end --output .
compare "pictures of three sizes side by side, gap, margin, background" mixed --gap 5 --margin 9 --background navy --align center --output .
compare "pictures of three sizes fitted" mixed --fit --output .
compare "pictures of three sizes fitted to the smallest, stacked" mixed --vertical --fit smallest --output .
compare "40 JPEGs stacked as JPEG" jpeg --vertical -o joined.jpg
compare "40 BMPs side by side as TIFF (parts)" bmp24 -o joined.tif
compare "40 BMPs in a grid as WebP" small --columns 20 -o joined.webp
compare "8-bit with palettes of their own as PNG" bmp8own --vertical -o joined.png
compare "8-bit, error diffusion" bmp8own --vertical --reduction diffuse --output .
compare "8-bit, automatic reduction" bmp8own --vertical --reduction auto --output .
exit "$differ"
