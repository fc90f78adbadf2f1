// Upright JPEGs band by band, through the same colour stage as DecodeJpeg (JpegCodec.cpp) and with
// the same choice of samples for each kind of picture.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "Codecs.h"
#include "JpegMarkers.h"
#include "JpegReader.h"
#include "PictureBands.h"
#include "PictureRows.h"

namespace converter {

namespace {

// What the decoder hands out for a kind of picture, and whether the colour stage follows.
struct SamplePlan {
  SampleLayout layout = SampleLayout::Bgr;
  J_COLOR_SPACE decoded = JCS_EXT_BGR;
  bool coloured = false;  // the samples go through RowColours; else they are the BMP's bytes
};

SamplePlan PlanFor(const JpegHeader& header, const JpegMarkers& markers, const ColourSource& source) {
  if (header.Inks()) return {markers.adobe ? SampleLayout::InvertedCmyk : SampleLayout::Cmyk, JCS_CMYK, true};
  if (source.SaysNothing()) return {};
  if (header.Grey()) return {SampleLayout::Gray, JCS_GRAYSCALE, true};
  return {SampleLayout::Bgr, JCS_EXT_BGR, true};  // decoded into the BMP's rows, converted in place
}

}  // namespace

bool DecodeJpegInBands(std::span<const uint8_t> file, const DecodeOptions& options, PictureBands& bands,
                       size_t bandBytes) {
  const JpegMarkers markers = ReadJpegMarkers(file);
  if (markers.orientation != 1) return false;
  const JpegHeader header = ReadJpegHeader(file);
  CheckClaimedSize(header.width, header.height, options.maxPixels);
  ColourSource source;
  source.icc = markers.icc;
  const SamplePlan plan = PlanFor(header, markers, source);
  const RowColours colours(plan.layout, 8, options, source);

  const int32_t width = header.width, height = header.height;
  const size_t stride = static_cast<size_t>(*imaging::Bitmap::RowBytes(width, 24));
  const bool apart = plan.layout != SampleLayout::Bgr;  // samples of their own, not the BMP's rows
  const size_t sampleBytes = colours.RowBytes(width);
  const int32_t bandRows = static_cast<int32_t>(std::clamp<size_t>(bandBytes / stride, 1, size_t(height)));
  std::vector<uint8_t> band(stride * size_t(bandRows));  // the padding stays zero
  std::vector<uint8_t> samples(apart ? sampleBytes * size_t(bandRows) : 0);
  std::vector<uint8_t*> bmpRows(static_cast<size_t>(bandRows)), sampleRows(static_cast<size_t>(bandRows));

  JpegScanlines jpeg(file, plan.decoded);
  bands.Start(width, height);
  for (int32_t top = 0; top < height; top += bandRows) {
    const int32_t count = std::min(bandRows, height - top);
    for (int32_t i = 0; i < count; ++i) {
      bmpRows[size_t(i)] = band.data() + stride * size_t(count - 1 - i);  // the BMP is bottom-up
      sampleRows[size_t(i)] = apart ? samples.data() + sampleBytes * size_t(i) : bmpRows[size_t(i)];
    }
    jpeg.Read(sampleRows.data(), count, sampleBytes);
    if (plan.coloured) {
      for (int32_t i = 0; i < count; ++i) colours.ToBgr(sampleRows[size_t(i)], bmpRows[size_t(i)], size_t(width));
    }
    bands.Put(top, count, band.data());
  }
  jpeg.Finish();
  return true;
}

}  // namespace converter
