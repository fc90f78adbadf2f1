/*
 * Turns decoded rows of 8- or 16-bit samples, in any SampleLayout, into the 24-bit blue-green-red
 * rows of an imaging::Bitmap. RowColours makes its choice once per picture. It uses a
 * ColourTransform for a profiled picture, or else plain arithmetic (CMYK ink products, 16-to-8
 * rounding, channel swaps). It then composes any alpha onto the background colour from
 * DecodeOptions. PictureRows owns the picture and one RowColours. A decoder either Puts each row,
 * which is converted on the way in, or writes 8-bit BGR rows through Direct, and Take converts
 * those in place before moving the picture out.
 */
#include "PictureRows.h"

#include <cstring>
#include <optional>
#include <vector>

#include "Codecs.h"
#include "ColourTransform.h"

namespace converter {

int SamplesPerPixel(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Gray: return 1;
    case SampleLayout::GrayAlpha: return 2;
    case SampleLayout::Rgb:
    case SampleLayout::Bgr: return 3;
    case SampleLayout::Rgba:
    case SampleLayout::Bgra:
    case SampleLayout::Cmyk:
    case SampleLayout::InvertedCmyk: return 4;
  }
  // Reached only for a value outside the listed layouts, which is then sized as three samples.
  return 3;
}

namespace {

bool HasAlpha(SampleLayout layout) {
  return layout == SampleLayout::GrayAlpha || layout == SampleLayout::Rgba || layout == SampleLayout::Bgra;
}

TransformInput InputOf(SampleLayout layout, int bitsPerSample) {
  TransformInput input;
  input.bitsPerSample = bitsPerSample;
  input.extraSamples = HasAlpha(layout) ? 1 : 0;
  switch (layout) {
    case SampleLayout::Gray:
    case SampleLayout::GrayAlpha: input.model = ColourModel::Gray; break;
    case SampleLayout::Cmyk:
    case SampleLayout::InvertedCmyk:
      input.model = ColourModel::Cmyk;
      input.inverted = layout == SampleLayout::InvertedCmyk;
      break;
    case SampleLayout::Bgr:
    // Bgr and Bgra set blueFirst and then fall through to take the Rgb model.
    case SampleLayout::Bgra: input.blueFirst = true; [[fallthrough]];
    default: input.model = ColourModel::Rgb; break;
  }
  return input;
}

// Sample i of a row as an 8-bit or 16-bit number.
template <typename Sample>
unsigned At(const void* row, size_t i) {
  return static_cast<const Sample*>(row)[i];
}

// A 16-bit sample as 8 bits: value / 257, rounded (65535 / 257 = 255 exactly).
inline uint8_t To8(unsigned value16) { return static_cast<uint8_t>((value16 * 2 + 257) / 514); }

// C, M, Y, K as ink amounts 0..max to red, green, blue: (max - C)(max - K) / max, scaled to 8 bits.
template <typename Sample>
void CmykToBgr(const void* row, uint8_t* bgr, size_t pixels, bool inverted) {
  // With 16-bit samples, clear[c] * clear[3] * 255 reaches about 1.1e12, hence 64-bit arithmetic.
  const uint64_t max = sizeof(Sample) == 1 ? 255 : 65535;
  const uint64_t divisor = max * max;
  for (size_t x = 0; x < pixels; ++x) {
    uint64_t clear[4];  // how much of each ink is missing: max - amount
    for (int c = 0; c < 4; ++c) {
      const uint64_t stored = At<Sample>(row, 4 * x + c);
      // An inverted file already stores the missing ink, so its value is used as it is.
      clear[c] = inverted ? stored : max - stored;
    }
    for (int c = 0; c < 3; ++c) {
      // c = 0 is cyan, which limits red, so it goes to byte 2 of the BGR triple. For example,
      // 8-bit C = 128 and K = 0 give clear values 127 and 255, and (127·255·255 + 32512) / 65025 =
      // 127 red.
      bgr[3 * x + (2 - c)] = static_cast<uint8_t>((clear[c] * clear[3] * 255 + divisor / 2) / divisor);
    }
  }
}

// Colour samples with no profile to blue-green-red bytes.
template <typename Sample>
void PlainToBgr(const void* row, uint8_t* bgr, size_t pixels, SampleLayout layout) {
  // 16-bit values are rounded through To8; for example, 128 gives 0 and 129 gives 1, because 257
  // sits halfway between them.
  const auto eight = [](unsigned v) { return sizeof(Sample) == 1 ? static_cast<uint8_t>(v) : To8(v); };
  const int n = SamplesPerPixel(layout);
  for (size_t x = 0; x < pixels; ++x) {
    const size_t at = n * x;
    uint8_t* out = bgr + 3 * x;
    switch (layout) {
      case SampleLayout::Gray:
      case SampleLayout::GrayAlpha: out[0] = out[1] = out[2] = eight(At<Sample>(row, at)); break;
      case SampleLayout::Rgb:
      case SampleLayout::Rgba:
        out[0] = eight(At<Sample>(row, at + 2)), out[1] = eight(At<Sample>(row, at + 1)), out[2] = eight(At<Sample>(row, at));
        break;
      case SampleLayout::Bgr:
      case SampleLayout::Bgra:
        out[0] = eight(At<Sample>(row, at)), out[1] = eight(At<Sample>(row, at + 1)), out[2] = eight(At<Sample>(row, at + 2));
        break;
      // CMYK layouts never arrive here, because ToBgr sends them to CmykToBgr.
      default: break;
    }
  }
}

// out = fg a + bg (1 - a), rounded, in the stored values. With 16-bit samples and no profile, the
// colour keeps its 16 bits until the one rounding at the end.
template <typename Sample>
void ComposeOntoBackground(const void* row, uint8_t* bgr, size_t pixels, SampleLayout layout, bool colourIs8Bit,
                           Colour under) {
  // The background is reordered to match the blue-green-red bytes in out.
  const uint8_t bg[3] = {under.blue, under.green, under.red};
  const int n = SamplesPerPixel(layout);
  // Alpha is always the last sample of a pixel in the alpha layouts.
  const int alphaAt = n - 1;
  for (size_t x = 0; x < pixels; ++x) {
    const uint64_t a = At<Sample>(row, n * x + alphaAt);
    uint8_t* out = bgr + 3 * x;
    if constexpr (sizeof(Sample) == 1) {
      // Fully opaque pixels keep their colour untouched.
      if (a == 255) continue;
      // For example, out = 200, a = 128 and a black background give (25600 + 127) / 255 = 100.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((out[c] * a + bg[c] * (255 - a) + 127) / 255);
    } else {
      if (a == 65535) continue;
      // After a ColourTransform, only the 8-bit result in out exists, so the 16-bit alpha weighs
      // those 8-bit values instead.
      if (colourIs8Bit) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((out[c] * a + bg[c] * (65535 - a) + 32767) / 65535);
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        uint64_t fg16 = 0;  // the 16-bit colour sample, from the row itself
        switch (layout) {
          case SampleLayout::GrayAlpha: fg16 = At<Sample>(row, n * x); break;
          // out[c] with c = 0 is blue, which sits at index 2 of an RGBA pixel.
          case SampleLayout::Rgba: fg16 = At<Sample>(row, n * x + (2 - c)); break;
          default: fg16 = At<Sample>(row, n * x + c); break;  // Bgra
        }
        const uint64_t divisor = uint64_t{65535} * 257;
        // The 8-bit background is scaled by 257 to the 16-bit range, and a single division by
        // 65535·257 rounds both the alpha weighting and the step to 8 bits.
        out[c] = static_cast<uint8_t>((fg16 * a + bg[c] * 257 * (65535 - a) + divisor / 2) / divisor);
      }
    }
  }
}

}  // namespace

RowColours::RowColours(SampleLayout layout, int bitsPerSample, const DecodeOptions& options,
                       const ColourSource& source)
    : layout_(layout), bitsPerSample_(bitsPerSample), background_(options.background) {
  if (bitsPerSample != 8 && bitsPerSample != 16) throw DecodeError("samples of " + std::to_string(bitsPerSample) + " bits");
  // A wide-gamut join keeps the numbers of pictures in its profile; the result embeds it.
  const bool kept = !options.keptProfile.empty() && source.icc == options.keptProfile;
  // To may return null, and then rows go through the plain paths below; any message it leaves
  // stays in warning_ for Warning.
  if (!source.SaysNothing() && !kept) transform_ = ColourTransform::To(source, InputOf(layout, bitsPerSample), warning_);
}

RowColours::~RowColours() = default;
RowColours::RowColours(RowColours&&) noexcept = default;
RowColours& RowColours::operator=(RowColours&&) noexcept = default;

size_t RowColours::RowBytes(int32_t width) const {
  // For example, 100 pixels of 16-bit RGBA take 100 × 4 × 2 = 800 bytes.
  return static_cast<size_t>(width) * SamplesPerPixel(layout_) * (bitsPerSample_ / 8);
}
bool RowColours::Converts() const { return transform_ != nullptr; }
const std::string& RowColours::Warning() const { return warning_; }

void RowColours::ToBgr(const void* samples, uint8_t* bgr, size_t pixels) const {
  const bool wide = bitsPerSample_ == 16;
  const bool cmyk = layout_ == SampleLayout::Cmyk || layout_ == SampleLayout::InvertedCmyk;
  if (transform_) {
    transform_->ToBgr(samples, bgr, pixels);  // each pixel read before written
  } else if (cmyk) {
    wide ? CmykToBgr<uint16_t>(samples, bgr, pixels, layout_ == SampleLayout::InvertedCmyk)
         : CmykToBgr<uint8_t>(samples, bgr, pixels, layout_ == SampleLayout::InvertedCmyk);
  } else if (!wide && layout_ == SampleLayout::Bgr) {
    // Take calls this with the same buffer for input and output, and then there is nothing to
    // copy.
    if (samples != bgr) std::memcpy(bgr, samples, pixels * 3);
  } else {
    wide ? PlainToBgr<uint16_t>(samples, bgr, pixels, layout_) : PlainToBgr<uint8_t>(samples, bgr, pixels, layout_);
  }
  // Alpha is read from the original samples after the colour is written, so composing always runs
  // last.
  if (HasAlpha(layout_)) {
    wide ? ComposeOntoBackground<uint16_t>(samples, bgr, pixels, layout_, transform_ != nullptr, background_)
         : ComposeOntoBackground<uint8_t>(samples, bgr, pixels, layout_, true, background_);
  }
}

struct PictureRows::State {
  std::unique_ptr<imaging::Bitmap> picture;
  SampleLayout layout = SampleLayout::Rgb;
  int bitsPerSample = 8;
  std::optional<RowColours> colours;
  // Set by Direct so that Take knows the rows still need converting.
  bool direct = false;  // rows written straight into the picture, still in the file's colours
};

PictureRows::PictureRows(int64_t width, int64_t height, SampleLayout layout, int bitsPerSample,
                         const DecodeOptions& options, const ColourSource& source)
    : state_(std::make_unique<State>()) {
  // The sample size is checked before the picture is allocated.
  if (bitsPerSample != 8 && bitsPerSample != 16) throw DecodeError("samples of " + std::to_string(bitsPerSample) + " bits");
  state_->picture = NewPicture(width, height, options.maxPixels);
  state_->layout = layout;
  state_->bitsPerSample = bitsPerSample;
  state_->colours.emplace(layout, bitsPerSample, options, source);
}

PictureRows::~PictureRows() = default;

int32_t PictureRows::Width() const { return state_->picture->Width(); }
int32_t PictureRows::Height() const { return state_->picture->Height(); }
size_t PictureRows::RowBytes() const { return state_->colours->RowBytes(Width()); }
bool PictureRows::Converts() const { return state_->colours->Converts(); }
const std::string& PictureRows::Warning() const { return state_->colours->Warning(); }

void PictureRows::Put(int32_t y, const void* samples) {
  // Rows outside the picture are ignored rather than written.
  if (y < 0 || y >= Height()) return;
  state_->colours->ToBgr(samples, state_->picture->TopDownRow(y), static_cast<size_t>(Width()));
}

imaging::Bitmap& PictureRows::Direct() {
  // Direct rows are written by the caller as the picture's own bytes, so only 8-bit BGR, which
  // already matches the bitmap, is allowed.
  if (state_->layout != SampleLayout::Bgr || state_->bitsPerSample != 8) throw DecodeError("rows of another layout");
  state_->direct = true;
  return *state_->picture;
}

std::unique_ptr<imaging::Bitmap> PictureRows::Take() {
  State& s = *state_;
  // Direct rows are in the file's colours, so a transform, if any, runs in place on each row here.
  // After the picture has been moved out, s.picture is null and this step is skipped.
  if (s.direct && s.colours->Converts() && s.picture) {
    for (int32_t y = 0; y < s.picture->Height(); ++y) {
      uint8_t* row = s.picture->MemoryRow(y);
      s.colours->ToBgr(row, row, static_cast<size_t>(s.picture->Width()));
    }
  }
  s.direct = false;
  return std::move(s.picture);
}

}  // namespace converter
