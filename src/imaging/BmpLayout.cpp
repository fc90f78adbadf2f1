#include "BmpLayout.h"

#include <algorithm>
#include <bit>

#include "PixelLimit.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

constexpr size_t kFileHeader = 14;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

[[noreturn]] void Invalid() { Raise(ErrInvalidPicture); }

ChannelMask MaskOf(uint32_t mask) {
  ChannelMask channel{mask, 0, 0};
  if (mask == 0) return channel;
  channel.shift = std::countr_zero(mask);
  channel.bits = std::popcount(mask);
  if ((mask >> channel.shift) != (uint32_t{0xFFFFFFFF} >> (32 - channel.bits))) Invalid();  // not contiguous
  if (channel.bits > 16) {  // keep the 16 most significant bits
    channel.shift += channel.bits - 16;
    channel.bits = 16;
  }
  return channel;
}

bool IsKnownHeaderSize(uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 108: case 124: return true;
    default: return false;
  }
}

}  // namespace

BmpLayout ReadBmpLayout(const ByteSource& source) {
  const uint64_t fileSize = source.Size();
  uint8_t head[kFileHeader + 4] = {};
  if (fileSize < sizeof head || !source.Read(0, head, sizeof head)) Invalid();
  if (head[0] != 'B' || head[1] != 'M') Invalid();

  BmpLayout layout;
  BmpInfo& info = layout.info;
  layout.pixelOffset = U32(head + 10);
  info.headerSize = U32(head + 14);
  if (!IsKnownHeaderSize(info.headerSize) || kFileHeader + info.headerSize > fileSize) Invalid();
  uint8_t header[124] = {};
  if (!source.Read(kFileHeader, header, info.headerSize)) Invalid();

  int64_t height;
  size_t tableEntrySize = 4;
  uint32_t coloursUsed = 0;
  uint64_t tableStart = kFileHeader + info.headerSize;
  if (info.headerSize == 12) {  // the old core header: 16-bit sizes, 3-byte table entries
    info.width = U16(header + 4);
    height = U16(header + 6);
    info.bitsPerPixel = U16(header + 10);
    tableEntrySize = 3;
    if (info.bitsPerPixel != 1 && info.bitsPerPixel != 4 && info.bitsPerPixel != 8 && info.bitsPerPixel != 24) Invalid();
  } else {
    info.width = static_cast<int32_t>(U32(header + 4));
    height = static_cast<int32_t>(U32(header + 8));
    info.bitsPerPixel = U16(header + 14);
    info.compression = U32(header + 16);
    coloursUsed = U32(header + 32);
  }
  if (info.width <= 0 || height == 0 || height == INT32_MIN) Invalid();
  info.topDown = height < 0;
  info.height = static_cast<int32_t>(info.topDown ? -height : height);

  switch (info.bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: Invalid();
  }
  switch (info.compression) {
    case kBiRgb: break;
    case kBiRle8:
      if (info.bitsPerPixel != 8 || info.topDown) Invalid();
      break;
    case kBiRle4:
      if (info.bitsPerPixel != 4 || info.topDown) Invalid();
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (info.bitsPerPixel != 16 && info.bitsPerPixel != 32) Invalid();
      break;
    default: Invalid();  // embedded JPEG or PNG, and anything unknown
  }

  // The picture must be one the caller is willing to hold, before anything is allocated.
  const auto outputRow = Bitmap::RowBytes(info.width, 24);
  if (!outputRow || *outputRow * info.height > Bitmap::kMaxImageBytes) {
    throw RuntimeError(ErrInvalidPicture, {}, TooLargeDescription(info.width, info.height));
  }

  if (info.bitsPerPixel == 16 || info.bitsPerPixel == 32) {
    uint32_t masks[3];
    if (info.compression == kBiRgb) {
      if (info.bitsPerPixel == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
      }
    } else if (info.headerSize >= 52) {
      masks[0] = U32(header + 40), masks[1] = U32(header + 44), masks[2] = U32(header + 48);
    } else {  // the masks follow a 40-byte header
      uint8_t bytes[12];
      if (!source.Read(tableStart, bytes, sizeof bytes)) Invalid();
      masks[0] = U32(bytes), masks[1] = U32(bytes + 4), masks[2] = U32(bytes + 8);
      tableStart += info.compression == kBiAlphaBitfields ? 16 : 12;
    }
    if (info.bitsPerPixel == 16 && ((masks[0] | masks[1] | masks[2]) >> 16) != 0) Invalid();
    layout.red = MaskOf(masks[0]);
    layout.green = MaskOf(masks[1]);
    layout.blue = MaskOf(masks[2]);
  }

  if (info.bitsPerPixel <= 8) {
    const uint32_t maxEntries = 1u << info.bitsPerPixel;
    uint32_t entries = coloursUsed == 0 || coloursUsed > maxEntries ? maxEntries : coloursUsed;
    // Without a stated count the table fills the room before the pixels, up to the depth's size.
    if (coloursUsed == 0 && layout.pixelOffset > tableStart) {
      entries = static_cast<uint32_t>(std::min<uint64_t>(entries, (layout.pixelOffset - tableStart) / tableEntrySize));
    }
    const uint64_t tableBytes = uint64_t{entries} * tableEntrySize;
    if (tableStart + tableBytes > fileSize) Invalid();
    std::vector<uint8_t> bytes(tableBytes);
    if (!source.Read(tableStart, bytes.data(), bytes.size())) Invalid();
    layout.colourTable.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = &bytes[i * tableEntrySize];
      layout.colourTable[i] = {e[0], e[1], e[2], 0};
    }
  }

  if (layout.pixelOffset < kFileHeader + info.headerSize || layout.pixelOffset >= fileSize) Invalid();
  return layout;
}

}  // namespace imaging
