/*
 * Emulates a small drawing-context model over in-memory Bitmaps: a context has at most one
 * selected bitmap, and BitBlt copies or combines a rectangle from one context's bitmap into
 * another's. BitBlt clips the rectangle to both bitmaps and copies rows directly when the two
 * formats match byte for byte. Otherwise it unpacks rows to 24-bit triples, combines them byte by
 * byte under the raster operation's truth table and packs them back, matching colours to the table
 * of an indexed destination.
 */
#include "DrawingContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PixelRows.h"

namespace imaging {

// Returns the bitmap selected before, so the caller can put it back.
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
  // A compatible context starts with its own 1×1, 1-bit black-and-white bitmap selected; the
  // context passed in is not looked at.
  context->stock_ = Bitmap::Create(1, 1, 1, {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
  context->selected_ = context->stock_.get();
  return context;
}

std::unique_ptr<Bitmap> CreateCompatibleBitmap(const DrawingContext&, int32_t width, int32_t height) {
  // Always 32 bits per pixel, whatever the context.
  return Bitmap::Create(width, height, 32);
}

namespace {

// The operation's truth table for source bit s and destination bit d; a pattern bit must not matter.
bool UsesPattern(uint8_t code) { return (code >> 4) != (code & 0x0F); }
// The code's bit index holds pattern, source and destination from high to low, so this compares
// the bits with d set against those with d clear; UsesSource does the same for s.
bool UsesDestination(uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }
bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }

uint8_t Combine(uint8_t code, uint8_t s, uint8_t d) {
  uint8_t r = 0;
  // Each of the low four bits selects one s/d combination and is applied to whole bytes. SRCCOPY's
  // 0xCC sets bits 2 and 3, giving (s & ~d) | (s & d) = s.
  if (code & 0x01) r |= static_cast<uint8_t>(~s & ~d);
  if (code & 0x02) r |= static_cast<uint8_t>(~s & d);
  if (code & 0x04) r |= static_cast<uint8_t>(s & ~d);
  if (code & 0x08) r |= static_cast<uint8_t>(s & d);
  return r;
}

bool SameFormat(const Bitmap& a, const Bitmap& b) {
  return a.BitsPerPixel() == b.BitsPerPixel() && a.BitsPerPixel() % 8 == 0 &&
         (!a.IsIndexed() || a.ColourTable() == b.ColourTable());
}

}  // namespace

bool BitBlt(DrawingContext* destination, int32_t x, int32_t y, int32_t width, int32_t height,
            const DrawingContext* source, int32_t sourceX, int32_t sourceY, uint32_t rasterOperation) {
  const uint8_t code = static_cast<uint8_t>(rasterOperation >> 16);
  // Any operation whose result depends on a pattern is refused with false.
  if (destination == nullptr || destination->Selected() == nullptr || UsesPattern(code)) return false;
  const bool needsSource = UsesSource(code);
  if (needsSource && (source == nullptr || source->Selected() == nullptr)) return false;
  Bitmap& dst = *destination->Selected();
  const Bitmap* src = needsSource ? source->Selected() : nullptr;

  // Clip in 64 bits: the rectangle must lie inside the destination and, when read, the source.
  int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
  // For example, d = -5, s = 0 and extent 10 into a 100-wide destination shift by 5, giving d 0, s
  // 5 and extent 5.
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
  // memmove still copies correctly when source and destination are the same bitmap and the
  // rectangles overlap.
  if (rasterOperation == SRCCOPY && SameFormat(*src, dst)) {
    const size_t bytesPerPixel = size_t(dst.BitsPerPixel() / 8);
    for (int64_t row = 0; row < h; ++row) {
      std::memmove(dst.TopDownRow(static_cast<int32_t>(dy + row)) + bytesPerPixel * dx,
                   src->TopDownRow(static_cast<int32_t>(sy + row)) + bytesPerPixel * sx,
                   bytesPerPixel * count);
    }
    return true;
  }

  std::unique_ptr<NearestColourMap> nearest;
  if (dst.IsIndexed()) nearest = std::make_unique<NearestColourMap>(dst.ColourTable());
  std::vector<uint8_t> pixels(size_t(3) * count), under;
  if (UsesDestination(code)) under.resize(pixels.size());
  for (int64_t row = 0; row < h; ++row) {
    // UnpackRow and PackRow are given rows counted from the bottom.
    const int32_t dstRow = dst.Height() - 1 - static_cast<int32_t>(dy + row);
    if (src) {
      UnpackRow(*src, src->Height() - 1 - static_cast<int32_t>(sy + row), static_cast<int32_t>(sx),
                count, pixels.data());
    }
    if (rasterOperation != SRCCOPY) {
      if (!under.empty()) UnpackRow(dst, dstRow, static_cast<int32_t>(dx), count, under.data());
      for (size_t i = 0; i < pixels.size(); ++i) {
        // With no source the source bytes are 0, and when the destination is unused d is taken as
        // 0.
        pixels[i] = Combine(code, pixels[i], under.empty() ? 0 : under[i]);
      }
    }
    PackRow(dst, dstRow, static_cast<int32_t>(dx), count, pixels.data(), nearest.get());
  }
  return true;
}

}  // namespace imaging
