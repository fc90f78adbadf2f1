#!/usr/bin/env bash
# The join as a busy user's machine runs it: each comparison runs its tools alternately (A B C A B C
# ..., never one tool alone), RUNS rounds (default 5), once as the machine is and once beside a
# background load on one core (`yes > /dev/null`), and prints medians and ratios to ours (above 1:
# the peer is slower or larger). "window" is window_join_bench: the window's join path (the size
# options read for every row) on the same files. Peak memory is GNU time's "Maximum resident set
# size" of the largest process of the tree (ours: the join or one converter run).
#
#   bash bench/pipeline_bench.sh [BUILD_FOLDER] [RUNS] [SECTION...]
#
# Sections: peers (every row beside ImageMagick, GraphicsMagick, Pillow, libvips; peers:KEY for one
# row, KEY as in its table below), copy (BMP joins beside cat of the inputs), png (the PNG join
# beside libvips), scaling (10, 40, 160 pictures;
# scaling:KIND for one kind). Default: all. Each load starts with a round
# that is not counted. Peers (Debian packages): imagemagick graphicsmagick python3-pil libvips-tools time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- peers copy png scaling
sections=("$@")
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/pictoweave-cli"
window="$build/bin/window_join_bench"
maker="$build/bin/make_pictures"
work=$(mktemp -d "${TMPDIR:-/tmp}/pictoweave-pipeline-XXXXXX")
load_pid=""
trap '[ -n "$load_pid" ] && kill "$load_pid" 2> /dev/null; rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -p "$TEMP" "$work/out"
source "$here/peer_tools.sh"

# ---- measuring ---------------------------------------------------------------------------------

declare -A seconds_of kb_of  # "tool load" -> the runs' figures, one per line

# One run of the command in `command_line`: wall seconds (to the millisecond) and peak KB.
run_once() {  # key
  rm -rf "$work"/out/*
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "${command_line[@]}" > /dev/null 2>&1 || { echo "  $1 failed" >&2; return 0; }
  local end=$EPOCHREALTIME
  seconds_of[$1]+="$(awk -v s="$start" -v e="$end" 'BEGIN{printf "%.3f", e - s}')"$'\n'
  kb_of[$1]+="$(tail -1 "$work/time")"$'\n'
}

median() { printf "%s" "$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END{print NR ? v[int((NR + 1) / 2)] : "nan"}'; }

start_load() { yes > /dev/null & load_pid=$!; }
stop_load() { kill "$load_pid"; wait "$load_pid" 2> /dev/null || true; load_pid=""; }

# Runs the tools alternately, RUNS rounds, without and then with the load. A tool is a function
# `tool_NAME` that sets command_line (or leaves it empty: not installed).
alternate() {  # tool names...
  local load tool round
  for load in quiet busy; do
    [ "$load" = busy ] && start_load
    for tool in "$@"; do  # a round not counted: the files in the page cache, the load under way
      command_line=(); "tool_$tool"
      [ ${#command_line[@]} -gt 0 ] && run_once warm-up
    done
    for round in $(seq "$runs"); do
      for tool in "$@"; do
        command_line=(); "tool_$tool"
        [ ${#command_line[@]} -gt 0 ] && run_once "$tool $load"
      done
    done
    [ "$load" = busy ] && stop_load
  done
}

# The table of one comparison: each tool's medians and its ratios to `base` (ours, or cat).
report() {  # base, tool names...
  local base=$1 tool load; shift
  printf "  %-15s %9s %7s %9s %7s %10s %7s\n" tool "quiet s" ratio "busy s" ratio "peak KB" ratio
  for tool in "$@"; do
    if [ -z "${seconds_of["$tool quiet"]:-}" ]; then printf "  %-15s not installed or failed\n" "$tool"; continue; fi
    local line; line=$(printf "  %-15s" "$tool")
    for load in quiet busy; do
      local s; s=$(median "${seconds_of["$tool $load"]}")
      line+=$(printf " %9.3f %7.2f" "$s" "$(ratio "$s" "$(median "${seconds_of["$base $load"]}")")")
    done
    local kb; kb=$(median "${kb_of["$tool quiet"]}")
    line+=$(printf " %10d %7.2f" "$kb" "$(ratio "$kb" "$(median "${kb_of["$base quiet"]}")")")
    echo "$line"
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{print (b > 0 ? a / b : 0)}'; }

# "met" when every named tool's median is at least `factor` times ours (quiet and busy alike).
goal_faster() {  # title, factor, base, tools...
  local title=$1 factor=$2 base=$3 verdict=met tool load; shift 3
  for tool in "$@"; do
    [ -n "${seconds_of["$tool quiet"]:-}" ] || continue
    for load in quiet busy; do
      local r; r=$(ratio "$(median "${seconds_of["$tool $load"]}")" "$(median "${seconds_of["$base $load"]}")")
      awk -v r="$r" -v f="$factor" 'BEGIN{exit !(r < f)}' && verdict="missed ($tool $load: $r)"
    done
  done
  echo "  goal: $title: $verdict"
}

# Peak memory of `tool` against 64 MB plus the largest picture as 24-bit rows in memory.
goal_memory() {  # tool, width, height of the largest picture
  local kb; kb=$(median "${kb_of["$1 quiet"]}")
  local bound=$((65536 + ($2 * 3 + 3) / 4 * 4 * $3 / 1024))
  echo "  goal: $1 peak $kb KB <= 64 MB + largest picture = $bound KB: $([ "$kb" -le "$bound" ] && echo met || echo missed)"
}

forget() { seconds_of=(); kb_of=(); }

# ---- tools ---------------------------------------------------------------------------------------

# Globals of the comparison running now: its input folder, our options, the peers' direction.
folder="" options=() direction=v percent=100

files() { ls "$folder"/* | sort; }
tool_ours() { command_line=("$cli" "${options[@]}" --output "$work/out" $(files)); }
tool_window() { command_line=("$window" "$folder" "${options[@]}" --output "$work/out"); }
tool_cat() { command_line=(bash -c 'cat "$@" > "$0"' "$work/out/copy" $(files)); }
tool_magick() { [ -z "$magick" ] || command_line=("$magick" $(files) $(peer_resize) "$(peer_append)" "BMP3:$work/out/im.bmp"); }
tool_gm() { ! command -v gm > /dev/null || command_line=(gm convert $(files) $(peer_resize) "$(peer_append)" "BMP3:$work/out/gm.bmp"); }
tool_pillow() { command_line=(/usr/bin/python3 "$here/pillow_join.py" "$direction" "$percent" "$work/out/pil.bmp" $(files)); }
tool_vips() {  # libvips writes its own uncompressed format: the nearest to a BMP it has
  [ "$percent" = 100 ] && command -v vips > /dev/null || return 0
  local across=1; [ "$direction" = h ] && across=$(files | wc -l)
  command_line=(vips arrayjoin "$(files | tr '\n' ' ')" "$work/out/vips.v" --across "$across")
}
peer_append() { [ "$direction" = v ] && echo -append || echo +append; }
peer_resize() { [ "$percent" = 100 ] || echo "-resize $percent%"; }

# ---- inputs --------------------------------------------------------------------------------------

make_inputs() {  # name, kind, count, width, height
  [ -d "$work/$1" ] && return
  mkdir -p "$work/$1"
  "$maker" "$work/$1" "$2" "$3" "$4" "$5"
}

# ---- sections ------------------------------------------------------------------------------------

section_peers() {  # [key of one row]
  echo "### Every row beside the peers (medians of $runs, alternating; busy: one core kept busy)"
  make_inputs bmp bmp24 40 1920 1080
  make_inputs jpeg jpeg 40 1920 1080
  make_inputs small bmp24 400 64 48
  make_inputs bmp8 bmp8 40 1920 1080
  local key title name dir pct extra
  while IFS='|' read -r key title name dir pct extra; do
    [ -z "${1:-}" ] || [ "$1" = "$key" ] || continue
    folder="$work/$name" direction=$dir percent=$pct options=()
    [ "$dir" = v ] && options+=(--vertical)
    [ "$pct" != 100 ] && options+=(--reduce "$pct")
    options+=($extra)
    echo; echo "== $title"
    forget
    alternate ours window magick gm pillow vips
    report ours ours window magick gm pillow vips
    goal_faster "faster than every peer" 1 ours magick gm pillow vips
    goal_memory ours $(size_of "$folder")
    goal_memory window $(size_of "$folder")
    [ "$name" = jpeg ] && jpeg_goals
  done <<'ROWS'
bmp|40 BMPs of 1920 x 1080, stacked|bmp|v|100|
jpeg|40 JPEGs of 1920 x 1080, stacked|jpeg|v|100|
small|400 BMPs of 64 x 48, stacked|small|v|100|
small-h|400 BMPs of 64 x 48, side by side|small|h|100|
reduced|40 BMPs of 1920 x 1080, stacked, reduced to 50 %|bmp|v|50|
bmp8|40 8-bit BMPs of 1920 x 1080 into an 8-bit result, stacked|bmp8|v|100|
ROWS
}

# Width and height of a folder's first picture (the benchmarks' folders hold one size).
size_of() { identify_size "$(files | head -1)"; }

jpeg_goals() {
  goal_faster "at least 1.5 x faster than libvips" 1.5 ours vips
  local ours vips
  ours=$(median "${kb_of["ours quiet"]}") vips=$(median "${kb_of["vips quiet"]}")
  echo "  goal: peak at most libvips' ($ours KB against $vips KB): $([ "$ours" -le "$vips" ] && echo met || echo missed)"
}

section_copy() {
  echo "### BMP joins beside cat of the inputs (goal: at most 1.5 x cat, quiet and busy)"
  make_inputs w1920 bmp24 40 1920 1080
  make_inputs w1921 bmp24 40 1921 1080
  if [ ! -d "$work/mixed" ]; then  # 1920 and 1921 wide in turn, for --align
    mkdir -p "$work/mixed"
    for i in $(seq -w 1 20); do cp "$work/w1920/0$i.bmp" "$work/mixed/${i}a.bmp"; cp "$work/w1921/0$i.bmp" "$work/mixed/${i}b.bmp"; done
  fi
  local name title how
  while IFS='|' read -r name title how; do
    folder="$work/$name" options=($how) direction=v percent=100
    echo; echo "== $title"
    forget
    alternate ours window cat
    report cat cat ours window
    goal_within "at most 1.5 x cat" 1.5 cat ours window
  done <<'ROWS'
w1920|40 BMPs 1920 wide, stacked (copied file to file)|--vertical
w1921|40 BMPs 1921 wide, stacked (plain: rows of the same padding)|--vertical
w1920|40 BMPs 1920 wide, stacked, --gap 8 --margin 8 (composed)|--vertical --gap 8 --margin 8
w1921|40 BMPs 1921 wide, stacked, --gap 8 --margin 8 (composed)|--vertical --gap 8 --margin 8
w1920|40 BMPs 1920 wide, side by side (composed)|
w1921|40 BMPs 1921 wide, side by side (composed)|
mixed|40 BMPs 1920 and 1921 wide in turn, stacked, --align center (composed)|--vertical --align center
ROWS
}

# "met" when each named tool's median is at most `factor` times the base's (quiet and busy alike).
goal_within() {  # title, factor, base, tools...
  local title=$1 factor=$2 base=$3 verdict=met tool load; shift 3
  for tool in "$@"; do
    for load in quiet busy; do
      local r; r=$(ratio "$(median "${seconds_of["$tool $load"]}")" "$(median "${seconds_of["$base $load"]}")")
      awk -v r="$r" -v f="$factor" 'BEGIN{exit !(r > f)}' && verdict="missed ($tool $load: $r)"
    done
  done
  echo "  goal: $title: $verdict"
}

section_png() {
  echo "### 40 BMPs of 1920 x 1080 stacked, written as PNG (goal: at least 4 x faster than libvips, file no larger)"
  make_inputs bmp bmp24 40 1920 1080
  folder="$work/bmp" direction=v percent=100
  tool_ours() { command_line=("$cli" --vertical -o "$work/out/joined.png" $(files)); }
  tool_window() { command_line=("$window" "$folder" --vertical -o "$work/out/joined.png"); }
  tool_vips() { command_line=(vips arrayjoin "$(files | tr '\n' ' ')" "$work/out/vips.png[compression=6]" --across 1); }
  forget
  alternate ours window vips
  report ours ours window vips
  goal_faster "at least 4 x faster than libvips" 4 ours vips
  "$cli" --vertical -o "$work/out/joined.png" $(files) > /dev/null 2>&1
  vips arrayjoin "$(files | tr '\n' ' ')" "$work/out/vips.png[compression=6]" --across 1
  local ours vips
  ours=$(stat -c %s "$work/out/joined.png") vips=$(stat -c %s "$work/out/vips.png")
  echo "  goal: file no larger than libvips' ($((ours / 1024)) KB against $((vips / 1024)) KB):" \
    "$([ "$ours" -le "$vips" ] && echo met || echo missed)"
  goal_memory ours 1920 1080
}

# Time per picture and peak memory for 10, 40 and 160 pictures; the counts alternate.
# Kinds: bmp (1920 wide: stacked, copied file to file), bmp1921 (rows padded: composed), jpeg.
section_scaling() {  # [kind]
  echo "### Scaling: time per picture and peak memory should stay flat (medians of $runs, alternating)"
  local kind how count
  for kind in ${1:-bmp bmp1921 jpeg}; do
    case $kind in
      bmp) make_inputs many-bmp bmp24 160 1920 1080 ;;
      bmp1921) make_inputs many-bmp1921 bmp24 160 1921 1080 ;;
      jpeg) make_inputs many-jpeg jpeg 160 1920 1080 ;;
    esac
    for how in --vertical ""; do
      local all=("$work/many-$kind"/*)
      for count in 10 40 160; do
        eval "tool_n$count() { command_line=(\"\$cli\" $how --output \"\$work/out\" \"\${all[@]:0:$count}\"); }"
      done
      echo; echo "== $kind, $([ -n "$how" ] && echo stacked || echo side by side)"
      forget
      alternate n10 n40 n160
      printf "  %-8s %9s %12s %9s %12s %10s\n" count "quiet s" "per picture" "busy s" "per picture" "peak KB"
      for count in 10 40 160; do
        local q b
        q=$(median "${seconds_of["n$count quiet"]}") b=$(median "${seconds_of["n$count busy"]}")
        printf "  %-8d %9.3f %12.4f %9.3f %12.4f %10d\n" "$count" "$q" "$(ratio "$q" "$count")" "$b" \
          "$(ratio "$b" "$count")" "$(median "${kb_of["n$count quiet"]}")"
      done
    done
  done
}

echo "pictoweave pipeline benchmark: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for section in "${sections[@]}"; do "section_${section%%:*}" $([[ $section == *:* ]] && echo "${section#*:}"); echo; done
