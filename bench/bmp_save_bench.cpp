// Saves a photo-like 16383 x 1080 picture at 1, 4, 8 and 24 bits per pixel and prints each save's
// time as a ratio to the 24-bit save. The goal: every indexed save within 1.5 x of the 24-bit one.
// It also checks, on a sample of pixels, that the indexed files hold exactly the nearest colours
// by the palette rule.
//
//   bmp_save_bench [repetitions] [folder]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BmpReader.h"
#include "DibSectionSave.h"
#include "PhotoLike.h"
#include "PixelRows.h"

using namespace imaging;

namespace {

constexpr int kWidth = 16383;
constexpr int kHeight = 1080;

// Only the Save call is timed. The master is copied into a fresh picture before the clock starts,
// so each run begins from the master's pixels, whatever Save does to the picture it gets.
double SecondsToSave(const cDIBSection& master, eOutputColourDepth depth, const std::string& path) {
  cDIBSection dib;
  dib.Create(master.Width(), master.Height());
  // The copy uses the master's image size because both pictures were created with the same width
  // and height.
  std::memcpy(dib.DIBSectionBitsPtr(), master.DIBSectionBitsPtr(), master.BitmapHeader().sizeImage);
  std::shared_ptr<cPalette> palette;
  const auto start = std::chrono::steady_clock::now();
  const bool saved = cDIBSectionSave().Save(path, dib, palette, depth);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A failed save is reported, but its time is still returned and counted.
  if (!saved) std::fprintf(stderr, "save failed: %s\n", path.c_str());
  return seconds;
}

// Compares sampled pixels of the saved file with the palette rule applied to the original.
bool MatchesThePaletteRule(const cDIBSection& master, eOutputColourDepth depth, const std::string& path) {
  // The reference palette is chosen by depth; a true-colour call would keep the default one, and
  // main never makes that call.
  cPalette palette;
  if (depth == OutputMono) palette.CreateMono();
  if (depth == Output16Colour) palette.Create16Colour();
  if (depth == Output256Colour) palette.CreateHalfTone();
  const auto saved = LoadBmpFile(path);
  std::mt19937 random(11);
  // A fixed seed and 200000 samples test the same pixels on every run.
  for (int i = 0; i < 200000; ++i) {
    const int x = static_cast<int>(random() % kWidth), y = static_cast<int>(random() % kHeight);
    const uint8_t* in = master.DIBSectionBitsPtr() + static_cast<size_t>(y) * master.BytesPerScanLine() + 3 * x;
    // The master's bytes are blue, green, red, so in[2] is red.
    const int32_t want = palette.ClosestIndex(in[2], in[1], in[0]);
    uint8_t got[3];
    UnpackRow(*saved, y, x, 1, got);
    // A single channel that differs at any sampled pixel fails the whole check.
    if (got[2] != palette.Red(want) || got[1] != palette.Green(want) || got[0] != palette.Blue(want)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions are at least 1, so median and best never see an empty vector. A non-number
  // argument gives atoi 0, which is raised to 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  const std::string path = (folder / "pictoweave-bench-save.bmp").string();

  cDIBSection master;
  if (!master.Create(kWidth, kHeight)) return 1;
  PaintPhotoLike(master);

  struct Depth {
    const char* name;
    eOutputColourDepth depth;
    std::vector<double> seconds;
  } depths[] = {{"24-bit", OutputTrueColour, {}}, {"8-bit", Output256Colour, {}},
                {"4-bit", Output16Colour, {}},    {"1-bit", OutputMono, {}}};
  // The depths take turns within each repetition, so any drift in the machine affects all of them
  // alike.
  for (int r = 0; r < repetitions; ++r) {
    for (Depth& d : depths) d.seconds.push_back(SecondsToSave(master, d.depth, path));
  }
  // Takes a copy and returns the upper middle for even counts: with 4 values it returns index 2,
  // the third smallest.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  // depths[0] is the 24-bit entry, so its own ratios print as 1.
  const double reference = median(depths[0].seconds), referenceBest = best(depths[0].seconds);
  std::printf("Saving a photo-like %d x %d picture, %d runs each, into %s\n", kWidth, kHeight, repetitions,
              folder.c_str());
  std::printf("%-8s %10s %10s %10s %10s %s\n", "depth", "median ms", "ratio", "best ms", "ratio", "palette rule");
  bool exact = true;
  for (Depth& d : depths) {
    // Every save overwrites the same path, so this depth is saved again before its file is
    // checked.
    SecondsToSave(master, d.depth, path);
    // True colour has no palette to check and counts as a match.
    const bool match = d.depth == OutputTrueColour || MatchesThePaletteRule(master, d.depth, path);
    exact = exact && match;
    std::printf("%-8s %10.1f %10.2f %10.1f %10.2f %s\n", d.name, 1000 * median(d.seconds), median(d.seconds) / reference,
                1000 * best(d.seconds), best(d.seconds) / referenceBest,
                d.depth == OutputTrueColour ? "-" : match ? "exact" : "MISMATCH");
  }
  std::filesystem::remove(path);
  // The exit code reflects only the palette check, not the time goal.
  return exact ? 0 : 1;
}
