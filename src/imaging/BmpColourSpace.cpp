// The colour space of a V4 or V5 header. Only two kinds change the colours a viewer shows: a profile
// embedded in the file, and calibrated endpoints with gammas (V4's LCS_CALIBRATED_RGB). sRGB, the
// system's space and a profile linked by a file name on another machine all mean sRGB here.

#include <cmath>

#include "BmpLayout.h"
#include "ByteOrder.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

constexpr uint32_t kCalibratedRgb = 0, kProfileEmbedded = 0x4D424544;  // 'MBED'


struct Xy {
  double x = 0, y = 0;
};

// A CIEXYZ endpoint of three 2.30 fixed-point numbers as its xy chromaticity; nothing for zeros.
std::optional<Xy> ChromaticityAt(const uint8_t* p) {
  const double x = Read32(p) / 1073741824.0, y = Read32(p + 4) / 1073741824.0, z = Read32(p + 8) / 1073741824.0;
  const double sum = x + y + z;
  if (!(sum > 0)) return std::nullopt;
  return Xy{x / sum, y / sum};
}

bool Near(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

// sRGB's primaries with a gamma of about 2.2 is how many writers say "sRGB" in a V4 header.
bool IsSrgbLike(const BmpCalibration& c) {
  const double t = 0.005;
  const bool primaries = Near(c.redX, 0.64, t) && Near(c.redY, 0.33, t) && Near(c.greenX, 0.30, t) &&
                         Near(c.greenY, 0.60, t) && Near(c.blueX, 0.15, t) && Near(c.blueY, 0.06, t);
  return primaries && (c.gamma == 0 || Near(c.gamma, 2.2, 0.05));
}

// Endpoints at header offset 60, gammas (16.16) at 96. Missing endpoints are sRGB's; of three
// differing gammas the green one, which weighs most in what the eye sees, is taken.
std::optional<BmpCalibration> CalibrationOf(const uint8_t* header) {
  BmpCalibration c{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0};
  const auto red = ChromaticityAt(header + 60), green = ChromaticityAt(header + 72), blue = ChromaticityAt(header + 84);
  if (red && green && blue) c = {red->x, red->y, green->x, green->y, blue->x, blue->y, 0};
  c.gamma = Read32(header + 100) / 65536.0;
  if (IsSrgbLike(c)) return std::nullopt;
  return c;
}

}  // namespace

void ReadColourSpace(const uint8_t* header, uint64_t fileSize, BmpInfo& info) {
  const uint32_t type = Read32(header + 56);
  if (type == kCalibratedRgb) {
    info.calibration = CalibrationOf(header);
  } else if (type == kProfileEmbedded && info.headerSize >= 124) {
    // The profile's offset counts from the start of the info header.
    const uint64_t offset = 14 + uint64_t{Read32(header + 112)};
    const uint32_t size = Read32(header + 116);
    if (size == 0) return;
    if (offset > fileSize || size > fileSize - offset) {
      throw RuntimeError(ErrInvalidPicture, {}, "a damaged picture: its colour profile lies outside the file");
    }
    info.profileOffset = offset;
    info.profileSize = size;
  }
}

}  // namespace imaging
