#include "BandEncoder.h"

#include <cerrno>
#include <new>

#include "FormatEncoders.h"
#include "PixelRows.h"

namespace converter {

namespace {

// A size and depth the encoders can hold: the table fits the depth, and a row of 24-bit colour or
// of the widest format's samples stays far inside what any of them counts with.
bool Holdable(const EncodeSettings& settings) {
  constexpr int32_t kMaxWidth = 1 << 28;
  const int bits = settings.bitsPerPixel;
  const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  if (settings.width < 1 || settings.height < 1 || settings.width > kMaxWidth || (!indexed && bits != 24)) return false;
  if (settings.format == OutputFormat::Jpeg && (settings.quality < 0 || settings.quality > 100)) return false;
  return indexed ? !settings.palette.empty() && settings.palette.size() <= (size_t{1} << bits) : true;
}

}  // namespace

std::unique_ptr<BandEncoder> OpenEncoder(const std::string& path, const EncodeSettings& settings) {
  if (!Holdable(settings)) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    switch (settings.format) {
      case OutputFormat::Png: return OpenPngEncoder(path, settings);
      case OutputFormat::Jpeg: return OpenJpegEncoder(path, settings);
      case OutputFormat::Tiff: return OpenTiffEncoder(path, settings);
      case OutputFormat::Webp: return OpenWebpEncoder(path, settings);
      case OutputFormat::Bmp: break;  // the join writes its BMPs itself
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
  errno = EINVAL;
  return nullptr;
}

ColourRows::ColourRows(const EncodeSettings& settings)
    : width_(settings.width), bits_(settings.bitsPerPixel), palette_(settings.palette) {
  if (bits_ != 24) bgr_.resize(3 * static_cast<size_t>(width_));
}

const uint8_t* ColourRows::Of(const uint8_t* row) {
  if (bits_ == 24) return row;
  imaging::UnpackIndexedRow(row, bits_, 0, width_, palette_, bgr_.data());
  return bgr_.data();
}

int32_t RowCount::Take(int32_t count) {
  if (count < 0 || count > height_ - next_) {
    overrun_ = true;
    count = count < 0 ? 0 : height_ - next_;
  }
  next_ += count;
  return count;
}

}  // namespace converter
