#!/usr/bin/python3
"""Runs the public BMP test suite's pictures through pictoweave-cli and judges every result.

    /usr/bin/python3 tests/bmpsuite/check_bmpsuite.py [-v] SUITE_FOLDER [PICTOWEAVE_CLI]

SUITE_FOLDER holds the suite's g/ (good), q/ (questionable) and b/ (bad) folders, as its generator
writes them. Each picture is joined alone into a PNG, which is compared with what the picture
should look like:
  g/  independent decodes of the same file (Pillow and ImageMagick), within 1 level of either;
  q/  the rendering the suite's own page describes: the picture of a g/ file as we read it, or the
      file decoded by the small reader below (masks scaled to full range, alpha composed onto the
      converter's background), or an embedded profile applied by LittleCMS (through Pillow's
      ImageCms), or the embedded JPEG/PNG decoded by Pillow; within a few levels;
  b/  refused with an error report or read, but never a crash, a hang or a sanitizer report.
Prints a line per mismatch and the counts; exits 0 when every g/ and q/ picture matches and no
b/ picture broke the program, 1 otherwise, 77 (skipped) when the suite folder is absent.
Needs Pillow (python3-pil) and ImageMagick (imagemagick).
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageCms
except ImportError:  # said when there is a suite to check
    Image = ImageCms = None

BACKGROUND = (240, 240, 240)  # the converter's default, under transparent pixels
TIMEOUT = 60
SKIPPED = 77


# ---------------------------------------------------------------------------------------------
# What each questionable file should look like. ("same", g) : the picture of g/<g>.bmp as we read
# it; ("read", None): this file decoded by PlainBmp; ("profile", None): PlainBmp's colours through
# the embedded profile; ("embedded", None): the JPEG or PNG inside; ("undefined", g): g's picture
# where pixels are defined, one filler (background, black or colour 0) where run-length codes skip.
# A linked profile names a file on the writer's machine and is not followed: sRGB.
QUESTIONABLE = {
    "pal1huffmsb": ("same", "pal1"),
    "pal1p1": ("read", None),
    "pal2": ("read", None),
    "pal2color": ("read", None),
    "pal4rlecut": ("undefined", "pal4"),
    "pal4rletrns": ("undefined", "pal4"),
    "pal8offs": ("same", "pal8"),
    "pal8os2-hs": ("same", "pal8"),
    "pal8os2-sz": ("same", "pal8"),
    "pal8os2sp": ("same", "pal8"),
    "pal8os2v2": ("same", "pal8"),
    "pal8os2v2-16": ("same", "pal8"),
    "pal8os2v2-40sz": ("same", "pal8"),
    "pal8os2v2-sz": ("same", "pal8"),
    "pal8oversizepal": ("same", "pal8"),
    "pal8rlecut": ("undefined", "pal8"),
    "pal8rletrns": ("undefined", "pal8"),
    "rgb16-231": ("read", None),
    "rgb16-3103": ("read", None),
    "rgb16faketrns": ("same", "rgb16"),
    "rgb24jpeg": ("embedded", None),
    "rgb24largepal": ("same", "rgb24"),
    "rgb24lprof": ("same", "rgb24"),
    "rgb24png": ("embedded", None),
    "rgb24prof": ("profile", None),
    "rgb24prof2": ("profile", None),
    "rgb24rle24": ("same", "pal8"),
    "rgb32-111110": ("read", None),
    "rgb32-7187": ("read", None),
    "rgb32-xbgr": ("same", "rgb24"),
    "rgb32fakealpha": ("same", "rgb32"),
    "rgb32h52": ("same", "rgb24"),
    "rgba16-1924": ("read", None),
    "rgba16-4444": ("read", None),
    "rgba16-5551": ("read", None),
    "rgba32-1": ("read", None),
    "rgba32-1010102": ("read", None),
    "rgba32-2": ("read", None),
    "rgba32-61754": ("read", None),
    "rgba32-81284": ("read", None),
    "rgba32abf": ("read", None),
    "rgba32h56": ("read", None),
    "rgba64": ("read", None),
}
TOLERANCE = {"same": 0, "read": 2, "profile": 2, "embedded": 2, "undefined": 0}


# ---------------------------------------------------------------------------------------------
# A small reader of uncompressed BMPs, written from the format's description, as a second opinion.

def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def i32(data, at):
    return struct.unpack_from("<i", data, at)[0]


def scale(value, mask):
    """A field's value scaled to 0..1 by its width."""
    if mask == 0:
        return 0.0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return ((value & mask) >> shift) / top


def srgb_from_linear(v):
    v = min(max(v, 0.0), 1.0)
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


class PlainBmp:
    """Pixels of 1, 2, 4, 8, 16, 24, 32 or 64 bits, uncompressed or with bit-field masks, as 0..1 RGBA."""

    def __init__(self, data):
        self.data = data
        self.offset = u32(data, 10)
        self.header = u32(data, 14)
        if self.header == 12:
            self.width, height, self.bpp = u16(data, 18), u16(data, 20), u16(data, 24)
            self.compression, used = 0, 0
        else:
            self.width, height, self.bpp = i32(data, 18), i32(data, 22), u16(data, 28)
            self.compression = u32(data, 30) if self.header >= 20 else 0
            used = u32(data, 46) if self.header >= 36 else 0
        self.bottom_up = height > 0
        self.height = abs(height)
        self.masks = self.read_masks()
        self.palette = self.read_palette(used)

    def read_masks(self):
        if self.bpp == 16 and self.compression == 0:
            return (0x7C00, 0x03E0, 0x001F, 0)
        if self.bpp == 32 and self.compression == 0:
            return (0xFF0000, 0xFF00, 0xFF, 0)
        if self.compression not in (3, 6) or self.bpp not in (16, 32):
            return None
        at = 14 + 40
        masks = [u32(self.data, at), u32(self.data, at + 4), u32(self.data, at + 8)]
        has_alpha = self.compression == 6 or self.header >= 56
        masks.append(u32(self.data, at + 12) if has_alpha else 0)
        return tuple(masks)

    def read_palette(self, used):
        if self.bpp > 8:
            return []
        entry = 3 if self.header == 12 else 4
        start = 14 + self.header
        room = (self.offset - start) // entry
        count = min(used or (1 << self.bpp), room) if self.header != 12 else min(1 << self.bpp, room)
        return [tuple(self.data[start + entry * i + k] for k in (2, 1, 0)) for i in range(count)]

    def row_bytes(self):
        return (self.width * self.bpp + 31) // 32 * 4

    def pixel(self, x, y):
        """Picture pixel (x, y from the top) as (r, g, b, a) in 0..1."""
        stored = self.height - 1 - y if self.bottom_up else y
        row = self.offset + stored * self.row_bytes()
        if self.bpp <= 8:
            bit = x * self.bpp
            index = (self.data[row + bit // 8] >> (8 - self.bpp - bit % 8)) & ((1 << self.bpp) - 1)
            r, g, b = self.palette[index] if index < len(self.palette) else (0, 0, 0)
            return r / 255, g / 255, b / 255, 1.0
        if self.bpp == 64:
            values = struct.unpack_from("<4H", self.data, row + 8 * x)
            b, g, r = (srgb_from_linear(v / 8192) for v in values[:3])
            return r, g, b, min(values[3] / 8192, 1.0)
        if self.bpp == 24:
            b, g, r = self.data[row + 3 * x:row + 3 * x + 3]
            return r / 255, g / 255, b / 255, 1.0
        size = self.bpp // 8
        value = int.from_bytes(self.data[row + size * x:row + size * (x + 1)], "little")
        r, g, b, a = (scale(value, m) for m in self.masks)
        return r, g, b, (a if self.masks[3] else 1.0)

    def rgba(self):
        return [[self.pixel(x, y) for x in range(self.width)] for y in range(self.height)]


def composed(rgba_rows):
    """0..1 RGBA composed onto the background and rounded to 8 bits."""
    return [[tuple(round(255 * c * p[3] + bg * (1 - p[3])) for c, bg in zip(p[:3], BACKGROUND)) for p in row]
            for row in rgba_rows]


def alpha_is_unset(rgba_rows):
    # A picture whose alpha is 0 everywhere shows opaque (its writer left the byte unset).
    return all(p[3] == 0 for row in rgba_rows for p in row)


def read_reference(data):
    rows = PlainBmp(data).rgba()
    if alpha_is_unset(rows):
        rows = [[p[:3] + (1.0,) for p in row] for row in rows]
    return composed(rows)


def profile_reference(data):
    bmp = PlainBmp(data)
    stored = Image.new("RGB", (bmp.width, bmp.height))
    stored.putdata([tuple(round(255 * c) for c in p[:3]) for row in bmp.rgba() for p in row])
    start, size = 14 + u32(data, 14 + 112), u32(data, 14 + 116)
    return rows_of(to_srgb(stored, data[start:start + size]))


def embedded_reference(data):
    return rows_of(Image.open(io.BytesIO(data[u32(data, 10):])))


# ---------------------------------------------------------------------------------------------
# Pictures as rows of (r, g, b).

def to_srgb(image, icc):
    source = ImageCms.ImageCmsProfile(io.BytesIO(icc))
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB"))
    return ImageCms.profileToProfile(image, source, srgb, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)


def rows_of(image):
    """The picture as shown: through its embedded profile, transparency onto the background."""
    if image.info.get("icc_profile") and image.mode == "RGB":
        image = to_srgb(image, image.info["icc_profile"])
    if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        flat = Image.new("RGB", image.size, BACKGROUND)
        flat.paste(image.convert("RGBA"), mask=image.convert("RGBA").split()[3])
        image = flat
    image = image.convert("RGB")
    pixels = list(image.getdata())
    return [pixels[y * image.width:(y + 1) * image.width] for y in range(image.height)]


def pillow_decode(path, work):
    with Image.open(path) as image:
        image.load()
        return rows_of(image)


def magick_decode(path, work):
    out = os.path.join(work, "magick.png")
    colour = "rgb(%d,%d,%d)" % BACKGROUND
    subprocess.run(["/usr/bin/convert", path, "-background", colour, "-flatten", out],
                   check=True, capture_output=True, timeout=TIMEOUT)
    with Image.open(out) as image:
        return rows_of(image)


def independent_decodes(path, work):
    """The file as Pillow and ImageMagick read it (flattened onto the background), by tool name.
    Either has its faults (Pillow 9.4 reads RLE4 runs wrong), so a match with one of them counts."""
    decodes = {}
    for tool, decode in (("Pillow", pillow_decode), ("ImageMagick", magick_decode)):
        try:
            decodes[tool] = decode(path, work)
        except Exception:  # a tool that cannot read this kind gives no opinion
            pass
    return decodes


def largest_difference(ours, expected):
    if len(ours) != len(expected) or any(len(a) != len(b) for a, b in zip(ours, expected)):
        return None
    return max((abs(c - d) for ra, rb in zip(ours, expected) for a, b in zip(ra, rb) for c, d in zip(a, b)),
               default=0)


def fillers_of(data):
    """What a viewer may show where run-length codes skip pixels: nothing (the background), black,
    or the colour table's first colour."""
    palette = PlainBmp(data).palette
    return {BACKGROUND, (0, 0, 0)} | ({palette[0]} if palette else set())


def judge_with_filler(ours, picture, fillers):
    """(matches, detail): every pixel is the picture's or one of the fillers; some are a filler."""
    if largest_difference(ours, picture) is None:
        return False, "size differs"
    others = {a for ra, rb in zip(ours, picture) for a, b in zip(ra, rb) if a != b}
    if len(others) != 1 or not others <= fillers:
        return False, "where the picture's pixels are not: %s" % sorted(others)[:4]
    return True, "skipped pixels %s" % (others.pop(),)


def judge_difference(ours, expected, tolerance, against):
    difference = None if expected is None else largest_difference(ours, expected)
    if difference is None:
        return False, "against %s: size differs or nothing to compare" % against
    return difference <= tolerance, "against %s: largest difference %d" % (against, difference)


# ---------------------------------------------------------------------------------------------
# Running the program.

class Run:
    def __init__(self, returncode, output, result):
        self.returncode, self.output, self.result = returncode, output, result

    def broke(self):
        """Why the run counts as a crash, or None."""
        if self.returncode is None:
            return "no end within %d s" % TIMEOUT
        if self.returncode < 0 or self.returncode > 1:
            return "exit status %d" % self.returncode
        # The converter is a child: its crash comes back as the join's report of it.
        for sign in ("Sanitizer", "runtime error:", "Segmentation", "core dumped",
                     "converter stopped with signal", "converter failed with exit status"):
            if sign in self.output:
                return "'%s' in its output" % sign
        return None


def join_alone(cli, path, work):
    out = os.path.join(work, os.path.basename(path) + ".png")
    if os.path.exists(out):
        os.remove(out)
    try:
        done = subprocess.run([cli, "-o", out, path], capture_output=True, text=True, errors="replace",
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return Run(None, "", None)
    result = None
    if done.returncode == 0 and os.path.exists(out):
        with Image.open(out) as image:
            result = rows_of(image)
    return Run(done.returncode, done.stdout + done.stderr, result)


# ---------------------------------------------------------------------------------------------
# Judging each folder.

def names_in(folder):
    return sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".bmp")) if os.path.isdir(folder) else []


def first_line(text):
    """The error report's line, else the first."""
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return next((line for line in lines if "Error" in line), lines[0] if lines else "")


def report(label, matches, detail, verbose):
    if not matches or verbose:
        print("%s %s: %s" % ("ok" if matches else "MISMATCH", label, detail))


def judge_good(path, result, work):
    differences = {tool: largest_difference(result, rows) for tool, rows in independent_decodes(path, work).items()}
    detail = ", ".join("against %s: %s" % (tool, "size differs" if d is None else "largest difference %d" % d)
                       for tool, d in differences.items()) or "no other tool reads it"
    return any(d is not None and d <= 1 for d in differences.values()), detail


def judge_questionable(name, data, result, ours):
    kind, source = QUESTIONABLE[name]
    if kind == "same":
        return judge_difference(result, ours.get(source), TOLERANCE[kind], "our g/" + source)
    if kind == "undefined":
        return judge_with_filler(result, ours.get(source) or [], fillers_of(data))
    expected = {"read": read_reference, "profile": profile_reference, "embedded": embedded_reference}[kind](data)
    return judge_difference(result, expected, TOLERANCE[kind], kind)


def check_good(suite, cli, work, ours, verbose):
    matched = []
    for name in names_in(os.path.join(suite, "g")):
        path = os.path.join(suite, "g", name + ".bmp")
        run = join_alone(cli, path, work)
        ours[name] = run.result
        matches, detail = (False, "not read: " + first_line(run.output)) if run.result is None \
            else judge_good(path, run.result, work)
        report("g/" + name, matches, detail, verbose)
        matched += [name] if matches else []
    return matched


def check_questionable(suite, cli, work, ours, verbose):
    matched = []
    for name in names_in(os.path.join(suite, "q")):
        path = os.path.join(suite, "q", name + ".bmp")
        if name not in QUESTIONABLE:
            report("q/" + name, False, "no expectation known for this file", verbose)
            continue
        run = join_alone(cli, path, work)
        if run.result is None:
            matches, detail = False, "not read: " + first_line(run.output)
        else:
            with open(path, "rb") as f:
                matches, detail = judge_questionable(name, f.read(), run.result, ours)
        report("q/" + name, matches, detail, verbose)
        matched += [name] if matches else []
    return matched


def check_bad(suite, cli, work):
    refused = read = 0
    broken = []
    for name in names_in(os.path.join(suite, "b")):
        run = join_alone(cli, os.path.join(suite, "b", name + ".bmp"), work)
        why = run.broke()
        if why:
            broken.append(name)
            print("CRASH b/%s: %s" % (name, why))
        elif run.result is None:
            refused += 1
            print("refused b/%s: %s" % (name, first_line(run.output)))
        else:
            read += 1
            print("read b/%s" % name)
    return refused, read, broken


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv[1:] if a != "-v"]
    if not args:
        print(__doc__)
        return 2
    suite = args[0]
    cli = args[1] if len(args) > 1 else os.path.join("build", "bin", "pictoweave-cli")
    if not suite or not os.path.isdir(os.path.join(suite, "g")):
        print("no BMP suite at %s: skipped" % suite)
        return SKIPPED
    if Image is None:
        print("the check needs Pillow (python3-pil)")
        return 1
    with tempfile.TemporaryDirectory(prefix="bmpsuite-") as work:
        ours = {}
        good = check_good(suite, cli, work, ours, verbose)
        questionable = check_questionable(suite, cli, work, ours, verbose)
        refused, read, broken = check_bad(suite, cli, work)
    good_count, questionable_count = (len(names_in(os.path.join(suite, d))) for d in ("g", "q"))
    print("good %d/%d, questionable %d/%d, bad: %d refused, %d read, %d crashes"
          % (len(good), good_count, len(questionable), questionable_count, refused, read, len(broken)))
    return 0 if len(good) == good_count and len(questionable) == questionable_count and not broken else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
