// Writes the benchmarks' input pictures: photo-like scenes, each with its own noise.
//
//   make_pictures FOLDER KIND COUNT WIDTH HEIGHT
//
// KIND: bmp24, bmp8 or bmp1 (through our writer: the half-tone and black-and-white palettes), or
// jpeg (quality 90). Files are named 001.bmp, 002.bmp, ... (or .jpg).

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DibSectionSave.h"
#include "PhotoLike.h"

using namespace imaging;

namespace {

bool WriteJpeg(const cDIBSection& dib, const std::string& path) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, dib.DIBSectionBitsPtr(), dib.Width(), dib.BytesPerScanLine(), dib.Height(),
                                 TJPF_BGR, &jpeg, &size, TJSAMP_420, 90, TJFLAG_BOTTOMUP);
  bool written = false;
  if (!failed) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      written = std::fwrite(jpeg, 1, size, out) == size;
      written = std::fclose(out) == 0 && written;
    }
  }
  tjFree(jpeg);
  tjDestroy(handle);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_pictures FOLDER bmp24|bmp8|bmp8own|bmp1|jpeg COUNT WIDTH HEIGHT\n");
    return 2;
  }
  const std::string folder = argv[1], kind = argv[2];
  const int count = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  for (int i = 1; i <= count; ++i) {
    cDIBSection dib;
    if (!dib.Create(width, height)) return 1;
    PaintPhotoLike(dib, static_cast<unsigned>(i));
    char name[32];
    std::snprintf(name, sizeof name, "%03d.%s", i, kind == "jpeg" ? "jpg" : "bmp");
    const std::string path = folder + "/" + name;
    bool written;
    if (kind == "jpeg") {
      written = WriteJpeg(dib, path);
    } else {
      std::shared_ptr<cPalette> palette;
      if (kind == "bmp8own") {  // an optimal palette of its own, as an 8-bit photograph has
        palette = std::make_shared<cPalette>();
        palette->CreateOptimal(dib, 256, 6);
      }
      const auto depth = kind == "bmp8" || kind == "bmp8own" ? Output256Colour
                         : kind == "bmp1"                    ? OutputMono
                                                             : OutputTrueColour;
      written = cDIBSectionSave().Save(path, dib, palette, depth);
    }
    if (!written) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
