# The join done with Pillow, as a peer of the benchmarks: every picture opened as RGB (and reduced
# with a box filter), pasted onto a canvas of the background colour, saved as BMP or PNG (zlib 6).
#
#   python3 pillow_join.py v|h PERCENT OUTPUT INPUTS...
import sys

from PIL import Image

direction, percent, output, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
pictures = []
for n in names:
    p = Image.open(n).convert("RGB")
    if percent != 100:
        p = p.resize((round(p.width * percent / 100), round(p.height * percent / 100)), Image.BOX)
    pictures.append(p)
if direction == "v":
    size = (max(p.width for p in pictures), sum(p.height for p in pictures))
else:
    size = (sum(p.width for p in pictures), max(p.height for p in pictures))
canvas = Image.new("RGB", size, (240, 240, 240))
at = 0
for p in pictures:
    canvas.paste(p, (0, at) if direction == "v" else (at, 0))
    at += p.height if direction == "v" else p.width
if output.endswith(".png"):
    canvas.save(output, "PNG", compress_level=6)
else:
    canvas.save(output, "BMP")
