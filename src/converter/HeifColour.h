#pragma once
// What a HEIF/AVIF nclx colour box means as a colour source: its primaries unless they are sRGB's
// (BT.709), and its transfer curve as a gamma where it is a pure power. The sRGB and the BT.709
// family of curves, and the HDR curves that an 8-bit result cannot show anyway, are taken as sRGB.

#include <libheif/heif.h>

#include "ColourSource.h"

namespace converter {

ColourSource ColourOfNclx(const heif_color_profile_nclx& nclx);

}  // namespace converter
