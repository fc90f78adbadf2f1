#include "DrawingContext.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "PixelRows.h"

namespace imaging {

Bitmap* DrawingContext::Select(Bitmap* bitmap) {
  Bitmap* previous = selected_;
  selected_ = bitmap;
  return previous;
}

std::unique_ptr<DrawingContext> CreateScreenContext() {
  std::unique_ptr<DrawingContext> context(new DrawingContext());
  context->isScreen_ = true;
  return context;
}

std::unique_ptr<DrawingContext> CreateCompatibleContext(const DrawingContext*) {
  std::unique_ptr<DrawingContext> context(new DrawingContext());
  context->stock_ = Bitmap::Create(1, 1, 1, {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
  context->selected_ = context->stock_.get();
  return context;
}

std::unique_ptr<Bitmap> CreateCompatibleBitmap(const DrawingContext&, int32_t width, int32_t height) {
  return Bitmap::Create(width, height, 32);
}

namespace {

// The operation's truth table for source bit s and destination bit d; a pattern bit must not matter.
bool UsesPattern(uint8_t code) { return (code >> 4) != (code & 0x0F); }
bool UsesDestination(uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }
bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }

uint8_t Combine(uint8_t code, uint8_t s, uint8_t d) {
  uint8_t r = 0;
  if (code & 0x01) r |= static_cast<uint8_t>(~s & ~d);
  if (code & 0x02) r |= static_cast<uint8_t>(~s & d);
  if (code & 0x04) r |= static_cast<uint8_t>(s & ~d);
  if (code & 0x08) r |= static_cast<uint8_t>(s & d);
  return r;
}

constexpr int64_t kPixelsPerBand = 1 << 20;
constexpr unsigned kMaxBands = 4;

// A clipped rectangle to copy with format conversion, rows counted from the top.
struct Band {
  Bitmap& dst;
  const Bitmap* src;  // null for operations without a source
  int32_t dx, dy, sx, sy, count;
  uint8_t code;
};

void ConvertRows(const Band& b, int32_t firstRow, int32_t endRow) {
  std::unique_ptr<NearestColourMap> nearest;
  if (b.dst.IsIndexed()) nearest = std::make_unique<NearestColourMap>(b.dst.ColourTable());
  const bool copy = b.code == (SRCCOPY >> 16);
  std::vector<uint8_t> pixels(size_t(3) * b.count), under;
  if (UsesDestination(b.code)) under.resize(pixels.size());
  for (int32_t row = firstRow; row < endRow; ++row) {
    const int32_t dstRow = b.dst.Height() - 1 - (b.dy + row);
    const int32_t srcRow = b.src ? b.src->Height() - 1 - (b.sy + row) : 0;
    if (copy && b.src->BitsPerPixel() == 24) {  // the source row already is the triples
      PackRow(b.dst, dstRow, b.dx, b.count, b.src->MemoryRow(srcRow) + size_t(3) * b.sx, nearest.get());
      continue;
    }
    if (copy && b.dst.BitsPerPixel() == 24) {  // unpack straight into the destination
      UnpackRow(*b.src, srcRow, b.sx, b.count, b.dst.MemoryRow(dstRow) + size_t(3) * b.dx);
      continue;
    }
    if (b.src) UnpackRow(*b.src, srcRow, b.sx, b.count, pixels.data());
    if (!copy) {
      if (!under.empty()) UnpackRow(b.dst, dstRow, b.dx, b.count, under.data());
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Combine(b.code, pixels[i], under.empty() ? 0 : under[i]);
    }
    PackRow(b.dst, dstRow, b.dx, b.count, pixels.data(), nearest.get());
  }
}

bool SameFormat(const Bitmap& a, const Bitmap& b) {
  return a.BitsPerPixel() == b.BitsPerPixel() && a.BitsPerPixel() % 8 == 0 &&
         (!a.IsIndexed() || a.ColourTable() == b.ColourTable());
}

}  // namespace

bool BitBlt(DrawingContext* destination, int32_t x, int32_t y, int32_t width, int32_t height,
            const DrawingContext* source, int32_t sourceX, int32_t sourceY, uint32_t rasterOperation) {
  const uint8_t code = static_cast<uint8_t>(rasterOperation >> 16);
  if (destination == nullptr || destination->Selected() == nullptr || UsesPattern(code)) return false;
  const bool needsSource = UsesSource(code);
  if (needsSource && (source == nullptr || source->Selected() == nullptr)) return false;
  Bitmap& dst = *destination->Selected();
  const Bitmap* src = needsSource ? source->Selected() : nullptr;

  // Clip in 64 bits: the rectangle must lie inside the destination and, when read, the source.
  int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
  auto clipAxis = [](int64_t& d, int64_t& s, int64_t& extent, int64_t dLimit, int64_t sLimit, bool useSource) {
    int64_t shift = std::max<int64_t>(0, -d);
    if (useSource) shift = std::max(shift, -s);
    d += shift;
    s += shift;
    extent -= shift;
    extent = std::min(extent, dLimit - d);
    if (useSource) extent = std::min(extent, sLimit - s);
  };
  clipAxis(dx, sx, w, dst.Width(), src ? src->Width() : 0, needsSource);
  clipAxis(dy, sy, h, dst.Height(), src ? src->Height() : 0, needsSource);
  if (w <= 0 || h <= 0) return true;

  const auto count = static_cast<int32_t>(w);
  if (rasterOperation == SRCCOPY && SameFormat(*src, dst)) {
    const size_t bytesPerPixel = size_t(dst.BitsPerPixel() / 8);
    // Within one bitmap, a copy downwards starts at the bottom so no row is overwritten unread.
    const bool upwards = src == &dst && dy > sy;
    for (int64_t i = 0; i < h; ++i) {
      const int64_t row = upwards ? h - 1 - i : i;
      std::memmove(dst.TopDownRow(static_cast<int32_t>(dy + row)) + bytesPerPixel * dx,
                   src->TopDownRow(static_cast<int32_t>(sy + row)) + bytesPerPixel * sx,
                   bytesPerPixel * count);
    }
    return true;
  }

  const Band band{dst, src, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(sx),
                  static_cast<int32_t>(sy), count, code};
  const auto rows = static_cast<int32_t>(h);
  // Large conversions are split into bands of rows, one per core; each band has its own
  // nearest-colour map, which is cheap next to the pixels.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned bands = int64_t{count} * rows >= kPixelsPerBand ? std::min<unsigned>(cores, kMaxBands) : 1;
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < bands; ++i) {
    const auto first = static_cast<int32_t>(int64_t{rows} * i / bands);
    const auto end = static_cast<int32_t>(int64_t{rows} * (i + 1) / bands);
    try {
      helpers.emplace_back(ConvertRows, band, first, end);
    } catch (const std::system_error&) {
      ConvertRows(band, first, end);  // no thread to be had: do the band here
    }
  }
  ConvertRows(band, 0, static_cast<int32_t>(rows / bands));
  for (auto& helper : helpers) helper.join();
  return true;
}

}  // namespace imaging
