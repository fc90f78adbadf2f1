/*
 * Builds ICC profiles in memory with LittleCMS and returns each serialized as bytes. Each builder
 * holds its profile handle in Profile, whose deleter closes it on return or when Saved throws, and
 * finishes by serializing through Saved. Tone curves and pipelines made along the way are freed by
 * the builder once the profile or tag has been made from them.
 */
#include "TestProfiles.h"

#include <lcms2.h>

#include <memory>
#include <stdexcept>

namespace test_profiles {

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Two passes: a null buffer asks only for the size, then the bytes are written; a failed build or
// a failed size query throws.
std::vector<uint8_t> Saved(const Profile& profile) {
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) throw std::runtime_error("profile not made");
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
  return bytes;
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// Parametric type 4 with exponent 2.4 and a linear part below 0.04045 scaled by 1 / 12.92, the
// sRGB curve; the caller frees it.
cmsToneCurve* SrgbCurve() {
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

}  // namespace

std::vector<uint8_t> RgbSwappingRedAndGreen() {
  // Red takes the chromaticity of sRGB green (0.30, 0.60), and green that of sRGB red (0.64,
  // 0.33).
  const cmsCIExyYTRIPLE primaries{{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = SrgbCurve();
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile profile(cmsCreateRGBProfile(&kD65, &primaries, curves));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

std::vector<uint8_t> CmykSwappingCyanAndYellow() {
  // The sixteen corners of the ink cube as sRGB colours, turned into the profile's Lab.
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsUInt16Number table[16 * 3];
  for (int corner = 0; corner < 16; ++corner) {  // the first ink varies slowest
    // Cyan is bit 3 and black bit 0; clear gives 255 only when neither its ink nor black is
    // present, and yellow clears red while cyan clears blue. Corner 8, cyan alone, gives sRGB
    // (255, 255, 0).
    const int c = corner >> 3 & 1, m = corner >> 2 & 1, y = corner >> 1 & 1, k = corner & 1;
    const auto clear = [k](int ink) { return static_cast<cmsUInt8Number>(ink || k ? 0 : 255); };
    const cmsUInt8Number rgb[3] = {clear(y), clear(m), clear(c)};
    cmsDoTransform(toLab, rgb, &table[3 * corner], 1);
  }
  cmsDeleteTransform(toLab);

  Profile profile(cmsCreateProfilePlaceholder(nullptr));
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
  cmsSetColorSpace(profile.get(), cmsSigCmykData);
  cmsSetPCS(profile.get(), cmsSigLabData);
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Identity curves around the table: the layout an AToB tag can hold.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // Two grid points per ink: the 16 corners, three Lab values each.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table));
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile.get(), cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  return Saved(profile);
}

std::vector<uint8_t> GreyWithGamma(double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  const Profile profile(cmsCreateGrayProfile(&kD65, curve));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

}  // namespace test_profiles
