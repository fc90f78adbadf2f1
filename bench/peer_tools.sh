# The peer tools' settings that the join benchmarks share; sourced, with $work set.
#   magick: ImageMagick's convert with its limits lifted (its installed policy refuses pictures over
#   16000 pixels high), or empty when it is not installed.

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
# ImageMagick itself, not another program of that name earlier on the path.
magick=/usr/bin/convert
{ [ -x "$magick" ] && "$magick" -version 2>/dev/null | grep -q ImageMagick; } || magick=""

# "WIDTH HEIGHT" of a picture, as Pillow reads it.
identify_size() {
  /usr/bin/python3 -c 'import sys; from PIL import Image; print(*Image.open(sys.argv[1]).size)' "$1"
}
