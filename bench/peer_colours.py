#!/usr/bin/python3
"""Which tool reads which picture with the colours a viewer shows: ours (pictoweave-cli) beside
ImageMagick, libvips and Pillow as Debian installs them. Each case is a flat picture made here by
common tools, with the colour a viewer shows worked out independently of every tool under test
(by hand, or by LittleCMS through Pillow's ImageCms for the profiles). Transparent pictures are
composed onto (240, 240, 240), the join's default background, by each tool's own flatten.

    /usr/bin/python3 bench/peer_colours.py [BUILD_FOLDER [BMP_SUITE_FOLDER]]

With the BMP suite's pictures (tests/bmpsuite/README.md says how to make them), its unusual BMPs
join the table, each against Pillow's reading of the ordinary file that shows the same picture.

Needs: imagemagick, libvips-tools, python3-pil, libheif-examples (heif-enc), libjxl-tools (cjxl).
Prints a table: "ok" (within a few levels), "wrong (r, g, b)", or "not read"."""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageCms

BACKGROUND = (240, 240, 240)
RELATIVE = ImageCms.Intent.RELATIVE_COLORIMETRIC if hasattr(ImageCms, "Intent") else ImageCms.INTENT_RELATIVE_COLORIMETRIC
MAGICK = "/usr/bin/convert"


def run(*command):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode == 0


# Where the colour of the case in hand is read: the centre, or a point of its own (BMP suite pictures).
POINT = [None]


def centre(path):
    picture = Image.open(path)
    picture.load()
    if POINT[0]:
        return picture.convert("RGB").getpixel(POINT[0])
    if picture.mode in ("I", "I;16", "I;16B"):
        value = picture.getpixel((picture.width // 2, picture.height // 2))
        grey = round(value / 257)
        return (grey, grey, grey)
    return picture.convert("RGB").getpixel((picture.width // 2, picture.height // 2))


def srgb_of(stored, icc):
    """What LittleCMS makes of a stored RGB colour under the profile, relative colorimetric."""
    transform = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(icc)), ImageCms.createProfile("sRGB"),
                                        "RGB", "RGB", renderingIntent=RELATIVE)
    return ImageCms.applyTransform(Image.new("RGB", (1, 1), stored), transform).getpixel((0, 0))


def swap_red_and_green(icc):
    """The profile with its red and green colorant tags exchanged in the tag table."""
    data = bytearray(icc)
    count = struct.unpack(">I", data[128:132])[0]
    entries = {bytes(data[132 + 12 * i:136 + 12 * i]): 132 + 12 * i for i in range(count)}
    red, green = entries[b"rXYZ"], entries[b"gXYZ"]
    data[red + 4:red + 12], data[green + 4:green + 12] = data[green + 4:green + 12], data[red + 4:red + 12]
    return bytes(data)


def make_cases(work, build):
    """(name, file, expected colour, tolerance) for every case."""
    cases = []
    flat = os.path.join(work, "flat.png")
    Image.new("RGB", (64, 48), (200, 100, 50)).save(flat)

    def add(name, path, expected, tolerance=3):
        cases.append((name, path, tuple(expected), tolerance, None))

    path = os.path.join(work, "half-red.png")
    Image.new("RGBA", (16, 16), (255, 0, 0, 128)).save(path)
    add("PNG, half-transparent red", path, (248, 120, 120), 1)
    path = os.path.join(work, "grey-alpha.png")
    Image.new("LA", (16, 16), (0, 51)).save(path)
    add("PNG, grey with alpha", path, (192, 192, 192), 1)
    path = os.path.join(work, "grey16.png")
    Image.new("I;16", (16, 16), 8450).save(path)
    add("PNG, 16-bit without colour chunks", path, (33, 33, 33), 1)
    path = os.path.join(work, "half-red.webp")
    Image.new("RGBA", (16, 16), (255, 0, 0, 128)).save(path, lossless=True)
    add("WebP, half-transparent red", path, (248, 120, 120), 1)
    path = os.path.join(work, "half-red.tif")
    Image.new("RGBA", (16, 16), (255, 0, 0, 128)).save(path)
    add("TIFF, half-transparent red", path, (248, 120, 120), 1)

    subprocess.run([os.path.join(build, "bin/make_pictures"), work, "jpegwide", "1", "16", "16"], check=True)
    adobe = Image.open(os.path.join(work, "001.jpg")).info["icc_profile"]
    stored = (40, 180, 90)
    path = os.path.join(work, "adobe.png")
    Image.new("RGB", (16, 16), stored).save(path, icc_profile=adobe)
    add("PNG, Adobe RGB profile", path, srgb_of(stored, adobe))
    path = os.path.join(work, "adobe.jpg")
    Image.new("RGB", (16, 16), stored).save(path, quality=100, icc_profile=adobe)
    add("JPEG, Adobe RGB profile", path, srgb_of(centre(path), adobe), 3)
    swapped = swap_red_and_green(adobe)
    path = os.path.join(work, "swapped.png")
    Image.new("RGB", (16, 16), (200, 30, 60)).save(path, icc_profile=swapped)
    add("PNG, profile swapping red and green", path, srgb_of((200, 30, 60), swapped))

    path = os.path.join(work, "cmyk.jpg")  # ImageMagick writes Adobe's inverted CMYK
    if run(MAGICK, "-size", "16x16", "xc:cmyk(0%,100%,100%,0%)", "-quality", "100", path):
        add("JPEG, CMYK red (no profile)", path, (255, 0, 0), 3)
    path = os.path.join(work, "cmyk-grey.jpg")
    if run(MAGICK, "-size", "16x16", "xc:cmyk(0%,0%,0%,50%)", "-quality", "100", path):
        add("JPEG, CMYK 50 % black (no profile)", path, (128, 128, 128), 3)
    path = os.path.join(work, "cmyk.tif")
    if run(MAGICK, "-size", "16x16", "xc:cmyk(0%,100%,100%,0%)", path):
        add("TIFF, CMYK red (no profile)", path, (255, 0, 0), 1)

    for name, extension, command in [("HEIC photo", "heic", ["heif-enc", "-q", "95"]),
                                      ("AVIF picture", "avif", ["heif-enc", "-A", "-q", "95"]),
                                      ("JPEG XL picture", "jxl", ["cjxl", "-d", "0.5"])]:
        path = os.path.join(work, "flat." + extension)
        if command[0] == "cjxl":
            made = run(*command[:1], flat, path, *command[1:])
        else:
            made = run(*command, "-o", path, flat)
        if made:
            add(name, path, (200, 100, 50), 6)
    return cases


def bmp_suite_cases(suite, work):
    """The suite's unusual BMPs, each read at (5, 5), outside its overlay, against Pillow's reading of
    the ordinary file of the same picture."""
    cases = []
    for name, reference, what in [("rgb24rle24", "pal8", "BMP, RLE24 (the 8-bit picture's colours)"),
                                  ("pal8os2v2-16", "pal8", "BMP, OS/2 2.x header of 16 bytes"),
                                  ("pal1huffmsb", "pal1", "BMP, Huffman 1D"),
                                  ("rgba64", "rgb24", "BMP, 64 bits per pixel"),
                                  ("rgb24png", "rgb24", "BMP holding a PNG"),
                                  ("rgb24jpeg", "rgb24", "BMP holding a JPEG"),
                                  ("rgb24prof2", "rgb24", "BMP V5, profile swapping red and green")]:
        path = os.path.join(suite, "q", name + ".bmp")
        if not os.path.exists(path):
            continue
        local = os.path.join(work, name + ".bmp")
        with open(path, "rb") as source, open(local, "wb") as copy:
            copy.write(source.read())
        expected = Image.open(os.path.join(suite, "g", reference + ".bmp")).convert("RGB").getpixel((5, 5))
        cases.append((what, local, expected, 8 if name == "rgb24jpeg" else 2, (5, 5)))
    return cases


def ours(build, path, out):
    return run(os.path.join(build, "bin/pictoweave-cli"), "-o", out + ".bmp", path) and centre(out + ".bmp")


def magick(path, out):
    return run(MAGICK, path, "-background", "#f0f0f0", "-flatten", "-depth", "8", out + ".ppm") and centre(out + ".ppm")


def vips(path, out):
    # Into sRGB first (CMYK through its fallback profile), or flatten takes black ink for alpha.
    if not run("vips", "colourspace", path, out + ".v", "srgb"):
        return None
    if run("vips", "flatten", out + ".v", out + ".png", "--background", "240 240 240"):
        return centre(out + ".png")
    return run("vips", "copy", out + ".v", out + ".png") and centre(out + ".png")


def pillow(path, _out):
    try:
        picture = Image.open(path)
        picture.load()
    except Exception:
        return None
    if picture.mode in ("RGBA", "LA", "PA") or "transparency" in picture.info:
        under = Image.new("RGBA", picture.size, BACKGROUND + (255,))
        picture = Image.alpha_composite(under, picture.convert("RGBA"))
    return picture.convert("RGB").getpixel(POINT[0] or (picture.width // 2, picture.height // 2))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    with tempfile.TemporaryDirectory(prefix="pictoweave-peers-") as work:
        os.environ["TEMP"] = work
        tools = [("ours", lambda p, o: ours(build, p, o)), ("ImageMagick", magick), ("libvips", vips), ("Pillow", pillow)]
        print("| case | expected | " + " | ".join(name for name, _ in tools) + " |")
        print("|---|---|" + "---|" * len(tools))
        cases = make_cases(work, build)
        if len(sys.argv) > 2:
            cases += bmp_suite_cases(sys.argv[2], work)
        for name, path, expected, tolerance, point in cases:
            POINT[0] = point
            cells = []
            for index, (_, tool) in enumerate(tools):
                try:
                    got = tool(path, os.path.join(work, "out%d" % index))
                except Exception:
                    got = None
                if not got:
                    cells.append("not read")
                elif all(abs(a - b) <= tolerance for a, b in zip(got, expected)):
                    cells.append("ok")
                else:
                    cells.append("wrong %s" % (tuple(got),))
            print("| %s | %s | %s |" % (name, tuple(expected), " | ".join(cells)))


if __name__ == "__main__":
    main()
