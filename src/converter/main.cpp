// pictoweave-convert: turns one picture file into a plain 24-bit BMP beside it.
//
//   pictoweave-convert [-max-pixels N] [-background #RRGGBB] [-keep-profile ICC] -out bmp FILE
//
// A picture that claims more than N pixels (default 256 million) is refused before anything is
// allocated for it. Transparent parts are flattened onto the background colour (default #f0f0f0).
// A picture whose embedded profile is the very bytes of the file ICC keeps its numbers instead of
// being turned into sRGB (a join whose result carries that profile).
// Writes FILE with its extension replaced by "bmp" as a plain 24-bit BMP. A BMP input that the join's
// picture loader reads is left as it is; any other is rewritten in place. Exits 0 on success;
// otherwise prints one line on stderr, leaves no file behind and exits 1 (2 for a wrong command line,
// 3 when its folder had no room for the BMP). The output is written to a temporary name and
// renamed, so a failure never leaves a partial picture; an upright JPEG goes to it band by band,
// without the whole picture in memory.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BmpBandFile.h"
#include "BmpConversion.h"
#include "BmpReader.h"
#include "Codecs.h"
#include "ColourSource.h"
#include "RuntimeError.h"

namespace {

// A BMP whose headers the join's picture loader reads and whose stored colours are the picture:
// the loader takes it as it stands, so writing it again would only cost time.
bool IsLoadableBmp(const std::string& path) {
  try {
    return imaging::ShowsAsStored(imaging::ReadBmpInfo(path));
  } catch (const imaging::RuntimeError&) {
    return false;
  }
}

int Usage() {
  std::fprintf(stderr, "usage: pictoweave-convert [-max-pixels N] [-background #RRGGBB] [-keep-profile ICC] -out bmp FILE\n");
  return 2;
}

// The profile to keep, from its file.
std::vector<uint8_t> ProfileToKeep(const std::string& path) {
  std::vector<uint8_t> icc = converter::ReadWholeFile(path, converter::kMaxProfileBytes + 1);
  if (icc.empty() || icc.size() > converter::kMaxProfileBytes) {
    throw converter::DecodeError(path + ": not a profile to keep");
  }
  return icc;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  converter::DecodeOptions options;
  std::string keptProfile;
  while (first + 1 < argc && argv[first][0] == '-' && std::strcmp(argv[first], "-out") != 0) {
    const std::string option = argv[first], value = argv[first + 1];
    if (option == "-max-pixels") {
      char* end = nullptr;
      const long long limit = std::strtoll(value.c_str(), &end, 10);
      if (*end != '\0' || limit <= 0) return Usage();
      options.maxPixels = limit;
    } else if (option == "-background") {
      const auto colour = imaging::ColourNamed(value);
      if (!colour) return Usage();
      options.background = *colour;
    } else if (option == "-keep-profile") {
      keptProfile = value;
    } else {
      return Usage();
    }
    first += 2;
  }
  if (argc != first + 3 || std::strcmp(argv[first], "-out") != 0 || std::strcmp(argv[first + 1], "bmp") != 0) {
    return Usage();
  }
  const std::string input = argv[first + 2];
  const std::string output = converter::ConvertedPathOf(input);
  try {
    if (output == input && IsLoadableBmp(input)) return 0;  // the job reads it, under its own limit
    if (!keptProfile.empty()) options.keptProfile = ProfileToKeep(keptProfile);
    converter::ConvertToBmp(input, output, options);
    return 0;
  } catch (const converter::NoRoomError& error) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.what());
    return 3;  // the machine's failure: the join ends
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: cannot be converted\n", input.c_str());
  }
  return 1;
}
