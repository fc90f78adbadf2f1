// TIFF results as their rows come: deflated strips of libtiff's default size, written one
// scanline at a time (libtiff holds one strip). An indexed picture keeps its colour map.

#include <tiffio.h>

#include <algorithm>
#include <cerrno>

#include "FormatEncoders.h"

namespace converter {

namespace {

// A colour map of 2^bits entries, 16 bits per channel; places past the table are black.
void SetColourMap(TIFF* tiff, const EncodeSettings& settings) {
  const size_t entries = size_t{1} << settings.bitsPerPixel;
  std::vector<uint16_t> red(entries), green(entries), blue(entries);
  for (size_t i = 0; i < std::min(entries, settings.palette.size()); ++i) {
    red[i] = static_cast<uint16_t>(settings.palette[i].red * 257);
    green[i] = static_cast<uint16_t>(settings.palette[i].green * 257);
    blue[i] = static_cast<uint16_t>(settings.palette[i].blue * 257);
  }
  TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

void SetFields(TIFF* tiff, const EncodeSettings& settings) {
  const bool indexed = settings.bitsPerPixel <= 8;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(settings.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(settings.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, indexed ? settings.bitsPerPixel : 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, indexed ? 1 : 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  if (!settings.profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(settings.profile.size()), settings.profile.data());
  }
  if (indexed) SetColourMap(tiff, settings);
}

class TiffEncoder final : public BandEncoder {
 public:
  TiffEncoder(TIFF* tiff, const EncodeSettings& settings)
      : tiff_(tiff),
        bits_(settings.bitsPerPixel),
        rowBytes_((static_cast<size_t>(settings.width) * static_cast<size_t>(bits_) + 7) / 8),
        row_(rowBytes_),
        rows_(settings.height) {}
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

std::unique_ptr<BandEncoder> OpenTiffEncoder(const std::string& path, const EncodeSettings& settings) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return nullptr;
  SetFields(tiff, settings);
  return std::make_unique<TiffEncoder>(tiff, settings);
}

}  // namespace converter
