// TIFF results as their rows come: deflated strips of libtiff's default size, written one
// scanline at a time (libtiff holds one strip). An indexed picture keeps its colour map.

#include <tiffio.h>

#include <algorithm>
#include <cerrno>

#include "FormatEncoders.h"

namespace converter {

namespace {

// A colour map of 2^bits entries, 16 bits per channel; places past the table are black.
void SetColourMap(TIFF* tiff, const EncodeSpec& spec) {
  const size_t entries = size_t{1} << spec.bitsPerPixel;
  std::vector<uint16_t> red(entries), green(entries), blue(entries);
  for (size_t i = 0; i < std::min(entries, spec.palette.size()); ++i) {
    red[i] = static_cast<uint16_t>(spec.palette[i].red * 257);
    green[i] = static_cast<uint16_t>(spec.palette[i].green * 257);
    blue[i] = static_cast<uint16_t>(spec.palette[i].blue * 257);
  }
  TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

void SetFields(TIFF* tiff, const EncodeSpec& spec) {
  const bool indexed = spec.bitsPerPixel <= 8;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(spec.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(spec.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, indexed ? spec.bitsPerPixel : 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, indexed ? 1 : 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  if (!spec.profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(spec.profile.size()), spec.profile.data());
  }
  if (indexed) SetColourMap(tiff, spec);
}

class TiffEncoder final : public BandEncoder {
 public:
  TiffEncoder(TIFF* tiff, const EncodeSpec& spec)
      : tiff_(tiff),
        bits_(spec.bitsPerPixel),
        rowBytes_((static_cast<size_t>(spec.width) * static_cast<size_t>(bits_) + 7) / 8),
        row_(rowBytes_),
        rows_(spec.height) {}
  ~TiffEncoder() override {
    if (tiff_) TIFFClose(tiff_);
  }
  TiffEncoder(const TiffEncoder&) = delete;
  TiffEncoder& operator=(const TiffEncoder&) = delete;

  void WriteRows(const uint8_t* first, ptrdiff_t stride, int32_t count) override {
    const int32_t at = rows_.Next();
    count = rows_.Take(count);
    for (int32_t i = 0; i < count && !failed_; ++i) {
      PutRow(first + stride * i);  // libtiff may change what it is given: a copy
      failed_ = TIFFWriteScanline(tiff_, row_.data(), static_cast<uint32_t>(at + i), 0) != 1;
    }
  }

  bool Finish() override {
    const bool flushed = TIFFFlush(tiff_) == 1;  // the last strip and the directory
    TIFFClose(tiff_);
    tiff_ = nullptr;
    return flushed && !failed_ && rows_.Complete();
  }

 private:
  // Colour as red, green, blue; indices as they are.
  void PutRow(const uint8_t* row) {
    if (bits_ != 24) {
      std::copy(row, row + rowBytes_, row_.begin());
      return;
    }
    for (size_t x = 0; x < rowBytes_; x += 3) {
      row_[x] = row[x + 2];
      row_[x + 1] = row[x + 1];
      row_[x + 2] = row[x];
    }
  }

  TIFF* tiff_;
  int bits_;
  size_t rowBytes_;
  std::vector<uint8_t> row_;
  RowCount rows_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<BandEncoder> OpenTiffEncoder(const std::string& path, const EncodeSpec& spec) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return nullptr;
  SetFields(tiff, spec);
  return std::make_unique<TiffEncoder>(tiff, spec);
}

}  // namespace converter
