// Encodes the pictures of the given BMP files stacked into one PNG through the band encoder, in
// bands of 64 rows, as the join hands them on, and prints the seconds the encoding took. The
// pictures are read before the clock starts; they must share one width and depth (24 bits).
//
//   png_band_bench OUTPUT.png INPUT.bmp...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BandEncoder.h"
#include "BmpReader.h"

namespace {

constexpr int32_t kBandRows = 64;

// Row y of the stack, counted from its top.
const uint8_t* StackedRow(const std::vector<std::unique_ptr<imaging::Bitmap>>& pictures, int32_t y) {
  for (const auto& picture : pictures) {
    if (y < picture->Height()) return picture->TopDownRow(y);
    y -= picture->Height();
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: png_band_bench OUTPUT.png INPUT.bmp...\n");
    return 2;
  }
  std::vector<std::unique_ptr<imaging::Bitmap>> pictures;
  converter::EncodeSettings settings;
  for (int i = 2; i < argc; ++i) {
    auto picture = imaging::LoadBmpFile(argv[i]);
    if (!picture || picture->BitsPerPixel() != 24 || (settings.width != 0 && picture->Width() != settings.width)) {
      std::fprintf(stderr, "not a 24-bit BMP of the first one's width: %s\n", argv[i]);
      return 1;
    }
    settings.width = picture->Width();
    settings.height += picture->Height();
    pictures.push_back(std::move(picture));
  }
  const size_t rowBytes = 3 * static_cast<size_t>(settings.width);
  std::vector<uint8_t> band(rowBytes * kBandRows);
  const auto start = std::chrono::steady_clock::now();
  const auto encoder = converter::OpenEncoder(argv[1], settings);
  if (!encoder) {
    std::perror(argv[1]);
    return 1;
  }
  for (int32_t top = 0; top < settings.height; top += kBandRows) {
    const int32_t count = std::min(kBandRows, settings.height - top);
    for (int32_t i = 0; i < count; ++i) {  // composed, as the join composes a band
      const uint8_t* row = StackedRow(pictures, top + i);
      std::copy(row, row + rowBytes, band.begin() + static_cast<ptrdiff_t>(rowBytes * static_cast<size_t>(i)));
    }
    encoder->WriteRows(band.data(), static_cast<ptrdiff_t>(rowBytes), count);
  }
  if (!encoder->Finish()) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
