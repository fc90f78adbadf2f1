/*
 * Turns an nclx colour box into a ColourSource with two independent parts. The transfer
 * characteristic becomes an encoding gamma only for the pure power curves. The white point and
 * primaries are copied only when the box names primaries other than BT.709 or unspecified.
 */
#include "HeifColour.h"

namespace converter {

namespace {

// The encoding gamma of a pure power curve; nothing for the sRGB-like curves.
std::optional<double> GammaOf(heif_transfer_characteristics transfer) {
  switch (transfer) {
    // Each value is the encoding exponent, the reciprocal of the curve's display gamma: System M
    // displays at 2.2, so its samples were encoded with 1/2.2, about 0.4545.
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return 1 / 2.2;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return 1 / 2.8;
    case heif_transfer_characteristic_linear: return 1.0;
    default: return std::nullopt;
  }
}

bool HasSrgbPrimaries(const heif_color_profile_nclx& nclx) {
  // A white point whose y is zero or below also counts as sRGB, so such chromaticities are never
  // passed on.
  return nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
         nclx.color_primaries == heif_color_primaries_unspecified || nclx.color_primary_white_y <= 0;
}

}  // namespace

ColourSource ColourOfNclx(const heif_color_profile_nclx& nclx) {
  ColourSource source;
  // Set whatever the primaries are; for any other curve the gamma stays empty.
  source.gamma = GammaOf(nclx.transfer_characteristics);
  if (!HasSrgbPrimaries(nclx)) {
    source.primaries = Chromaticities{nclx.color_primary_white_x, nclx.color_primary_white_y,
                                      nclx.color_primary_red_x,   nclx.color_primary_red_y,
                                      nclx.color_primary_green_x, nclx.color_primary_green_y,
                                      nclx.color_primary_blue_x,  nclx.color_primary_blue_y};
  }
  return source;
}

}  // namespace converter
