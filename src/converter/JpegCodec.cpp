// JPEG through libjpeg-turbo, turned upright by the EXIF orientation tag.

#include <turbojpeg.h>

#include <cstring>

#include "Codecs.h"

namespace converter {

namespace {

class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {
    if (!handle_) throw DecodeError("the JPEG decoder cannot start");
  }
  ~Decompressor() { tjDestroy(handle_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle Get() const { return handle_; }

 private:
  tjhandle handle_;
};

uint16_t Read16(const uint8_t* p, bool little) { return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
uint32_t Read32(const uint8_t* p, bool little) {
  return little ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The orientation tag (0x0112) of the first IFD of a TIFF block; 1 when absent or unreadable.
int OrientationInTiff(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I';
  if (!little && tiff[0] != 'M') return 1;
  const uint32_t ifd = Read32(&tiff[4], little);
  if (ifd > tiff.size() - 2) return 1;
  const uint16_t entries = Read16(&tiff[ifd], little);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t at = uint64_t{ifd} + 2 + 12 * uint64_t{i};
    if (at + 12 > tiff.size()) return 1;
    if (Read16(&tiff[at], little) == 0x0112) {
      const int value = Read16(&tiff[at + 8], little);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

// Applies an EXIF orientation: the stored picture (columns x, rows y from the top) is shown
// mirrored and/or turned so that it stands upright.
std::unique_ptr<imaging::Bitmap> Orient(const imaging::Bitmap& stored, int orientation) {
  const int32_t w = stored.Width(), h = stored.Height();
  const bool swaps = orientation >= 5;
  auto upright = NewPicture(swaps ? h : w, swaps ? w : h);
  const int32_t W = upright->Width(), H = upright->Height();
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* out = upright->TopDownRow(y);
    for (int32_t x = 0; x < W; ++x) {
      int32_t sx = x, sy = y;  // where upright (x, y) comes from in the stored picture
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(out + 3 * x, stored.TopDownRow(sy) + 3 * sx, 3);
    }
  }
  return upright;
}

// Fatal errors, and data that ends before the picture does (libjpeg only warns of it and fills the
// rest with grey). Other warnings, such as stray bytes before a marker, leave a whole picture.
bool IsDamage(tjhandle jpeg) {
  if (tjGetErrorCode(jpeg) == TJERR_FATAL) return true;
  const std::string message = tjGetErrorStr2(jpeg);
  return message.find("remature end") != std::string::npos;
}

}  // namespace

int JpegOrientation(std::span<const uint8_t> file) {
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // start of scan, end of image
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) break;
    if (marker == 0xE1 && length >= 8 && std::memcmp(&file[at + 4], "Exif\0\0", 6) == 0) {
      return OrientationInTiff(file.subspan(at + 10, length - 8));
    }
    at += 2 + length;
  }
  return 1;
}

// The size as decoded: turned upright, so orientations 5 to 8 swap width and height.
PictureHead ProbeJpeg(std::span<const uint8_t> file) {
  Decompressor jpeg;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(jpeg.Get(), file.data(), static_cast<unsigned long>(file.size()), &width, &height,
                          &subsampling, &colourspace) != 0) {
    throw DecodeError(std::string("not a readable JPEG: ") + tjGetErrorStr2(jpeg.Get()));
  }
  if (JpegOrientation(file) >= 5) std::swap(width, height);
  return {Format::Jpeg, 24, width, height};
}

std::unique_ptr<imaging::Bitmap> DecodeJpeg(std::span<const uint8_t> file) {
  Decompressor jpeg;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(jpeg.Get(), file.data(), static_cast<unsigned long>(file.size()), &width, &height,
                          &subsampling, &colourspace) != 0) {
    throw DecodeError(std::string("not a readable JPEG: ") + tjGetErrorStr2(jpeg.Get()));
  }
  auto picture = NewPicture(width, height);
  // Blue-green-red rows, bottom row first: the decoder writes the bitmap's own layout. The number
  // of progressive scans is limited, so a small file cannot keep the decoder busy for minutes.
  if (tjDecompress2(jpeg.Get(), file.data(), static_cast<unsigned long>(file.size()), picture->Bits(), width,
                    static_cast<int>(picture->Stride()), height, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS) != 0 &&
      IsDamage(jpeg.Get())) {
    throw DecodeError(std::string("damaged JPEG data: ") + tjGetErrorStr2(jpeg.Get()));
  }
  const int orientation = JpegOrientation(file);
  return orientation == 1 ? std::move(picture) : Orient(*picture, orientation);
}

}  // namespace converter
