/*
 * Builds ICC profiles in memory with LittleCMS, and reads back the profile a PNG, JPEG, WebP or
 * TIFF file carries through that format's own library, so tests have outside answers to compare
 * against. The builders go through RgbProfile or straight to Saved, which turns a LittleCMS handle
 * into a byte vector. Profile wraps the handle so it is closed on every path, throws included.
 * ToSrgb converts packed 8-bit RGB with a transform built from such bytes. Each reader returns
 * empty when its library cannot open or parse the file, or finds no profile, and frees that
 * library's state before returning.
 */
#include "WideGamutFiles.h"

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/demux.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "TestSupport.h"

namespace wide_gamut {

namespace {

// Deleter for unique_ptr, so a profile handle is closed when Profile leaves scope, including when
// Saved throws.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Uses LittleCMS's two-call pattern: a null buffer first asks only for the size, then the second
// call fills a vector of exactly that size.
Bytes Saved(const Profile& profile) {
  cmsUInt32Number size = 0;
  // A null handle means the profile could not be made. Both that and a failed size query throw, so
  // an empty vector never passes for a profile.
  if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) throw std::runtime_error("profile not made");
  Bytes bytes(size);
  cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
  return bytes;
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE kP3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};

// Takes ownership of curve: it is freed here once the profile is made, so callers pass a freshly
// built curve and must not touch it afterwards. The same curve serves all three channels.
Bytes RgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile profile(cmsCreateRGBProfile(&kD65, &primaries, curves));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

}  // namespace

Bytes DisplayP3Like() {
  // Parametric curve type 4 takes {gamma, a, b, c, d}: Y = (aX + b)^gamma for X >= d, and Y = cX
  // below d.
  const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return RgbProfile(kP3, cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

Bytes AdobeRgbLike() {
  const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  // 563/256 = 2.19921875, a plain power curve.
  return RgbProfile(adobe, cmsBuildGamma(nullptr, 563.0 / 256.0));
}

// entries must be at least 2, since the table runs from 0 to entries - 1. Three curves of 16-bit
// points make the profile grow by about 6 bytes per entry.
Bytes LargeP3Like(int entries) {
  std::vector<cmsUInt16Number> table(static_cast<size_t>(entries));
  // Gamma 2.2 sampled evenly. With entries = 3, point 1 is 0.5^2.2 ≈ 0.2176, giving 14263. The
  // last point is always 65535.
  for (int i = 0; i < entries; ++i) table[i] = static_cast<cmsUInt16Number>(std::lround(65535 * std::pow(i / (entries - 1.0), 2.2)));
  return RgbProfile(kP3, cmsBuildTabulatedToneCurve16(nullptr, entries, table.data()));
}

Bytes Srgb() { return Saved(Profile(cmsCreate_sRGBProfile())); }

Bytes Grey() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  const Profile profile(cmsCreateGrayProfile(&kD65, curve));
  cmsFreeToneCurve(curve);
  return Saved(profile);
}

Bytes ToSrgb(const Bytes& profile, const Bytes& rgb) {
  const Profile from(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  const Profile srgb(cmsCreate_sRGBProfile());
  // Throws when LittleCMS cannot build an RGB-to-RGB transform from the given bytes, for example
  // when they are not an RGB profile.
  cmsHTRANSFORM transform = cmsCreateTransform(from.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  if (!transform) throw std::runtime_error("no transform");
  Bytes out(rgb.size());
  // Converts rgb.size() / 3 pixels. Any leftover bytes past a multiple of 3 stay zero in out.
  cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
  cmsDeleteTransform(transform);
  return out;
}

PngRead ReadPngWithLibpng(const std::string& path) {
  PngRead read;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error(path + ": cannot be opened");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error longjmps back here with a nonzero result and takes the else branch, so a
  // damaged file yields an empty PngRead rather than a throw.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    // Palettes are expanded and 16-bit samples cut to 8, so each row is width * 3 bytes in the
    // buffer below.
    png_set_palette_to_rgb(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    read.width = static_cast<int>(png_get_image_width(png, info));
    read.height = static_cast<int>(png_get_image_height(png, info));
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) read.icc.assign(profile, profile + length);
    read.rgb.resize(static_cast<size_t>(read.width) * read.height * 3);
    // Rows are read in order straight into the packed buffer, at a stride of width * 3.
    for (int y = 0; y < read.height; ++y) png_read_row(png, &read.rgb[static_cast<size_t>(y) * read.width * 3], nullptr);
  } else {
    read = {};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return read;
}

namespace {
// manager must stay the first member: libjpeg holds only a pointer to it, and JumpBack casts that
// pointer back to the whole struct to reach jump.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
// Replaces libjpeg's default error exit, so an error returns to the setjmp in JpegProfileByLibjpeg
// instead of ending the process.
void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
}  // namespace

Bytes JpegProfileByLibjpeg(const std::string& path) {
  const Bytes file = testing_support::ReadFileBytes(path);
  jpeg_decompress_struct jpeg{};
  JpegFailure failure{};
  jpeg.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JumpBack;
  Bytes profile;
  if (setjmp(failure.jump) == 0) {
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
    // jpeg_read_icc_profile can only reassemble APP2 markers that were saved, and 0xFFFF keeps
    // each marker whole.
    jpeg_save_markers(&jpeg, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&jpeg, TRUE);
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&jpeg, &data, &length)) profile.assign(data, data + length);
    // jpeg_read_icc_profile allocates with malloc, and the caller frees the result. Freeing null
    // is harmless when no profile was found.
    std::free(data);
  }
  jpeg_destroy_decompress(&jpeg);
  return profile;
}

Bytes WebpProfileByDemuxer(const std::string& path) {
  const Bytes file = testing_support::ReadFileBytes(path);
  const WebPData data{file.data(), file.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return {};
  Bytes profile;
  WebPChunkIterator chunk;
  // Chunk lookups count from 1. The ICCP flag in the format header is checked first, so a stray
  // ICCP chunk without the flag is not reported.
  if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return profile;
}

Bytes TiffProfileByLibtiff(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  Bytes profile;
  // The tag's bytes belong to the TIFF handle, so they are copied out before TIFFClose.
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) == 1) profile.assign(data, data + count);
  TIFFClose(tiff);
  return profile;
}

}  // namespace wide_gamut
