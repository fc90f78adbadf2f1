// TIFF through libtiff, read from memory: the first page, as RGBA with the origin at the bottom left.

#include <tiffio.h>

#include <cstring>

#include "Codecs.h"

namespace converter {

namespace {

// libtiff's client procedures over a block of memory that it only reads.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  toff_t at = 0;
};

tsize_t ReadMemory(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->at >= file->bytes.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), file->bytes.size() - file->at);
  std::memcpy(buffer, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t WriteNothing(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

class TiffFile {
 public:
  explicit TiffFile(std::span<const uint8_t> bytes) : memory_{bytes} {
    TIFFSetErrorHandler(nullptr);  // no messages of its own on stderr
    TIFFSetWarningHandler(nullptr);
    tiff_ = TIFFClientOpen("picture", "rm", &memory_, ReadMemory, WriteNothing, SeekMemory, CloseNothing,
                           SizeOfMemory, MapNothing, UnmapNothing);
    if (!tiff_) throw DecodeError("not a readable TIFF");
  }
  ~TiffFile() { TIFFClose(tiff_); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  TIFF* Get() const { return tiff_; }

 private:
  MemoryFile memory_;
  TIFF* tiff_ = nullptr;
};

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTiff(std::span<const uint8_t> file) {
  TiffFile tiff(file);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  auto picture = NewPicture(width, height);  // checks the size before the raster below
  std::vector<uint32_t> raster(size_t{width} * height);
  // Stop at the first error: data that ends early is a damaged picture, not a grey area.
  if (!TIFFReadRGBAImageOriented(tiff.Get(), width, height, raster.data(), ORIENTATION_BOTLEFT, 1)) {
    throw DecodeError("damaged TIFF data");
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

PictureHead ProbeTiff(std::span<const uint8_t> file) {
  TiffFile tiff(file);
  uint16_t photometric = 0, bits = 0;
  uint32_t width = 0, height = 0;
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  const int depth = photometric != PHOTOMETRIC_PALETTE ? 24 : bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
  return {Format::Tiff, depth, width, height};
}

}  // namespace converter
