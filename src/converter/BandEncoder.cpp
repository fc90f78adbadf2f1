#include "BandEncoder.h"

#include <cerrno>
#include <new>

#include "FormatEncoders.h"
#include "PixelRows.h"

namespace converter {

namespace {

// A size and depth the encoders can hold: the table fits the depth, and a row of 24-bit colour or
// of the widest format's samples stays far inside what any of them counts with.
bool Holdable(const EncodeSpec& spec) {
  constexpr int32_t kMaxWidth = 1 << 28;
  const int bits = spec.bitsPerPixel;
  const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  if (spec.width < 1 || spec.height < 1 || spec.width > kMaxWidth || (!indexed && bits != 24)) return false;
  if (spec.format == OutputFormat::Jpeg && (spec.quality < 0 || spec.quality > 100)) return false;
  return indexed ? !spec.palette.empty() && spec.palette.size() <= (size_t{1} << bits) : true;
}

}  // namespace

std::unique_ptr<BandEncoder> OpenEncoder(const std::string& path, const EncodeSpec& spec) {
  if (!Holdable(spec)) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    switch (spec.format) {
      case OutputFormat::Png: return OpenPngEncoder(path, spec);
      case OutputFormat::Jpeg: return OpenJpegEncoder(path, spec);
      case OutputFormat::Tiff: return OpenTiffEncoder(path, spec);
      case OutputFormat::Webp: return OpenWebpEncoder(path, spec);
      case OutputFormat::Bmp: break;  // the join writes its BMPs itself
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
  errno = EINVAL;
  return nullptr;
}

ColourRows::ColourRows(const EncodeSpec& spec)
    : width_(spec.width), bits_(spec.bitsPerPixel), palette_(spec.palette) {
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
