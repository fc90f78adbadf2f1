// TIFF through libtiff: the first page, as RGBA with the origin at the bottom left.

#include <tiffio.h>

#include "Codecs.h"

namespace converter {

namespace {
class TiffFile {
 public:
  explicit TiffFile(const std::string& path) {
    TIFFSetErrorHandler(nullptr);  // no messages of its own on stderr
    TIFFSetWarningHandler(nullptr);
    tiff_ = TIFFOpen(path.c_str(), "r");
    if (!tiff_) throw DecodeError("not a readable TIFF");
  }
  ~TiffFile() { TIFFClose(tiff_); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  TIFF* Get() const { return tiff_; }

 private:
  TIFF* tiff_ = nullptr;
};
}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTiff(const std::string& path) {
  TiffFile tiff(path);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  auto picture = NewPicture(width, height);  // checks the size before the raster below
  std::vector<uint32_t> raster(size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff.Get(), width, height, raster.data(), ORIENTATION_BOTLEFT, 0)) {
    throw DecodeError("a damaged TIFF");
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = picture->MemoryRow(static_cast<int32_t>(y));
    const uint32_t* in = &raster[size_t{y} * width];
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = in[x];
      PutFlattened(row + 3 * x, TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
    }
  }
  return picture;
}

int ProbeTiffDepth(const std::string& path) {
  TiffFile tiff(path);
  uint16_t photometric = 0, bits = 0;
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_BITSPERSAMPLE, &bits);
  if (photometric != PHOTOMETRIC_PALETTE) return 24;
  return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
}

}  // namespace converter
