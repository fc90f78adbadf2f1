#!/usr/bin/env bash
# Makes the README's example pictures from the program's own samples, one per arrangement option:
#
#   bash scripts/make-readme-examples.sh [BUILD_FOLDER]     (default: build)
#
# They go to docs/examples/ as small PNGs (the samples at a fifth of their size).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
cli="$build/bin/pictoweave-cli"
samples="$build/share/pictoweave/Samples"
out=docs/examples
mkdir -p "$out"
TEMP=$(mktemp -d)
export TEMP
trap 'rm -rf "$TEMP"' EXIT
pictures=("$samples/Meadow.bmp" "$samples/Small tile 1.bmp" "$samples/Sunset.png" "$samples/Checkerboard.bmp")
example() {  # name, options...
  local name=$1; shift
  "$cli" --reduce 20 "$@" -o "$out/$name.png" "${pictures[@]}" > /dev/null 2>&1
  echo "$out/$name.png"
}
example plain
example align-center --align center
example gap-margin-background --gap 6 --margin 8 --background navy
example vertical-align-end --vertical --align end --background white
example columns --columns 2 --gap 4 --align center
example fit --fit
