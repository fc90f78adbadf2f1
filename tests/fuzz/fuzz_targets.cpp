// libFuzzer entry points: one per decoder, and one (icc) for the colour-profile glue, chosen by
// PW_FUZZ_TARGET when this file is built. Each takes any bytes and must either make a picture or
// refuse with its own error; anything else (a crash, a sanitizer report, a hang, memory past the
// limit) is a finding. The pixel limit is kept small, so claims of huge pictures are refused instead
// of tying up the fuzzer's memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "BmpReader.h"
#include "Codecs.h"
#include "EmbeddedProfile.h"
#include "PictureRows.h"
#include "RuntimeError.h"

namespace {

constexpr int64_t kFuzzPixelLimit = 1 << 22;
const converter::DecodeOptions kOptions{.maxPixels = kFuzzPixelLimit};

#if PW_FUZZ_TARGET == 11
// The bytes as a picture's embedded profile: a few rows of each kind of samples go through it.
void ThroughProfile(std::span<const uint8_t> bytes) {
  converter::ColourSource source;
  source.icc.assign(bytes.begin(), bytes.end());
  const std::pair<converter::SampleLayout, int> kinds[] = {
      {converter::SampleLayout::Rgb, 8},  {converter::SampleLayout::Rgba, 16}, {converter::SampleLayout::Gray, 8},
      {converter::SampleLayout::GrayAlpha, 16}, {converter::SampleLayout::InvertedCmyk, 8}, {converter::SampleLayout::Cmyk, 16}};
  for (const auto& [layout, bits] : kinds) {
    converter::PictureRows rows(7, 3, layout, bits, kOptions, source);
    std::vector<uint8_t> samples(rows.RowBytes());
    for (int32_t y = 0; y < rows.Height(); ++y) {
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37 + y * 101);
      rows.Put(y, samples.data());
    }
    rows.Take();
  }
}
#endif

// The join's probe walks the headers of every picture for its profile, BMP to WebP.
[[maybe_unused]] void FindProfile(converter::Format format, std::span<const uint8_t> bytes) {
  converter::FindEmbeddedProfile(format, bytes);
}

void Decode(std::span<const uint8_t> bytes) {
#if PW_FUZZ_TARGET == 0
  FindProfile(converter::Format::Bmp, bytes);
  imaging::BmpReadLimits limits;
  limits.maxPixels = kFuzzPixelLimit;
  // Both ways a BMP is read: in place by the join, and by the converter (alpha, colour spaces,
  // 64-bit samples, an embedded JPEG or PNG). The reader's refusal must not cost the converter its turn.
  try {
    imaging::DecodeBmp(bytes, limits);
  } catch (const imaging::RuntimeError&) {
  }
  converter::DecodeBmp(bytes, kOptions);
#elif PW_FUZZ_TARGET == 1
  FindProfile(converter::Format::Jpeg, bytes);
  converter::DecodeJpeg(bytes, kOptions);
#elif PW_FUZZ_TARGET == 2
  FindProfile(converter::Format::Png, bytes);
  converter::DecodePng(bytes, kOptions);
#elif PW_FUZZ_TARGET == 3
  converter::DecodeGif(bytes, kOptions);
  converter::ProbeGif(bytes);
#elif PW_FUZZ_TARGET == 4
  FindProfile(converter::Format::Tiff, bytes);
  converter::DecodeTiff(bytes, kOptions);
#elif PW_FUZZ_TARGET == 5
  FindProfile(converter::Format::Webp, bytes);
  converter::DecodeWebp(bytes, kOptions);
#elif PW_FUZZ_TARGET == 6
  if (bytes.size() < 2) return;
  converter::DecodePnm(bytes, kOptions);
#elif PW_FUZZ_TARGET == 7
  converter::DecodeTga(bytes, kOptions);
#elif PW_FUZZ_TARGET == 8
  converter::DecodeIco(bytes, kOptions);
#elif PW_FUZZ_TARGET == 9
  converter::ProbeHeif(bytes, kFuzzPixelLimit);
  converter::DecodeHeif(bytes, kOptions);
#elif PW_FUZZ_TARGET == 10
  converter::ProbeJxl(bytes, kFuzzPixelLimit);
  converter::DecodeJxl(bytes, kOptions);
#elif PW_FUZZ_TARGET == 11
  ThroughProfile(bytes);
#else
#error "PW_FUZZ_TARGET names no decoder"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Decode({data, size});
  } catch (const converter::DecodeError&) {
  } catch (const imaging::RuntimeError&) {
  }
  return 0;
}
