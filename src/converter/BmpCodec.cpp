// BMPs in the converter. Those whose stored colours are what viewers show go through the BMP reader
// as they are; the others have their samples go through PictureRows like any format's (alpha onto
// the background, an embedded profile or calibrated endpoints to sRGB, 64-bit linear light to sRGB),
// and a JPEG or PNG inside a BMP goes to its own codec.

#include "BmpSamples.h"
#include "Codecs.h"
#include "PictureRows.h"

namespace converter {

namespace {

// sRGB's white point, which the BMP headers never state.
constexpr double kD65X = 0.3127, kD65Y = 0.3290;

ColourSource ColourSourceOf(std::span<const uint8_t> file, const imaging::BmpInfo& info) {
  ColourSource source;
  if (info.bitsPerPixel == 64) {  // linear light with sRGB's primaries
    source.gamma = 1.0;
    return source;
  }
  if (info.profileSize > 0) {  // the reader checked that it lies inside the file
    const auto begin = file.begin() + static_cast<ptrdiff_t>(info.profileOffset);
    source.icc.assign(begin, begin + info.profileSize);
    return source;
  }
  if (info.calibration) {
    const imaging::BmpCalibration& c = *info.calibration;
    source.primaries = Chromaticities{kD65X, kD65Y, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY};
    if (c.gamma > 0) source.gamma = 1.0 / c.gamma;
  }
  return source;
}

SampleLayout LayoutOf(imaging::BmpSampleFormat format) {
  return format == imaging::BmpSampleFormat::Bgr8 ? SampleLayout::Bgr : SampleLayout::Bgra;
}

std::unique_ptr<imaging::Bitmap> DecodeEmbedded(std::span<const uint8_t> file, const imaging::BmpInfo& info,
                                                const DecodeOptions& options) {
  const auto embedded = file.subspan(static_cast<size_t>(info.pixelOffset), static_cast<size_t>(info.embeddedSize));
  return info.encoding == imaging::BmpEncoding::Jpeg ? DecodeJpeg(embedded, options) : DecodePng(embedded, options);
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeBmp(std::span<const uint8_t> file, const DecodeOptions& options) {
  try {
    const imaging::BmpInfo info = imaging::ReadBmpInfo(file);
    if (info.encoding == imaging::BmpEncoding::Jpeg || info.encoding == imaging::BmpEncoding::Png) {
      return DecodeEmbedded(file, info, options);
    }
    if (imaging::ShowsAsStored(info)) return imaging::DecodeBmp(file, BmpLimits(options.maxPixels));
    const imaging::BmpSampleReader reader(file, BmpLimits(options.maxPixels));
    const int bits = reader.Format() == imaging::BmpSampleFormat::Bgra16 ? 16 : 8;
    PictureRows rows(info.width, info.height, LayoutOf(reader.Format()), bits, options, ColourSourceOf(file, info));
    reader.ReadRows([&rows](int32_t y, const void* samples) { rows.Put(y, samples); });
    return rows.Take();
  } catch (const imaging::RuntimeError& error) {
    throw BmpProblem(error);
  }
}

}  // namespace converter
