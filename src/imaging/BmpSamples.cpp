/*
 * Turns a BMP held in memory into rows of samples with its alpha kept. The constructor checks the
 * headers, looks for any alpha that is set and picks the sample format. ReadRows then either
 * decodes the whole picture (for the encodings IsEncodedAsAWhole picks) or unpacks each stored row
 * into one buffer that is reused.
 */
#include "BmpSamples.h"

#include <vector>

#include "BmpLayout.h"
#include "BmpPixels.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

bool AnyAlphaIn(const ByteSource& source, const BmpLayout& layout) {
  const RowUnpacker unpacker(layout);
  bool any = false;
  // Every stored row is still visited, but once one pixel has alpha the || skips any further
  // unpacker calls.
  ForEachStoredRow(source, layout, [&](const uint8_t* stored, int32_t) { any = any || unpacker.AnyAlpha(stored); });
  return any;
}

size_t BytesPerPixel(BmpSampleFormat format) {
  switch (format) {
    case BmpSampleFormat::Bgr8: return 3;
    case BmpSampleFormat::Bgra8: return 4;
    case BmpSampleFormat::Bgra16: return 8;
  }
  // Reached only for a value outside the enum.
  return 3;
}

}  // namespace

struct BmpSampleReader::State {
  MemorySource source;
  BmpLayout layout;
  BmpSampleFormat format = BmpSampleFormat::Bgr8;
  bool opaque = true;  // alpha, if any, is left out
};

BmpSampleReader::BmpSampleReader(std::span<const uint8_t> file, const BmpReadLimits& limits)
    : state_(new State{MemorySource(file), {}, BmpSampleFormat::Bgr8, true}) {
  State& s = *state_;
  s.layout = CheckedLayout(s.source, limits);
  const BmpInfo& info = s.layout.info;
  // An embedded JPEG or PNG is refused here with 481, since its pixels are not BMP rows.
  if (info.encoding == BmpEncoding::Jpeg || info.encoding == BmpEncoding::Png) Raise(ErrInvalidPicture);  // the codec's
  // When the header declares no alpha, the rows are not scanned at all.
  s.opaque = !info.alpha || !AnyAlphaIn(s.source, s.layout);
  // 64-bit pixels stay Bgra16 even when opaque; ToBgra is then told to leave their alpha out.
  if (info.bitsPerPixel == 64) {
    s.format = BmpSampleFormat::Bgra16;
  } else if (!s.opaque) {
    s.format = BmpSampleFormat::Bgra8;
  }
}

BmpSampleReader::~BmpSampleReader() = default;

const BmpInfo& BmpSampleReader::Info() const { return state_->layout.info; }
BmpSampleFormat BmpSampleReader::Format() const { return state_->format; }

void BmpSampleReader::ReadRows(const std::function<void(int32_t y, const void* samples)>& put) const {
  const State& s = *state_;
  const BmpInfo& info = s.layout.info;
  if (IsEncodedAsAWhole(info)) {
    const auto picture = DecodeWholePicture(s.source, s.layout);
    for (int32_t y = 0; y < picture->Height(); ++y) put(y, picture->TopDownRow(y));
    return;
  }
  const RowUnpacker unpacker(s.layout);
  std::vector<uint8_t> row(BytesPerPixel(s.format) * size_t(info.width));
  ForEachStoredRow(s.source, s.layout, [&](const uint8_t* stored, int32_t y) {
    if (s.format == BmpSampleFormat::Bgr8) {
      unpacker.ToBgr(stored, row.data());
    } else {
      unpacker.ToBgra(stored, row.data(), s.opaque);
    }
    // `row` is overwritten for the next row, so `put` must copy whatever it keeps before
    // returning.
    put(y, row.data());
  });
}

}  // namespace imaging
