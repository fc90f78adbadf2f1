#pragma once
// Uncompressed BMP pixel data: read a block of stored rows at a time, and each row turned into
// blue-green-red triples (the join's currency) or into samples with alpha (the converter's).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BmpLayout.h"

namespace imaging {

// A channel of a bit-field pixel, scaled to 0..255.
class ChannelScale {
 public:
  explicit ChannelScale(const ChannelMask& channel);
  uint8_t operator()(uint32_t pixel) const { return values_[(pixel >> shift_) & mask_]; }

 private:
  int shift_;
  uint32_t mask_ = 0;
  std::vector<uint8_t> values_;
};

class RowUnpacker {
 public:
  explicit RowUnpacker(const BmpLayout& layout);
  // Blue, green, red per pixel; alpha is left out. Not for 64-bit pixels, whose linear light needs
  // the converter's colour work.
  void ToBgr(const uint8_t* stored, uint8_t* bgr) const;
  // Blue, green, red, alpha per pixel: 8-bit samples for 16- and 32-bit pixels, 16-bit samples in
  // the machine's order for 64-bit ones (their s2.13 fixed point cut to 0..1, still linear).
  // `opaque` writes full alpha whatever the file says.
  void ToBgra(const uint8_t* stored, void* bgra, bool opaque) const;
  // Whether any pixel of the stored row has an alpha other than 0.
  bool AnyAlpha(const uint8_t* stored) const;

 private:
  const BmpLayout& layout_;
  std::optional<ChannelScale> red_, green_, blue_, alpha_;
};

// The headers, checked against the limits and, for uncompressed pixels, against the file's size.
BmpLayout CheckedLayout(const ByteSource& source, const BmpReadLimits& limits);

// A picture whose data decodes as a whole (IsEncodedAsAWhole), as 24-bit pixels.
std::unique_ptr<Bitmap> DecodeWholePicture(const ByteSource& source, const BmpLayout& layout);

// Calls `row` with each stored row of uncompressed data (the file's order) and the picture row it
// is, counted from the top. Raises 481 when the data cannot be read.
void ForEachStoredRow(const ByteSource& source, const BmpLayout& layout,
                      const std::function<void(const uint8_t* stored, int32_t pictureRow)>& row);

}  // namespace imaging
