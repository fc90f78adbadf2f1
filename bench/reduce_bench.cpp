// Reduces a photo-like 1920 x 1080 picture to an optimal 8-bit palette (ReductionAuto: 236
// colours, no dithering) and writes it, beside ImageMagick doing the same to the same file
// (`convert in.bmp +dither -colors 236 BMP3:out.bmp`). Both read the 24-bit BMP and write the 8-bit
// one. Prints the best of N wall times and the ratio ImageMagick / ours. The goal: faster.
//
//   reduce_bench [repetitions] [folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BmpReader.h"
#include "DibSectionSave.h"
#include "PhotoLike.h"

using namespace imaging;
using Clock = std::chrono::steady_clock;

namespace {
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  const std::string input = (folder / "pictoweave-reduce-in.bmp").string();
  const std::string ours = (folder / "pictoweave-reduce-ours.bmp").string();
  const std::string theirs = (folder / "pictoweave-reduce-im.bmp").string();
  {
    cDIBSection picture;
    if (!picture.Create(1920, 1080)) return 1;
    PaintPhotoLike(picture);
    picture.SavePicture(input);
  }

  double best = 1e9;
  int32_t colours = 0;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = Clock::now();
    auto loaded = LoadBmpFile(input);
    cDIBSection dib;
    dib.CreateFromPicture(loaded.get());
    std::shared_ptr<cPalette> palette;
    cDIBSectionSave().Save(ours, dib, palette, Output256Colour, ReductionAuto);
    best = std::min(best, Since(start));
    colours = palette->Count();
  }
  std::printf("ReductionAuto at 8 bits, 1920 x 1080 photo-like, best of %d\n", repetitions);
  std::printf("%-12s %10.1f ms  (%d colours)\n", "Pictoweave", 1000 * best, colours);

  if (std::system("command -v convert > /dev/null 2>&1") != 0) {
    std::printf("%-12s not installed (Debian package imagemagick)\n", "ImageMagick");
    return 0;
  }
  const std::string command = "convert '" + input + "' +dither -colors 236 'BMP3:" + theirs + "'";
  double bestIm = 1e9;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    bestIm = std::min(bestIm, Since(start));
  }
  std::printf("%-12s %10.1f ms\n", "ImageMagick", 1000 * bestIm);
  std::printf("ImageMagick / Pictoweave: %.2f\n", bestIm / best);
  for (const auto& path : {input, ours, theirs}) std::filesystem::remove(path);
  return 0;
}
