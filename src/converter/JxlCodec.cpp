// JPEG XL through libjxl, loaded when the first such picture comes: the first frame, turned upright
// by the file's orientation (libjxl's default), in the colours of the decoded pixels' own profile;
// pictures stored in the XYB space are asked for in sRGB.

#include <bit>
#include <vector>

#include "Codecs.h"
#include "JxlLibrary.h"
#include "PictureRows.h"

namespace converter {

namespace {

// A decoder over the whole file, with libjxl's thread runner.
class JxlDecoding {
 public:
  JxlDecoding(std::span<const uint8_t> file, int events, int64_t maxPixels)
      : maxPixels_(maxPixels), jxl_(Jxl()), decoder_(jxl_.create(nullptr), jxl_.destroy), runner_(jxl_.runnerCreate(nullptr), jxl_.runnerDestroy) {
    if (!decoder_ || !runner_) throw DecodeError("not enough memory for the JPEG XL decoder");
    if (jxl_.setParallelRunner(decoder_.get(), jxl_.runner, runner_.get()) != JXL_DEC_SUCCESS ||
        jxl_.subscribeEvents(decoder_.get(), events) != JXL_DEC_SUCCESS ||
        jxl_.setUnpremultiplyAlpha(decoder_.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        jxl_.setInput(decoder_.get(), file.data(), file.size()) != JXL_DEC_SUCCESS) {
      throw DecodeError("the JPEG XL decoder cannot start");
    }
    jxl_.closeInput(decoder_.get());
  }

  // The next event asked for; failures and data that ends early throw.
  JxlDecoderStatus Next() {
    const JxlDecoderStatus status = jxl_.processInput(decoder_.get());
    if (status == JXL_DEC_ERROR) throw DecodeError("a damaged JPEG XL");
    if (status == JXL_DEC_NEED_MORE_INPUT) throw DecodeError("a damaged JPEG XL: its data ends before its pixels do");
    if (status == JXL_DEC_SUCCESS) throw DecodeError("a JPEG XL without a picture");
    return status;
  }

  // The basic information, after the size as shown has passed the pixel limit.
  JxlBasicInfo Info() {
    JxlBasicInfo info{};
    if (jxl_.basicInfo(decoder_.get(), &info) != JXL_DEC_SUCCESS) throw DecodeError("a damaged JPEG XL");
    CheckClaimedSize(info.xsize, info.ysize, maxPixels_);
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(info.xsize, info.ysize);
    jxl_.runnerSetThreads(runner_.get(), jxl_.runnerSuggestThreads(info.xsize, info.ysize));
    return info;
  }

  const JxlLibrary& Library() const { return jxl_; }
  JxlDecoder* Get() const { return decoder_.get(); }

 private:
  const int64_t maxPixels_;
  const JxlLibrary& jxl_;
  std::unique_ptr<JxlDecoder, decltype(JxlLibrary::destroy)> decoder_;
  std::unique_ptr<void, decltype(JxlLibrary::runnerDestroy)> runner_;
};

JxlColorEncoding Srgb(bool grey) {
  JxlColorEncoding srgb{};
  srgb.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
  srgb.white_point = JXL_WHITE_POINT_D65;
  srgb.primaries = JXL_PRIMARIES_SRGB;
  srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
  srgb.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
  return srgb;
}

bool IsSrgb(const JxlColorEncoding& encoding) {
  const bool rgb = encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.primaries == JXL_PRIMARIES_SRGB;
  return (rgb || encoding.color_space == JXL_COLOR_SPACE_GRAY) && encoding.white_point == JXL_WHITE_POINT_D65 &&
         encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// What the decoded pixels' numbers mean: sRGB, or the ICC profile libjxl gives for them.
ColourSource ColourOfPixels(const JxlDecoding& decoding) {
  const JxlLibrary& jxl = decoding.Library();
  ColourSource source;
  JxlColorEncoding encoding{};
  if (jxl.encodedProfile(decoding.Get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) == JXL_DEC_SUCCESS &&
      IsSrgb(encoding)) {
    source.srgb = true;
    return source;
  }
  size_t size = 0;
  if (jxl.iccProfileSize(decoding.Get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxProfileBytes) {
    return source;
  }
  source.icc.resize(size);
  if (jxl.iccProfile(decoding.Get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, source.icc.data(), size) != JXL_DEC_SUCCESS) {
    source.icc.clear();
  }
  return source;
}

SampleLayout LayoutOf(const JxlBasicInfo& info) {
  const bool grey = info.num_color_channels == 1, alpha = info.alpha_bits > 0;
  return grey ? (alpha ? SampleLayout::GrayAlpha : SampleLayout::Gray) : (alpha ? SampleLayout::Rgba : SampleLayout::Rgb);
}

}  // namespace

// With the profile of pictures stored in their own colours (not XYB, which libjxl turns into sRGB),
// so that a join of pictures that share one can keep it.
PictureHead ProbeJxl(std::span<const uint8_t> file, int64_t maxPixels) {
  JxlDecoding decoding(file, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING, maxPixels);
  decoding.Next();
  const JxlBasicInfo info = decoding.Info();
  PictureHead head{Format::Jxl, 24, info.xsize, info.ysize};
  if (info.uses_original_profile && decoding.Next() == JXL_DEC_COLOR_ENCODING) head.icc = ColourOfPixels(decoding).icc;
  return head;
}

std::unique_ptr<imaging::Bitmap> DecodeJxl(std::span<const uint8_t> file, const DecodeOptions& options) {
  JxlDecoding decoding(file, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, options.maxPixels);
  const JxlLibrary& jxl = decoding.Library();
  JxlBasicInfo info{};
  ColourSource colour;
  std::unique_ptr<PictureRows> rows;
  std::vector<uint8_t> pixels;
  while (true) {
    switch (decoding.Next()) {
      case JXL_DEC_BASIC_INFO:
        info = decoding.Info();
        break;
      case JXL_DEC_COLOR_ENCODING:
        if (!info.uses_original_profile) {  // XYB: libjxl makes whatever colours we ask for
          const JxlColorEncoding srgb = Srgb(info.num_color_channels == 1);
          jxl.setPreferredColourProfile(decoding.Get(), &srgb);
        }
        colour = ColourOfPixels(decoding);
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        const int bits = info.bits_per_sample > 8 ? 16 : 8;
        rows = std::make_unique<PictureRows>(info.xsize, info.ysize, LayoutOf(info), bits, options, colour);
        const JxlPixelFormat format{static_cast<uint32_t>(SamplesPerPixel(LayoutOf(info))),
                                    bits == 16 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        size_t size = 0;
        if (jxl.imageOutBufferSize(decoding.Get(), &format, &size) != JXL_DEC_SUCCESS ||
            size != rows->RowBytes() * size_t(rows->Height())) {
          throw DecodeError("a damaged JPEG XL: its picture is not the size it claims");
        }
        pixels.resize(size);
        if (jxl.setImageOutBuffer(decoding.Get(), &format, pixels.data(), size) != JXL_DEC_SUCCESS) {
          throw DecodeError("the JPEG XL decoder refused the picture's buffer");
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:  // the first frame is the picture
        if (!rows) throw DecodeError("a damaged JPEG XL");
        for (int32_t y = 0; y < rows->Height(); ++y) rows->Put(y, &pixels[size_t(y) * rows->RowBytes()]);
        return rows->Take();
      default: break;
    }
  }
}

}  // namespace converter
