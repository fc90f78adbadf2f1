/*
 * Turns what a picture file says about its colours into a conversion to 8-bit sRGB blue-green-red,
 * or into nothing when none is needed. To first builds the input profile. That is either the
 * embedded ICC profile, checked against the samples' colour model, or one made from a gamma and
 * primaries. To then converts a grid of 8-bit levels through it: if every level comes back within
 * one, the numbers are kept and no transform is made. RGB profiles for which MatrixShaper::From
 * gives a shaper use it for 8-bit samples; the rest go through a LittleCMS transform whose input
 * format is built from TransformInput. Profiles, curves and transforms sit in unique_ptrs with
 * LittleCMS deleters, so every early return frees them.
 */
#include "ColourTransform.h"

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace converter {

namespace {

// Lets unique_ptr close a LittleCMS profile on every return path; the two deleters below do the
// same for curves and transforms.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// The colour space an embedded profile must declare to describe samples of this model; the last
// return covers values outside the enum.
cmsColorSpaceSignature SpaceOf(ColourModel model) {
  switch (model) {
    case ColourModel::Gray: return cmsSigGrayData;
    case ColourModel::Rgb: return cmsSigRgbData;
    case ColourModel::Cmyk: return cmsSigCmykData;
  }
  return cmsSigRgbData;
}

// The sRGB curve, for primaries given without a gamma.
Curve SrgbCurve() {
  // LittleCMS type 4 curve: Y = (aX + b)^g for X >= d, else Y = cX, with g 2.4, a 1/1.055, b
  // 0.055/1.055, c 1/12.92 and d 0.04045.
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// A chromaticity must lie in the unit square with y above zero, since turning xyY into XYZ divides
// by y; NaN and infinities fail isfinite.
bool Plausible(double x, double y) { return std::isfinite(x) && std::isfinite(y) && x >= 0 && x <= 1 && y > 0 && y <= 1; }

// A profile made from a gamma and/or primaries (PNG gAMA/cHRM, BMP calibrated endpoints).
Profile MadeProfile(const ColourSource& source, ColourModel model, std::string& why) {
  // No profile is made for CMYK from a gamma or primaries; `why` stays empty, so To returns null
  // with no reason, as for a file that says nothing.
  if (model == ColourModel::Cmyk) return {};
  Curve curve;
  // Writers mark sRGB files with gAMA 1/2.2 (and sRGB's cHRM); viewers show them as sRGB, so the
  // curve that is almost 2.2 is taken as sRGB's own.
  const bool gammaOfSrgb = source.gamma && std::abs(*source.gamma - 1 / 2.2) < 0.005;
  // A gamma within 0.005 of 1/2.2 (0.4545), or no gamma at all, gives the sRGB curve; 0.45455
  // differs by about 0.0000045 and so takes sRGB's.
  if (source.gamma && !gammaOfSrgb) {
    // NaN fails both comparisons and is refused too; a usable gamma is the encoding exponent, so
    // the decoding curve is its inverse: 0.5 gives 2.0.
    if (!(*source.gamma > 0.01 && *source.gamma < 10)) {
      why = "its gamma is not usable";
      return {};
    }
    curve.reset(cmsBuildGamma(nullptr, 1.0 / *source.gamma));
  } else {
    curve = SrgbCurve();
  }
  // Defaults are sRGB's D65 white and primaries, so a gamma given alone keeps sRGB's gamut.
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  if (source.primaries) {
    const Chromaticities& c = *source.primaries;
    if (!Plausible(c.whiteX, c.whiteY) || !Plausible(c.redX, c.redY) || !Plausible(c.greenX, c.greenY) ||
        !Plausible(c.blueX, c.blueY)) {
      why = "its primaries are not usable";
      return {};
    }
    white = {c.whiteX, c.whiteY, 1.0};
    primaries = {{c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
  }
  // A null curve means cmsBuildGamma or the sRGB curve could not be built; it is checked after the
  // primaries, so a bad cHRM is reported first.
  if (!curve) {
    why = "its gamma is not usable";
    return {};
  }
  if (model == ColourModel::Gray) return Profile(cmsCreateGrayProfile(&white, curve.get()));
  // One curve serves all three channels.
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  Profile made(cmsCreateRGBProfile(&white, &primaries, curves));
  // Creation can fail for primaries that pass Plausible but give no usable matrix, such as three
  // on one line; that is reported as their fault.
  if (!made) why = "its primaries are not usable";
  return made;
}

// An empty result means nothing to convert when `why` is still empty, and a failure when it is
// set.
Profile InputProfile(const ColourSource& source, ColourModel model, std::string& why) {
  if (!source.icc.empty()) {
    if (source.icc.size() > kMaxProfileBytes) {
      why = "its colour profile is too large";
      return {};
    }
    Profile profile(cmsOpenProfileFromMem(source.icc.data(), static_cast<cmsUInt32Number>(source.icc.size())));
    if (!profile) {
      why = "its colour profile is damaged";
      return {};
    }
    // A profile for another colour space, such as a CMYK profile in an RGB file, cannot take these
    // samples.
    if (cmsGetColorSpace(profile.get()) != SpaceOf(model)) {
      why = "its colour profile does not describe its colours";
      return {};
    }
    return profile;
  }
  // An sRGB mark outranks a gamma or primaries; with none of them there is nothing to convert.
  if (source.srgb || (!source.gamma && !source.primaries)) return {};
  return MadeProfile(source, model, why);
}

cmsUInt32Number FormatOf(const TransformInput& input) {
  // 16-bit samples take two bytes each; any other depth is read as one byte.
  const int bytes = input.bitsPerSample == 16 ? 2 : 1;
  switch (input.model) {
    case ColourModel::Gray:
      return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(bytes) | EXTRA_SH(input.extraSamples);
    case ColourModel::Cmyk:
      // Flavour 1 tells LittleCMS the CMYK values are stored inverted (255 - ink).
      return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes) | EXTRA_SH(input.extraSamples) |
             FLAVOR_SH(input.inverted ? 1 : 0);
    case ColourModel::Rgb: break;
  }
  cmsUInt32Number format = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(input.extraSamples);
  // With an extra sample, DOSWAP alone would read ABGR; adding SWAPFIRST gives BGRA, the layout of
  // TYPE_BGRA_8.
  if (input.blueFirst) format |= DOSWAP_SH(1) | (input.extraSamples ? SWAPFIRST_SH(1) : 0);
  return format;
}

Transform MakeTransform(void* from, cmsUInt32Number format, ColourModel model) {
  // The output is always 8-bit BGR in sRGB; this profile is closed at return once the transform
  // exists.
  Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return {};
  // Printer profiles map paper black to the output's black, as editors render CMYK by default.
  const cmsUInt32Number flags = model == ColourModel::Cmyk ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
  // Relative colorimetric keeps in-gamut colours as they are and clips the rest.
  return Transform(cmsCreateTransform(from, format, srgb.get(), TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, flags));
}

// Whether converting 8-bit grey or RGB gives every value back to within one level: then the
// profile is sRGB in all but name (most cameras embed one), and the numbers are kept as they are.
// `convert` takes samples, blue-green-red bytes and a count of pixels.
template <typename Convert>
bool GivesBackEveryLevel(ColourModel model, Convert convert) {
  const bool gray = model == ColourModel::Gray;
  std::vector<uint8_t> in, out;
  const auto level = [](int v) { return static_cast<uint8_t>(std::min(v, 255)); };
  // Steps of 16 from 0 to 256, with 256 clamped to 255: 17 levels per channel, so 4913 RGB pixels,
  // or 17 grey ones where only r varies.
  for (int r = 0; r <= 256; r += 16) {
    for (int g = 0; g <= 256; g += 16) {
      for (int b = 0; b <= 256; b += 16) {
        if (!gray) {
          in.insert(in.end(), {level(r), level(g), level(b)});
        } else if (g == 0 && b == 0) {
          in.push_back(level(r));
        }
      }
    }
  }
  // Grey takes one sample per pixel, RGB three; the output is three bytes per pixel either way.
  const size_t pixels = gray ? in.size() : in.size() / 3;
  out.resize(pixels * 3);
  convert(in.data(), out.data(), pixels);
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int stored = gray ? in[i] : in[3 * i + (2 - c)];  // out is blue, green, red
      // A level back one off passes (128 as 129) and two off fails (128 as 130).
      if (std::abs(stored - out[3 * i + c]) > 1) return false;
    }
  }
  return true;
}

bool NearlyIdentity(void* profile, ColourModel model) {
  // CMYK is never treated as sRGB. The probe runs at 8 bits whatever the input depth, since the
  // test needs only the levels.
  if (model == ColourModel::Cmyk) return false;
  const bool gray = model == ColourModel::Gray;
  const Transform probe = MakeTransform(profile, gray ? TYPE_GRAY_8 : TYPE_RGB_8, model);
  // If the probe transform cannot be made, this gives false, and To reports the failure when it
  // makes the real one.
  return probe && GivesBackEveryLevel(model, [&](const uint8_t* in, uint8_t* out, size_t pixels) {
           cmsDoTransform(probe.get(), in, out, static_cast<cmsUInt32Number>(pixels));
         });
}

}  // namespace

std::unique_ptr<ColourTransform> ColourTransform::To(const ColourSource& source, const TransformInput& input,
                                                     std::string& why) {
  // Cleared first, so an empty `why` with a null result always means no conversion is needed.
  why.clear();
  const Profile profile = InputProfile(source, input.model, why);
  if (!profile) return nullptr;
  // The common RGB profiles take the faster route of our own (and its test of being sRGB).
  if (auto shaper = input.model == ColourModel::Rgb ? MatrixShaper::From(profile.get()) : nullptr) {
    // The shaper's own output is tested, with three samples per pixel in RGB order.
    const bool srgb = GivesBackEveryLevel(input.model, [&](const uint8_t* in, uint8_t* out, size_t pixels) {
      shaper->ToBgr(in, out, pixels, 3, false);
    });
    if (srgb) return nullptr;
    // The shaper serves only 8-bit samples; 16-bit RGB falls through to LittleCMS with the same
    // profile.
    if (input.bitsPerSample == 8) return std::unique_ptr<ColourTransform>(new ColourTransform(nullptr, std::move(shaper), input));
  } else if (NearlyIdentity(profile.get(), input.model)) {
    return nullptr;
  }
  Transform transform = MakeTransform(profile.get(), FormatOf(input), input.model);
  if (!transform) {
    why = "its colour profile cannot be used";
    return nullptr;
  }
  // release passes the raw handle to the object, whose destructor deletes it.
  return std::unique_ptr<ColourTransform>(new ColourTransform(transform.release(), nullptr, input));
}

ColourTransform::~ColourTransform() {
  if (handle_) cmsDeleteTransform(handle_);
}

void ColourTransform::ToBgr(const void* samples, uint8_t* bgr, size_t pixels) const {
  if (shaper_) {
    // The stride of 3 plus the extra samples skips alpha; blueFirst lets the shaper read BGR(A).
    shaper_->ToBgr(static_cast<const uint8_t*>(samples), bgr, pixels, 3 + input_.extraSamples, input_.blueFirst);
    return;
  }
  // handle_'s input format came from FormatOf on this same input_, so `samples` must be laid out
  // as it describes.
  cmsDoTransform(handle_, samples, bgr, static_cast<cmsUInt32Number>(pixels));
}

}  // namespace converter
