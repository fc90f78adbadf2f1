#pragma once
// Wide-gamut profiles made with LittleCMS, and the codec libraries' own readers of what a file
// carries, so that tests check our walker and our encoders against something other than themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace wide_gamut {

using Bytes = std::vector<uint8_t>;

// Display P3's primaries with the sRGB curve, D65 white.
Bytes DisplayP3Like();
// Adobe RGB (1998)'s primaries with a gamma of 563/256, D65 white.
Bytes AdobeRgbLike();
// Display P3's primaries with curves given as tables of `entries` points: a profile of more than
// 6 x `entries` bytes, for one that takes several JPEG segments.
Bytes LargeP3Like(int entries);
Bytes Srgb();
// A grey profile with a gamma of 2.2.
Bytes Grey();

// 8-bit RGB numbers from the profile to sRGB, relative colorimetric, as LittleCMS says.
Bytes ToSrgb(const Bytes& profile, const Bytes& rgb);

// What libpng reads of a PNG: its pixels as 8-bit RGB (palette expanded) and its iCCP profile.
struct PngRead {
  int width = 0, height = 0;
  Bytes rgb, icc;
};
PngRead ReadPngWithLibpng(const std::string& path);
// The embedded profile as each format's own library reads it (libjpeg, libwebp's demuxer, libtiff).
Bytes JpegProfileByLibjpeg(const std::string& path);
Bytes WebpProfileByDemuxer(const std::string& path);
Bytes TiffProfileByLibtiff(const std::string& path);

}  // namespace wide_gamut
