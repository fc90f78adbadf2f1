#pragma once
// Where a decoder puts a picture's rows. Each row is turned into the picture's final colours in one
// place, the same for every format:
//   1. the samples become sRGB through the picture's colour source (LittleCMS 2, relative
//      colorimetric); a source that says nothing, or one equal to sRGB, leaves them as they are;
//   2. 16-bit samples become 8-bit as value / 257, rounded (through the profile when there is one);
//   3. grey becomes three equal samples; CMYK becomes RGB through its profile, or by the usual
//      rule for files without one (R = (255 - C) (255 - K) / 255 on the ink amounts);
//   4. alpha is composed onto the background in the stored values: out = fg a + bg (1 - a), rounded;
//   5. the result is written as the bitmap's blue-green-red row.
// A damaged or unsuitable profile is ignored (the numbers are taken as sRGB) and said in Warning();
// a profile that is the options' kept one leaves the numbers as they are.
// The picture's size is checked against the options' pixel limit before anything is allocated.

#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "ColourSource.h"
#include "DecodeOptions.h"

namespace converter {

class ColourTransform;
using imaging::Colour;

enum class SampleLayout {
  Gray,
  GrayAlpha,
  Rgb,
  Rgba,
  Bgr,
  Bgra,
  Cmyk,          // ink amounts: 0 is no ink
  InvertedCmyk,  // as Adobe's JPEGs store them: 255 (or 65535) is no ink
};

// Samples in one pixel of that layout.
int SamplesPerPixel(SampleLayout layout);

// The colour stage (steps 1 to 5) for one row at a time, without a picture: PictureRows puts its
// rows through it, and a decoder that writes its rows elsewhere (the converter's BMP, band by band)
// uses it alone.
class RowColours {
 public:
  // Throws DecodeError for samples other than 8 or 16 bits.
  RowColours(SampleLayout layout, int bitsPerSample, const DecodeOptions& options, const ColourSource& source);
  ~RowColours();
  RowColours(RowColours&&) noexcept;
  RowColours& operator=(RowColours&&) noexcept;

  // Bytes in a row of `width` pixels of samples (no padding).
  size_t RowBytes(int32_t width) const;
  // `pixels` pixels of samples to blue-green-red bytes. For 8-bit Bgr rows `bgr` may be `samples`.
  void ToBgr(const void* samples, uint8_t* bgr, size_t pixels) const;
  bool Converts() const;
  const std::string& Warning() const;

 private:
  SampleLayout layout_;
  int bitsPerSample_;
  Colour background_;
  std::unique_ptr<ColourTransform> transform_;
  std::string warning_;
};

class PictureRows {
 public:
  // Throws DecodeError when the size may not be made (CheckClaimedSize). `bitsPerSample` is 8 or 16;
  // 16-bit samples are in the machine's byte order.
  PictureRows(int64_t width, int64_t height, SampleLayout layout, int bitsPerSample, const DecodeOptions& options,
              const ColourSource& source = {});
  ~PictureRows();
  PictureRows(const PictureRows&) = delete;
  PictureRows& operator=(const PictureRows&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // Bytes in one row of samples as Put takes them (no padding).
  size_t RowBytes() const;
  // Picture row y, counted from the top: Width() pixels of the layout's samples.
  void Put(int32_t y, const void* samples);
  // The same row for rows counted from the bottom (bitmaps, TIFFs stored bottom-up).
  void PutFromBottom(int32_t y, const void* samples) { Put(Height() - 1 - y, samples); }

  // For decoders that write blue-green-red rows straight into the picture (layout Bgr, 8 bits,
  // no Put): the picture to write to. Take() then turns it into the final colours in place.
  imaging::Bitmap& Direct();

  // Whether the numbers go through a colour transform (a profile unlike sRGB was found and read).
  bool Converts() const;
  // Why the file's colour source was ignored; empty when it was used or there was none.
  const std::string& Warning() const;

  // The finished 24-bit picture; rows never put are black.
  std::unique_ptr<imaging::Bitmap> Take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace converter
