#pragma once
// cDIBSection: one 24-bit colour image whose pixel bytes are directly addressable and which is
// selected into its own memory drawing context, so blits move pictures into and out of it.
// Pixels: blue, green, red; rows bottom-up, each padded to a multiple of 4 bytes.

#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "BmpFileWriter.h"
#include "DesktopSeams.h"
#include "DrawingContext.h"

namespace imaging {

class cDIBSection {
 public:
  cDIBSection() = default;
  ~cDIBSection() { ClearUp(); }
  cDIBSection(const cDIBSection&) = delete;
  cDIBSection& operator=(const cDIBSection&) = delete;
  cDIBSection(cDIBSection&& other) noexcept { *this = std::move(other); }
  cDIBSection& operator=(cDIBSection&& other) noexcept;

  // Only the bitmap form is supported: with bAsDIB (the default) the message says so and the
  // result is False.
  bool CopyToClipboard(MessageSeam& messages, ClipboardSeam& clipboard, bool bAsDIB = true);
  // Fills BitmapHeader for a 24-bit lWidth x lheight image (even when creation then fails) and
  // creates the bitmap into hDib; True when there is one. Overflow when the sizes do not fit.
  bool CreateDIB(DrawingContext* lHDC, int32_t lWidth, int32_t lheight, std::unique_ptr<Bitmap>& hDib);
  // A copy of the picture (any depth); a null picture leaves the object empty.
  void CreateFromPicture(Bitmap* picThis);
  // False, with the object empty, when the image cannot be made.
  bool Create(int32_t lWidth, int32_t lheight);
  // Takes a 24-bit bitmap as this image, without copying its pixels. False (object empty) for none.
  bool Adopt(std::unique_ptr<Bitmap> picture);

  int32_t BytesPerScanLine() const;
  int32_t Width() const { return BitmapHeader_.width; }
  int32_t Height() const { return BitmapHeader_.height; }

  void LoadPictureBlt(DrawingContext* lHDC, int32_t lSrcLeft = 0, int32_t lSrcTop = 0, int32_t lSrcWidth = -1,
                      int32_t lSrcHeight = -1, uint32_t eRop = SRCCOPY);
  void PaintPicture(DrawingContext* lHDC, int32_t lDestLeft = 0, int32_t lDestTop = 0, int32_t lDestWidth = -1,
                    int32_t lDestHeight = -1, int32_t lSrcLeft = 0, int32_t lSrcTop = 0, uint32_t eRop = SRCCOPY);

  DrawingContext* hdc() const { return hdc_.get(); }
  Bitmap* hDib() const { return hDib_.get(); }
  uint8_t* DIBSectionBitsPtr() const { return bits_; }
  const BitmapInfoHeader& BitmapHeader() const { return BitmapHeader_; }

  void RandomiseBits(bool bGray = false);
  void ClearUp();
  // A bilinear copy at the new size (height first); null when it cannot be made. A different size
  // from a source narrower or lower than 2 pixels raises Subscript out of range.
  std::unique_ptr<cDIBSection> Resample(int32_t lNewHeight, int32_t lNewWidth) const;
  // Writes a 24-bit BMP; True when everything was written. Error 17 when the file cannot be created.
  bool SavePicture(const std::string& sFileName) const;
  // The system's message text for an error code, or "".
  static std::string ApiError(int32_t e);

 private:
  void ResampleInto(cDIBSection& destination, int32_t lNewHeight, int32_t lNewWidth) const;

  std::unique_ptr<DrawingContext> hdc_;
  std::unique_ptr<Bitmap> hDib_;
  Bitmap* previousBitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
  BitmapInfoHeader BitmapHeader_;
};

}  // namespace imaging
