#include "BmpLayout.h"

#include <algorithm>
#include <bit>

#include "ByteOrder.h"
#include "PixelLimit.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

constexpr size_t kFileHeader = 14;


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

// 12: the old core header; 16 to 64: OS/2 2.x, whose fields past the given size are zero (40, 52
// and 56 are also Windows' own); 108 and 124: V4 and V5.
bool IsKnownHeaderSize(uint32_t size) { return size == 12 || (size >= 16 && size <= 64 && size % 4 == 0) || size == 108 || size == 124; }

// Windows headers that hold the colour masks themselves; after a 40-byte one they follow it.
bool HoldsMasks(uint32_t headerSize) { return headerSize == 52 || headerSize == 56 || headerSize >= 108; }
bool HoldsAlphaMask(uint32_t headerSize) { return headerSize == 56 || headerSize >= 108; }

bool StartsLikeJpeg(const ByteSource& source, uint64_t offset) {
  uint8_t head[3];
  return source.Read(offset, head, sizeof head) && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// OS/2 2.x numbers Huffman 1D and RLE24 as Windows numbers bit fields and JPEG; the depth (and an
// embedded JPEG's signature) tells them apart.
BmpEncoding EncodingOf(const BmpInfo& info, const ByteSource& source, uint64_t pixelOffset) {
  switch (info.compression) {
    case kBiRgb: return BmpEncoding::Plain;
    case kBiRle8: return BmpEncoding::Rle8;
    case kBiRle4: return BmpEncoding::Rle4;
    case kBiBitfields: return info.bitsPerPixel == 1 ? BmpEncoding::Huffman1D : BmpEncoding::Bitfields;
    case kBiAlphaBitfields: return BmpEncoding::Bitfields;
    case kBiJpeg:
      return info.bitsPerPixel == 24 && !StartsLikeJpeg(source, pixelOffset) ? BmpEncoding::Rle24 : BmpEncoding::Jpeg;
    case kBiPng: return BmpEncoding::Png;
    default: Invalid();
  }
}

void CheckDepth(const BmpInfo& info) {
  const int bits = info.bitsPerPixel;
  auto bottomUpAt = [&info, bits](int wanted) {
    if (bits != wanted || info.topDown) Invalid();
  };
  switch (info.encoding) {
    case BmpEncoding::Plain:
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) Invalid();
      break;
    case BmpEncoding::Bitfields:
      if (bits != 16 && bits != 32) Invalid();
      break;
    case BmpEncoding::Rle8: bottomUpAt(8); break;
    case BmpEncoding::Rle4: bottomUpAt(4); break;
    case BmpEncoding::Rle24: bottomUpAt(24); break;
    case BmpEncoding::Huffman1D: bottomUpAt(1); break;
    case BmpEncoding::Jpeg:
    case BmpEncoding::Png: break;  // the embedded picture has its own depth
  }
}

// The red, green, blue and alpha masks of a 16- or 32-bit picture. Masks that follow the header
// move the colour table's start.
void ReadMasks(const ByteSource& source, const uint8_t* header, BmpLayout& layout, uint64_t& tableStart) {
  BmpInfo& info = layout.info;
  uint32_t masks[4] = {};
  if (info.encoding == BmpEncoding::Plain) {
    if (info.bitsPerPixel == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
  } else if (HoldsMasks(info.headerSize)) {
    masks[0] = Read32(header + 40), masks[1] = Read32(header + 44), masks[2] = Read32(header + 48);
  } else {
    const size_t count = info.compression == kBiAlphaBitfields ? 4 : 3;
    uint8_t bytes[16];
    if (!source.Read(tableStart, bytes, 4 * count)) Invalid();
    for (size_t i = 0; i < count; ++i) masks[i] = Read32(bytes + 4 * i);
    tableStart += 4 * count;
  }
  // A V3 or later header names the alpha bits, whatever the compression.
  if (HoldsAlphaMask(info.headerSize)) masks[3] = Read32(header + 52);
  const uint32_t colours = masks[0] | masks[1] | masks[2];
  if (info.bitsPerPixel == 16 && (colours >> 16) != 0) Invalid();
  if ((masks[3] & colours) != 0 || (info.bitsPerPixel == 16 && (masks[3] >> 16) != 0)) masks[3] = 0;  // not a channel of its own
  layout.red = MaskOf(masks[0]);
  layout.green = MaskOf(masks[1]);
  layout.blue = MaskOf(masks[2]);
  layout.alpha = MaskOf(masks[3]);
  info.alpha = layout.alpha.bits > 0;
}

void ReadColourTable(const ByteSource& source, uint32_t coloursUsed, size_t entrySize, uint64_t tableStart, BmpLayout& layout) {
  const BmpInfo& info = layout.info;
  const uint32_t maxEntries = 1u << info.bitsPerPixel;
  uint32_t entries = coloursUsed == 0 || coloursUsed > maxEntries ? maxEntries : coloursUsed;
  // Without a stated count the table fills the room before the pixels, up to the depth's size.
  if (coloursUsed == 0 && layout.pixelOffset > tableStart) {
    entries = static_cast<uint32_t>(std::min<uint64_t>(entries, (layout.pixelOffset - tableStart) / entrySize));
  }
  const uint64_t tableBytes = uint64_t{entries} * entrySize;
  if (tableStart + tableBytes > source.Size()) Invalid();
  std::vector<uint8_t> bytes(tableBytes);
  if (!source.Read(tableStart, bytes.data(), bytes.size())) Invalid();
  layout.colourTable.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = &bytes[i * entrySize];
    layout.colourTable[i] = {e[0], e[1], e[2], 0};
  }
}

// An embedded JPEG or PNG runs for the stated image size, or to the end of the file.
uint64_t EmbeddedSize(const uint8_t* header, uint64_t pixelOffset, uint64_t fileSize) {
  const uint64_t stated = Read32(header + 20);
  return stated != 0 && stated <= fileSize - pixelOffset ? stated : fileSize - pixelOffset;
}

}  // namespace

BmpLayout ReadBmpLayout(const ByteSource& source) {
  const uint64_t fileSize = source.Size();
  uint8_t head[kFileHeader + 4] = {};
  if (fileSize < sizeof head || !source.Read(0, head, sizeof head)) Invalid();
  if (head[0] != 'B' || head[1] != 'M') Invalid();

  BmpLayout layout;
  BmpInfo& info = layout.info;
  layout.pixelOffset = Read32(head + 10);
  info.headerSize = Read32(head + 14);
  if (!IsKnownHeaderSize(info.headerSize) || kFileHeader + info.headerSize > fileSize) Invalid();
  uint8_t header[124] = {};
  if (!source.Read(kFileHeader, header, info.headerSize)) Invalid();

  int64_t height;
  size_t tableEntrySize = 4;
  uint32_t coloursUsed = 0;
  uint64_t tableStart = kFileHeader + info.headerSize;
  if (info.headerSize == 12) {  // the old core header: 16-bit sizes, 3-byte table entries
    info.width = Read16(header + 4);
    height = Read16(header + 6);
    info.bitsPerPixel = Read16(header + 10);
    tableEntrySize = 3;
    if (info.bitsPerPixel != 1 && info.bitsPerPixel != 4 && info.bitsPerPixel != 8 && info.bitsPerPixel != 24) Invalid();
  } else {
    info.width = static_cast<int32_t>(Read32(header + 4));
    height = static_cast<int32_t>(Read32(header + 8));
    info.bitsPerPixel = Read16(header + 14);
    info.compression = Read32(header + 16);
    coloursUsed = Read32(header + 32);
  }
  if (info.width <= 0 || height == 0 || height == INT32_MIN) Invalid();
  info.topDown = height < 0;
  info.height = static_cast<int32_t>(info.topDown ? -height : height);
  info.encoding = EncodingOf(info, source, layout.pixelOffset);
  CheckDepth(info);

  // The picture must be one the caller is willing to hold, before anything is allocated.
  const auto outputRow = Bitmap::RowBytes(info.width, 24);
  if (!outputRow || *outputRow * info.height > Bitmap::kMaxImageBytes) {
    throw RuntimeError(ErrInvalidPicture, {}, TooLargeDescription(info.width, info.height));
  }

  if (info.encoding == BmpEncoding::Plain || info.encoding == BmpEncoding::Bitfields) {
    if (info.bitsPerPixel == 16 || info.bitsPerPixel == 32) ReadMasks(source, header, layout, tableStart);
    info.alpha = info.alpha || info.bitsPerPixel == 64;
  }
  if (info.bitsPerPixel <= 8 && info.bitsPerPixel > 0) ReadColourTable(source, coloursUsed, tableEntrySize, tableStart, layout);

  if (layout.pixelOffset < kFileHeader + info.headerSize || layout.pixelOffset >= fileSize) Invalid();
  if (info.encoding == BmpEncoding::Jpeg || info.encoding == BmpEncoding::Png) {
    info.embeddedSize = EmbeddedSize(header, layout.pixelOffset, fileSize);
  }
  if (info.headerSize >= 108) ReadColourSpace(header, fileSize, info);
  info.pixelOffset = layout.pixelOffset;
  return layout;
}

bool IsEncodedAsAWhole(const BmpInfo& info) {
  switch (info.encoding) {
    case BmpEncoding::Rle8:
    case BmpEncoding::Rle4:
    case BmpEncoding::Rle24:
    case BmpEncoding::Huffman1D: return true;
    default: return false;
  }
}

bool ShowsAsStored(const BmpInfo& info) {
  return info.IsSrgb() && !info.alpha && info.encoding != BmpEncoding::Jpeg && info.encoding != BmpEncoding::Png;
}

}  // namespace imaging
