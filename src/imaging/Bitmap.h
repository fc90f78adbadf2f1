#pragma once
// A device-independent bitmap of 1, 2, 4, 8, 24 or 32 bits per pixel: rows stored bottom-up, each
// padded to a multiple of 4 bytes, indexed depths with a colour table. The pixel memory is
// zero-filled and owned by the bitmap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace imaging {

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

class Bitmap {
 public:
  // The largest pixel memory a bitmap may have; a larger one could not be saved as a BMP either.
  static constexpr int64_t kMaxImageBytes = INT32_MAX;

  // Row length in bytes for a width and depth, or nothing when it does not fit in 32 bits.
  static std::optional<int64_t> RowBytes(int64_t width, int bitsPerPixel);

  // Null when the size or the depth is not valid (width and height must be positive), the pixel
  // memory would pass kMaxImageBytes, or the memory cannot be had.
  static std::unique_ptr<Bitmap> Create(int32_t width, int32_t height, int bitsPerPixel,
                                        std::vector<RgbQuad> colourTable = {});
  // A 24-bit bitmap over pixel memory made with malloc, laid out as above; the bitmap frees it.
  // Null (and the memory freed) when the size is not valid.
  static std::unique_ptr<Bitmap> Adopt24(int32_t width, int32_t height, uint8_t* memory);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  size_t Stride() const { return stride_; }
  size_t ImageSize() const { return stride_ * static_cast<size_t>(height_); }
  bool IsIndexed() const { return bitsPerPixel_ <= 8; }
  const std::vector<RgbQuad>& ColourTable() const { return colourTable_; }

  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  // Memory row 0 is the bottom row of the picture.
  uint8_t* MemoryRow(int32_t memoryRow) { return bits_.get() + stride_ * static_cast<size_t>(memoryRow); }
  const uint8_t* MemoryRow(int32_t memoryRow) const {
    return bits_.get() + stride_ * static_cast<size_t>(memoryRow);
  }
  // Row 0 is the top row of the picture, as drawing coordinates count.
  uint8_t* TopDownRow(int32_t row) { return MemoryRow(height_ - 1 - row); }
  const uint8_t* TopDownRow(int32_t row) const { return MemoryRow(height_ - 1 - row); }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  Bitmap() = default;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int bitsPerPixel_ = 0;
  size_t stride_ = 0;
  std::vector<RgbQuad> colourTable_;
  std::unique_ptr<uint8_t, FreeDeleter> bits_;
};

}  // namespace imaging
