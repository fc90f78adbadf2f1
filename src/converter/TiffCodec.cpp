// TIFF through libtiff, read from memory: the first page, as RGBA with the origin at the bottom left.

#include <tiffio.h>

#include <algorithm>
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
// libtiff reads the picture straight from the block, as it would from a file it maps (it never writes
// to a mapping). Its path for unmapped files refuses sound uncompressed tiles ("Invalid tile byte
// count").
int MapMemory(thandle_t handle, tdata_t* base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<uint8_t*>(file->bytes.data());
  *size = file->bytes.size();
  return 1;
}
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

class TiffFile {
 public:
  explicit TiffFile(std::span<const uint8_t> bytes) : memory_{bytes} {
    TIFFSetErrorHandler(nullptr);  // no messages of its own on stderr
    TIFFSetWarningHandler(nullptr);
    tiff_ = TIFFClientOpen("picture", "r", &memory_, ReadMemory, WriteNothing, SeekMemory, CloseNothing,
                           SizeOfMemory, MapMemory, UnmapNothing);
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

// libtiff's RGBA reader for one picture, ended when done.
class RgbaReader {
 public:
  explicit RgbaReader(TIFF* tiff) {
    char message[1024] = "";
    // Stop at the first error: data that ends early is a damaged picture, not a grey area.
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image_, tiff, 1, message)) {
      throw DecodeError("damaged TIFF data");
    }
    image_.req_orientation = ORIENTATION_BOTLEFT;  // the bitmap's own row order
  }
  ~RgbaReader() { TIFFRGBAImageEnd(&image_); }
  RgbaReader(const RgbaReader&) = delete;
  RgbaReader& operator=(const RgbaReader&) = delete;
  TIFFRGBAImage& Get() { return image_; }

 private:
  TIFFRGBAImage image_{};
};

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTiff(std::span<const uint8_t> file, size_t bandBytes) {
  TiffFile tiff(file);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  auto picture = NewPicture(width, height);  // checks the size before the raster below
  RgbaReader reader(tiff.Get());
  TIFFRGBAImage& image = reader.Get();
  // The picture is read a band of whole strips (or rows of tiles) at a time, so that beside it only a
  // band's RGBA raster is held, not one of the whole picture, and no strip is decoded twice.
  uint32_t unit = height;
  if (TIFFIsTiled(tiff.Get())) {
    TIFFGetField(tiff.Get(), TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, std::max<uint32_t>(height, 1));
  const uint64_t unitBytes = uint64_t{unit} * width * 4;
  const uint64_t band = std::min<uint64_t>(height, unit * std::max<uint64_t>(1, bandBytes / std::max<uint64_t>(unitBytes, 1)));
  std::vector<uint32_t> raster(static_cast<size_t>(band) * width);
  // Rows stored from the top come out of each band bottom row first; the band's place in the
  // picture follows from that.
  const uint16_t stored = image.orientation;
  const bool fromTop = stored == ORIENTATION_TOPLEFT || stored == ORIENTATION_TOPRIGHT ||
                       stored == ORIENTATION_LEFTTOP || stored == ORIENTATION_RIGHTTOP;
  for (uint32_t first = 0; first < height; first += static_cast<uint32_t>(band)) {
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(band, height - first));
    image.row_offset = static_cast<int>(first);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) throw DecodeError("damaged TIFF data");
    for (uint32_t k = 0; k < rows; ++k) {
      const uint32_t y = fromTop ? height - first - rows + k : first + k;
      uint8_t* row = picture->MemoryRow(static_cast<int32_t>(y));
      const uint32_t* in = &raster[size_t{k} * width];
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        PutFlattened(row + 3 * x, TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
      }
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
