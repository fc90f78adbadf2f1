#pragma once
// Drawing contexts: a memory context holds one selected bitmap that blits read and write; the
// screen context describes the display and holds no pixels of its own. Handles of the original
// design are plain pointers here; null means none.

#include <cstdint>
#include <memory>

#include "Bitmap.h"

namespace imaging {

class DrawingContext {
 public:
  bool IsScreen() const { return isScreen_; }
  Bitmap* Selected() const { return selected_; }
  // Selects a bitmap (not owned) and returns the one it replaces. A memory context starts with a
  // 1 x 1 black-and-white stock bitmap, which it owns.
  Bitmap* Select(Bitmap* bitmap);

 private:
  friend std::unique_ptr<DrawingContext> CreateScreenContext();
  friend std::unique_ptr<DrawingContext> CreateCompatibleContext(const DrawingContext*);
  DrawingContext() = default;

  bool isScreen_ = false;
  std::unique_ptr<Bitmap> stock_;
  Bitmap* selected_ = nullptr;
};

std::unique_ptr<DrawingContext> CreateScreenContext();
// A memory context; `reference` may be null, which means compatible with the screen.
std::unique_ptr<DrawingContext> CreateCompatibleContext(const DrawingContext* reference);
// A bitmap in the screen's format (32 bits per pixel); null when the size is refused.
std::unique_ptr<Bitmap> CreateCompatibleBitmap(const DrawingContext& context, int32_t width, int32_t height);

// Raster operations (the two-operand ones of the classic ternary codes).
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Copies a width x height rectangle from `source` at (sourceX, sourceY) to `destination` at (x, y),
// coordinates counted from the top-left corner, clipped to both bitmaps. Formats are converted;
// into an indexed bitmap each pixel takes the nearest colour of its table. False when a context
// holds no pixels or the operation needs a pattern, which this layer does not have.
bool BitBlt(DrawingContext* destination, int32_t x, int32_t y, int32_t width, int32_t height,
            const DrawingContext* source, int32_t sourceX, int32_t sourceY, uint32_t rasterOperation);

}  // namespace imaging
