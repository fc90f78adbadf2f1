/*
 * Implements cDIBSection, a 24-bit bitmap kept selected into its own memory context so that
 * LoadPictureBlt and PaintPicture move pixels in and out through BitBlt, while bits_ gives
 * RandomiseBits and the bilinear resampler direct access to the bytes. Create and Adopt each begin
 * with ClearUp, then set up the context, the bitmap and the header in turn. ClearUp puts the
 * context's previous bitmap back before releasing both, and the move assignment relies on it.
 * Header sizes are computed in 64 bits and raise Overflow when they fall outside the 32-bit range.
 */
#include "DibSection.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <utility>

#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

cDIBSection& cDIBSection::operator=(cDIBSection&& other) noexcept {
  if (this != &other) {
    // Own resources go first. The moved-from context becomes null and the exchanged pointers are
    // nulled, so the other object's later ClearUp touches nothing that now belongs here.
    ClearUp();
    hdc_ = std::move(other.hdc_);
    hDib_ = std::move(other.hDib_);
    previousBitmap_ = std::exchange(other.previousBitmap_, nullptr);
    bits_ = std::exchange(other.bits_, nullptr);
    BitmapHeader_ = other.BitmapHeader_;
  }
  return *this;
}

int32_t cDIBSection::BytesPerScanLine() const {
  // Three bytes per pixel, rounded up to a multiple of 4 by adding 3 and masking off the low two
  // bits. For width 5 this gives 15 + 3 = 18, and 18 & ~3 = 16.
  const int64_t rounded = 3 * int64_t{Width()} + 3;
  if (rounded > INT32_MAX || rounded < INT32_MIN) Raise(ErrOverflow);
  return static_cast<int32_t>(rounded) & ~3;
}

bool cDIBSection::CreateDIB(DrawingContext*, int32_t lWidth, int32_t lheight, std::unique_ptr<Bitmap>& hDib) {
  BitmapHeader_ = {};
  BitmapHeader_.size = kInfoHeaderSize;
  BitmapHeader_.width = lWidth;
  BitmapHeader_.height = lheight;
  BitmapHeader_.planes = 1;
  BitmapHeader_.bitCount = 24;
  // For a 5 x 2 image this is 2 * 16 = 32 bytes.
  const int64_t imageSize = int64_t{lheight} * BytesPerScanLine();
  if (imageSize > INT32_MAX || imageSize < INT32_MIN) Raise(ErrOverflow);
  BitmapHeader_.sizeImage = static_cast<uint32_t>(imageSize);

  hDib = Bitmap::Create(lWidth, lheight, 24);
  // bits_ follows the new bitmap, or becomes null when Bitmap::Create refuses the size, while the
  // header stays filled.
  bits_ = hDib ? hDib->Bits() : nullptr;
  return hDib != nullptr;
}

bool cDIBSection::Create(int32_t lWidth, int32_t lheight) {
  ClearUp();
  hdc_ = CreateCompatibleContext(nullptr);
  bool created = false;
  try {
    created = CreateDIB(hdc_.get(), lWidth, lheight, hDib_);
  } catch (...) {
    hdc_.reset();
    throw;
  }
  if (!created) {
    hdc_.reset();
    return false;
  }
  // The stock bitmap that was replaced is remembered so ClearUp can reselect it before hDib_ is
  // destroyed.
  previousBitmap_ = hdc_->Select(hDib_.get());
  return true;
}

bool cDIBSection::Adopt(std::unique_ptr<Bitmap> picture) {
  ClearUp();
  // ClearUp has already run, so a rejected picture leaves no context and no bitmap behind.
  if (!picture || picture->BitsPerPixel() != 24) return false;
  // The header comes from the picture itself, so Width, Height and BytesPerScanLine describe its
  // real pixel layout.
  BitmapHeader_ = InfoHeaderOf(*picture);
  hdc_ = CreateCompatibleContext(nullptr);
  hDib_ = std::move(picture);
  bits_ = hDib_->Bits();
  previousBitmap_ = hdc_->Select(hDib_.get());
  return true;
}

void cDIBSection::CreateFromPicture(Bitmap* picThis) {
  const int32_t width = picThis ? picThis->Width() : 0;
  const int32_t height = picThis ? picThis->Height() : 0;
  // A null picture asks for a 0 x 0 image. The blit below then copies nothing, because BitBlt
  // returns false when its source holds no bitmap.
  if (!Create(width, height)) return;
  auto screen = CreateScreenContext();
  auto memory = CreateCompatibleContext(screen.get());
  // The screen context only serves as the reference for the memory context and is released at
  // once.
  screen.reset();
  Bitmap* previous = memory->Select(picThis);
  LoadPictureBlt(memory.get(), 0, 0, -1, -1, SRCCOPY);
  memory->Select(previous);
}

void cDIBSection::LoadPictureBlt(DrawingContext* lHDC, int32_t lSrcLeft, int32_t lSrcTop, int32_t lSrcWidth,
                                 int32_t lSrcHeight, uint32_t eRop) {
  // A negative size means the whole image, and BitBlt clips the rectangle to both bitmaps.
  if (lSrcWidth < 0) lSrcWidth = Width();
  if (lSrcHeight < 0) lSrcHeight = Height();
  BitBlt(hdc_.get(), 0, 0, lSrcWidth, lSrcHeight, lHDC, lSrcLeft, lSrcTop, eRop);
}

void cDIBSection::PaintPicture(DrawingContext* lHDC, int32_t lDestLeft, int32_t lDestTop, int32_t lDestWidth,
                               int32_t lDestHeight, int32_t lSrcLeft, int32_t lSrcTop, uint32_t eRop) {
  if (lDestWidth < 0) lDestWidth = Width();
  if (lDestHeight < 0) lDestHeight = Height();
  BitBlt(lHDC, lDestLeft, lDestTop, lDestWidth, lDestHeight, hdc_.get(), lSrcLeft, lSrcTop, eRop);
}

bool cDIBSection::CopyToClipboard(MessageSeam& messages, ClipboardSeam& clipboard, bool bAsDIB) {
  auto screen = CreateScreenContext();
  auto memory = CreateCompatibleContext(screen.get());
  if (bAsDIB) {
    messages.ShowMessage("I don't know how to put a DIB on the clipboard! Copy as bitmap instead!!!");
    // Nothing is made or copied on this path, and the clipboard is left as it was.
    return false;
  }
  // The picture goes to the clipboard as a 32-bit screen-format copy; the blit converts the 24-bit
  // pixels into it.
  auto bitmap = CreateCompatibleBitmap(*screen, Width(), Height());
  if (!bitmap) return false;
  Bitmap* previous = memory->Select(bitmap.get());
  PaintPicture(memory.get(), 0, 0, -1, -1, 0, 0, SRCCOPY);
  memory->Select(previous);
  return clipboard.TakeBitmap(std::move(bitmap));
}

void cDIBSection::RandomiseBits(bool bGray) {
  if (bits_ == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The seed is the local time of day in seconds, so two calls within the same second fill
  // identical bytes.
  std::mt19937 generator(static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  // A draw r in [0, 1) from 24 random bits, then round(255 r), ties to even.
  auto draw = [&generator] {
    const float r = static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
    // The largest draw, 255 * (1 - 2^-24), still rounds to 255, so the values cover 0 to 255.
    return static_cast<uint8_t>(RoundHalfEven(255.0f * r));
  };
  const int32_t stride = BytesPerScanLine();
  if (bGray) {
    for (int32_t y = 0; y < Height(); ++y) {
      for (int32_t x = 0; x < 3 * Width(); x += 3) {
        uint8_t* p = bits_ + int64_t{y} * stride + x;
        p[0] = p[1] = p[2] = draw();
      }
    }
  } else {
    // Columns are the outer loop here. Blue is always 0, and green then red take successive draws.
    for (int32_t x = 0; x < 3 * Width(); x += 3) {
      for (int32_t y = 0; y < Height(); ++y) {
        uint8_t* p = bits_ + int64_t{y} * stride + x;
        p[0] = 0;
        p[1] = draw();
        p[2] = draw();
      }
    }
  }
}

void cDIBSection::ClearUp() {
  if (hdc_) {
    // The previous bitmap is reselected first, so the context never holds a pointer to the freed
    // bitmap.
    if (hDib_) hdc_->Select(previousBitmap_);
    hDib_.reset();
    hdc_.reset();
  }
  previousBitmap_ = nullptr;
  bits_ = nullptr;
}

std::unique_ptr<cDIBSection> cDIBSection::Resample(int32_t lNewHeight, int32_t lNewWidth) const {
  auto result = std::make_unique<cDIBSection>();
  if (!result->Create(lNewWidth, lNewHeight)) return nullptr;
  // At the same size this is a straight blit, with no interpolation or rounding.
  if (lNewWidth == Width() && lNewHeight == Height()) {
    result->LoadPictureBlt(hdc_.get(), 0, 0, -1, -1, SRCCOPY);
    return result;
  }
  ResampleInto(*result, lNewHeight, lNewWidth);
  return result;
}

void cDIBSection::ResampleInto(cDIBSection& destination, int32_t lNewHeight, int32_t lNewWidth) const {
  if (bits_ == nullptr) Raise(ErrObjectNotSet);
  // Dividing by the new size rather than the new size minus one keeps sample positions below Width
  // - 1. For example, Width 4 and new width 6 give xs = 0.5 and positions 0 to 2.5, with a last ix
  // of 2 that reads column 3: 3 * 2 + 5 = 11, which is below the stride of 12.
  const float xs = static_cast<float>(static_cast<double>(Width() - 1) / lNewWidth);
  const float ys = static_cast<float>(static_cast<double>(Height() - 1) / lNewHeight);
  auto position = [](float scale, int32_t i) { return static_cast<float>(static_cast<double>(scale) * i); };

  // Every sample reads the column to the right and the row above; the furthest sample is the last
  // one, so checking it keeps every read inside the source's byte grid.
  const int64_t stride = BytesPerScanLine();
  const int64_t lastColumn = static_cast<int64_t>(std::floor(position(xs, lNewWidth - 1)));
  const int64_t lastRow = static_cast<int64_t>(std::floor(position(ys, lNewHeight - 1)));
  // A source 1 pixel wide gives xs = 0 and lastColumn 0, so 5 >= 4 and Subscript out of range is
  // raised.
  if (3 * lastColumn + 5 >= stride || lastRow + 1 >= Height()) Raise(ErrSubscript);

  const int64_t destinationStride = destination.BytesPerScanLine();
  for (int32_t y = 0; y < lNewHeight; ++y) {
    const float fy = position(ys, y);
    const auto iy = static_cast<int64_t>(std::floor(fy));
    // dy is the weight of memory row iy + 1, the row above.
    const float dy = fy - static_cast<float>(iy);
    const uint8_t* below = bits_ + iy * stride;
    const uint8_t* above = below + stride;
    uint8_t* out = destination.bits_ + y * destinationStride;
    for (int32_t c = 0; c < lNewWidth; ++c) {
      const float fx = position(xs, c);
      const auto ix = static_cast<int64_t>(std::floor(fx));
      const float dx = fx - static_cast<float>(ix);
      for (int k = 0; k < 3; ++k) {
        const int64_t x = 3 * ix + k;
        // Each of the two columns is first blended vertically and rounded, then the pair is
        // blended horizontally. For example, below 10, above 20 and dy 0.5 give 15.
        const float left = RoundHalfEven((1 - dy) * below[x] + dy * above[x]);
        const float right = RoundHalfEven((1 - dy) * below[x + 3] + dy * above[x + 3]);
        out[3 * c + k] = static_cast<uint8_t>(RoundHalfEven((1 - dx) * left + dx * right));
      }
    }
  }
}

bool cDIBSection::SavePicture(const std::string& sFileName) const {
  // The pixels are written straight from bits_ with an empty colour table.
  return WriteBmpFile(sFileName, BitmapHeader_, {}, bits_);
}

std::string cDIBSection::ApiError(int32_t e) { return SystemMessageText(e); }

}  // namespace imaging
