// Writes the benchmarks' input pictures: photo-like scenes, each with its own noise.
//
//   make_pictures FOLDER KIND COUNT WIDTH HEIGHT
//
// KIND: bmp24, bmp8 or bmp1 (through our writer: the half-tone and black-and-white palettes), or
// jpeg (quality 90), or jpegwide (the same JPEG carrying an Adobe RGB (1998) profile, as cameras
// set to that space write it), or jpegsrgb (carrying an sRGB profile, as most cameras write). Files are named 001.bmp, 002.bmp, ... (or .jpg).

#include <lcms2.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DibSectionSave.h"
#include "PhotoLike.h"

using namespace imaging;

namespace {

std::vector<unsigned char> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<unsigned char> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An Adobe RGB (1998) profile made from its published primaries, white and gamma (563/256).
std::vector<unsigned char> AdobeRgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  auto bytes = Saved(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

// The APP2 segment that embeds a profile of up to 64 KB, in one piece.
std::vector<unsigned char> ProfileSegment(const std::vector<unsigned char>& profile) {
  const size_t length = 2 + 12 + 2 + profile.size();
  std::string segment = "\xFF\xE2";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  segment += std::string("ICC_PROFILE\0\x01\x01", 14);  // the tag with its zero; piece 1 of 1
  segment.append(profile.begin(), profile.end());
  return {segment.begin(), segment.end()};
}

bool WriteJpeg(const cDIBSection& dib, const std::string& path, const std::vector<unsigned char>& segment = {}) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle, dib.DIBSectionBitsPtr(), dib.Width(), dib.BytesPerScanLine(), dib.Height(),
                                 TJPF_BGR, &jpeg, &size, TJSAMP_420, 90, TJFLAG_BOTTOMUP);
  bool written = false;
  if (!failed) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      // The segment goes right after the start-of-image marker.
      written = std::fwrite(jpeg, 1, 2, out) == 2 && std::fwrite(segment.data(), 1, segment.size(), out) == segment.size() &&
                std::fwrite(jpeg + 2, 1, size - 2, out) == size - 2;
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
    std::fprintf(stderr, "usage: make_pictures FOLDER bmp24|bmp8|bmp8own|bmp1|jpeg|jpegwide|jpegsrgb COUNT WIDTH HEIGHT\n");
    return 2;
  }
  const std::string folder = argv[1], kind = argv[2];
  const int count = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
  const bool jpeg = kind == "jpeg" || kind == "jpegwide" || kind == "jpegsrgb";
  const std::vector<unsigned char> segment = kind == "jpegwide"   ? ProfileSegment(AdobeRgbProfile())
                                             : kind == "jpegsrgb" ? ProfileSegment(Saved(cmsCreate_sRGBProfile()))
                                                                  : std::vector<unsigned char>{};
  for (int i = 1; i <= count; ++i) {
    cDIBSection dib;
    if (!dib.Create(width, height)) return 1;
    PaintPhotoLike(dib, static_cast<unsigned>(i));
    char name[32];
    std::snprintf(name, sizeof name, "%03d.%s", i, jpeg ? "jpg" : "bmp");
    const std::string path = folder + "/" + name;
    bool written;
    if (jpeg) {
      written = WriteJpeg(dib, path, segment);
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
