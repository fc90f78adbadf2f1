#pragma once
// Small ICC profiles made with LittleCMS whose effect a test can tell from the rule without them.

#include <cstdint>
#include <vector>

namespace test_profiles {

// An RGB profile with the red and green primaries exchanged (sRGB curves, D65 white): stored
// (r, g, b) is the sRGB colour (g, r, b).
std::vector<uint8_t> RgbSwappingRedAndGreen();

// A CMYK profile that reads cyan ink as taking away blue and yellow ink as taking away red, the
// other way round from the plain rule; exact where each ink is none or full.
std::vector<uint8_t> CmykSwappingCyanAndYellow();

// A grey profile with a plain gamma curve and D65 white.
std::vector<uint8_t> GreyWithGamma(double gamma);

}  // namespace test_profiles
