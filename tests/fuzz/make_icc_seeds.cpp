// Writes the seeds of the icc fuzz target into the folder given: an RGB matrix-and-curves profile, a
// grey one and a CMYK table profile, each a few hundred bytes.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TestProfiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icc_seeds FOLDER\n");
    return 2;
  }
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"rgb-swapped.icc", test_profiles::RgbSwappingRedAndGreen()},
      {"grey-gamma.icc", test_profiles::GreyWithGamma(1.8)},
      {"cmyk-table.icc", test_profiles::CmykSwappingCyanAndYellow()},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", name);
      return 1;
    }
  }
  return 0;
}
