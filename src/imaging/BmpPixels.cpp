/*
 * Turns uncompressed BMP pixel data into 24-bit blue-green-red rows or into samples with alpha,
 * and sends run-length and Huffman data to their whole-picture decoders. CheckedLayout comes
 * first: it checks the headers against the caller's limits and, for stored rows, against the
 * file's size. ForEachStoredRow then reads blocks of stored rows and hands each row to the caller,
 * which usually passes it to a RowUnpacker. RowUnpacker keeps a reference to the layout, so the
 * layout must outlive it. For bit-field pixels, RowUnpacker looks each channel up in a
 * ChannelScale table.
 */
#include "BmpPixels.h"

#include <algorithm>
#include <cstring>

#include "PixelLimit.h"
#include "PixelRows.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

// A 2-byte pixel is read little-endian; every other width is read as 4 bytes. Bytes 0x34 0x12 give
// 0x1234.
uint32_t PixelAt(const uint8_t* p, int bytes) {
  return bytes == 2 ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                    : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// An s2.13 fixed-point sample (8192 is 1.0) cut to 0..1 and scaled to 0..65535, rounded.
uint16_t FixedToSample(const uint8_t* p) {
  // Bytes 0x00 0x20 give 8192, which becomes 65535; 4096 gives (4096*65535+4096)/8192 = 32768; a
  // negative value becomes 0.
  const auto value = static_cast<int16_t>(p[0] | p[1] << 8);
  const int64_t clamped = std::clamp<int64_t>(value, 0, 8192);
  return static_cast<uint16_t>((clamped * 65535 + 4096) / 8192);
}

}  // namespace

// One table entry per value the kept bits can take, rounded to 0..255. For 5 bits, max is 31 and
// v=16 gives (4080+15)/31 = 132. An empty mask keeps 0 bits, which gives a single entry of 0.
ChannelScale::ChannelScale(const ChannelMask& channel) : shift_(channel.shift), values_(size_t{1} << channel.bits) {
  const uint32_t max = static_cast<uint32_t>(values_.size() - 1);
  for (uint32_t v = 0; v <= max; ++v) values_[v] = max == 0 ? 0 : static_cast<uint8_t>((v * 255 + max / 2) / max);
  // mask_ equals the table's last index, so operator() never reads past the table.
  mask_ = max;
}

RowUnpacker::RowUnpacker(const BmpLayout& layout) : layout_(layout) {
  const int bits = layout.info.bitsPerPixel;
  // Only 16- and 32-bit pixels get channel scales; the alpha scale is built only when the layout
  // reports alpha.
  if (bits != 16 && bits != 32) return;
  red_.emplace(layout.red), green_.emplace(layout.green), blue_.emplace(layout.blue);
  if (layout.info.alpha) alpha_.emplace(layout.alpha);
}

void RowUnpacker::ToBgr(const uint8_t* stored, uint8_t* bgr) const {
  const BmpInfo& info = layout_.info;
  // Indexed rows are looked up in the colour table, from pixel 0 across the whole width.
  if (info.bitsPerPixel <= 8) return UnpackIndexedRow(stored, info.bitsPerPixel, 0, info.width, layout_.colourTable, bgr);
  if (info.bitsPerPixel == 24) {
    // Stored 24-bit rows are already blue-green-red, so only the 3*width pixel bytes are copied
    // and the padding is left behind.
    std::memcpy(bgr, stored, 3 * size_t(info.width));
    return;
  }
  if (info.bitsPerPixel == 64) Raise(ErrInvalidPicture);
  const int bytes = info.bitsPerPixel / 8;
  for (int32_t x = 0; x < info.width; ++x, stored += bytes, bgr += 3) {
    const uint32_t pixel = PixelAt(stored, bytes);
    bgr[0] = (*blue_)(pixel);
    bgr[1] = (*green_)(pixel);
    bgr[2] = (*red_)(pixel);
  }
}

void RowUnpacker::ToBgra(const uint8_t* stored, void* bgra, bool opaque) const {
  const BmpInfo& info = layout_.info;
  // Each 64-bit pixel holds four s2.13 samples in 8 bytes; `opaque` overwrites the fourth sample
  // with full alpha.
  if (info.bitsPerPixel == 64) {
    auto* out = static_cast<uint16_t*>(bgra);
    for (int32_t x = 0; x < info.width; ++x, stored += 8, out += 4) {
      for (int c = 0; c < 4; ++c) out[c] = FixedToSample(stored + 2 * c);
      if (opaque) out[3] = 65535;
    }
    return;
  }
  const int bytes = info.bitsPerPixel / 8;
  auto* out = static_cast<uint8_t*>(bgra);
  for (int32_t x = 0; x < info.width; ++x, stored += bytes, out += 4) {
    const uint32_t pixel = PixelAt(stored, bytes);
    out[0] = (*blue_)(pixel);
    out[1] = (*green_)(pixel);
    out[2] = (*red_)(pixel);
    // With no alpha channel every pixel gets 255.
    out[3] = opaque || !alpha_ ? 255 : (*alpha_)(pixel);
  }
}

bool RowUnpacker::AnyAlpha(const uint8_t* stored) const {
  const BmpInfo& info = layout_.info;
  if (info.bitsPerPixel == 64) {
    for (int32_t x = 0; x < info.width; ++x) {
      // The alpha sample is the fourth one, 6 bytes into each 8-byte pixel.
      if (FixedToSample(stored + 8 * size_t(x) + 6) != 0) return true;
    }
    return false;
  }
  // Without an alpha mask this returns true without looking at the row.
  if (!alpha_) return true;
  const int bytes = info.bitsPerPixel / 8;
  for (int32_t x = 0; x < info.width; ++x) {
    if ((*alpha_)(PixelAt(stored + bytes * size_t(x), bytes)) != 0) return true;
  }
  return false;
}

BmpLayout CheckedLayout(const ByteSource& source, const BmpReadLimits& limits) {
  BmpLayout layout = ReadBmpLayout(source);
  const BmpInfo& info = layout.info;
  if (ExceedsPixelLimit(info.width, info.height, limits.maxPixels)) {
    throw RuntimeError(ErrInvalidPicture, {}, TooLargeDescription(info.width, info.height, limits.maxPixels));
  }
  // ReadBmpLayout has already raised when RowBytes has no value, so dereferencing it here is
  // covered.
  if (*Bitmap::RowBytes(info.width, 24) * info.height > limits.maxImageBytes) Raise(ErrInvalidPicture);
  const bool stored = info.encoding == BmpEncoding::Plain || info.encoding == BmpEncoding::Bitfields;
  if (stored) {
    const auto stride = Bitmap::RowBytes(info.width, info.bitsPerPixel);
    // Stored pixels need stride*height bytes after the pixel offset; anything shorter raises
    // before any row is read.
    if (!stride || layout.pixelOffset + static_cast<uint64_t>(*stride) * info.height > source.Size()) {
      throw RuntimeError(ErrInvalidPicture, {}, kCutShortDescription);
    }
  }
  return layout;
}

// Only for layouts that IsEncodedAsAWhole accepts. Huffman1D goes to the Huffman decoder, and
// every other such encoding (RLE4, RLE8, RLE24) goes to DecodeRlePixels.
std::unique_ptr<Bitmap> DecodeWholePicture(const ByteSource& source, const BmpLayout& layout) {
  auto picture = Bitmap::Create(layout.info.width, layout.info.height, 24);
  if (!picture) Raise(ErrOutOfMemory);
  if (layout.info.encoding == BmpEncoding::Huffman1D) {
    DecodeHuffmanPixels(source, layout, *picture);
  } else {
    DecodeRlePixels(source, layout, *picture);
  }
  return picture;
}

void ForEachStoredRow(const ByteSource& source, const BmpLayout& layout,
                      const std::function<void(const uint8_t* stored, int32_t pictureRow)>& row) {
  const BmpInfo& info = layout.info;
  const uint64_t stride = static_cast<uint64_t>(*Bitmap::RowBytes(info.width, info.bitsPerPixel));
  // In a bottom-up file, file row 0 is picture row height-1.
  auto pictureRow = [&info](int32_t fileRow) { return info.topDown ? fileRow : info.height - 1 - fileRow; };
  // A few megabytes of rows at a time.
  const uint64_t rowsPerBlock = std::max<uint64_t>(1, (4u << 20) / stride);
  std::vector<uint8_t> block(std::min<uint64_t>(rowsPerBlock, info.height) * stride);
  for (int32_t first = 0; first < info.height; first += static_cast<int32_t>(rowsPerBlock)) {
    const auto rows = static_cast<int32_t>(std::min<uint64_t>(rowsPerBlock, info.height - first));
    if (!source.Read(layout.pixelOffset + first * stride, block.data(), rows * stride)) Raise(ErrInvalidPicture);
    for (int32_t i = 0; i < rows; ++i) row(block.data() + i * stride, pictureRow(first + i));
  }
}

}  // namespace imaging
