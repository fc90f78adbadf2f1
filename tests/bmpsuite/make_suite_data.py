#!/usr/bin/python3
"""Writes the data/ files the BMP suite's generator embeds, made here from the suite's own pictures.

    /usr/bin/python3 tests/bmpsuite/make_suite_data.py GENERATOR_FOLDER

Run it in between two runs of the generator: the first run writes g/rgb24.bmp and g/pal1wb.bmp
before it stops for want of these files, the second makes every picture.
  data/image.png, data/image.jpg  g/rgb24.bmp saved by Pillow (JPEG at quality 90)
  data/pal1huff.g3                 g/pal1wb.bmp's colour indices, bottom row first as a BMP stores
                                   them, coded by libtiff's CCITT Group 3 1D coder (tiffcp)
  data/srgb.icc                    LittleCMS's sRGB profile
  data/swap-r-g.icc                the same with its red and green colorants swapped, so that
                                   pixels stored green-red-blue show as sRGB red-green-blue
Needs python3-pil and libtiff-tools.
"""

import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageCms


def embedded_pictures(folder):
    picture = Image.open(os.path.join(folder, "g", "rgb24.bmp")).convert("RGB")
    picture.save(os.path.join(folder, "data", "image.png"))
    picture.save(os.path.join(folder, "data", "image.jpg"), quality=90)


def huffman_data(folder):
    indexed = Image.open(os.path.join(folder, "g", "pal1wb.bmp"))
    bits = Image.new("1", indexed.size)
    bits.putdata([255 if index else 0 for index in indexed.getdata()])  # a 0 bit is a white run
    with tempfile.TemporaryDirectory() as work:
        plain, coded = os.path.join(work, "plain.tif"), os.path.join(work, "g3.tif")
        bits.transpose(Image.Transpose.FLIP_TOP_BOTTOM).save(plain)
        subprocess.run(["tiffcp", "-c", "g3:1d", "-r", str(indexed.height), plain, coded], check=True)
        with Image.open(coded) as tiff:
            (offset,), (size,) = tiff.tag_v2[273], tiff.tag_v2[279]
        with open(coded, "rb") as f:
            f.seek(offset)
            data = f.read(size)
    with open(os.path.join(folder, "data", "pal1huff.g3"), "wb") as f:
        f.write(data)


def swapped_red_green(icc):
    """The profile with the tag table entries of rXYZ and gXYZ exchanged."""
    icc = bytearray(icc)
    count = struct.unpack_from(">I", icc, 128)[0]
    entries = {bytes(icc[132 + 12 * i:136 + 12 * i]): 132 + 12 * i for i in range(count)}
    red, green = entries[b"rXYZ"], entries[b"gXYZ"]
    icc[red + 4:red + 12], icc[green + 4:green + 12] = icc[green + 4:green + 12], icc[red + 4:red + 12]
    icc[84:100] = bytes(16)  # the profile ID no longer fits: none
    return bytes(icc)


def profiles(folder):
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    with open(os.path.join(folder, "data", "srgb.icc"), "wb") as f:
        f.write(srgb)
    with open(os.path.join(folder, "data", "swap-r-g.icc"), "wb") as f:
        f.write(swapped_red_green(srgb))


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(os.path.join(folder, "data"), exist_ok=True)
    profiles(folder)
    embedded_pictures(folder)
    huffman_data(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
