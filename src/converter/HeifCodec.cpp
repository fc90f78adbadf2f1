// HEIF (phone photos) and AVIF through libheif, loaded when the first such picture comes: the
// primary image, turned and mirrored as its irot/imir boxes say (libheif's default), its colour
// boxes honoured, 10- and 12-bit samples kept deep until PictureRows makes them 8-bit.

#include <algorithm>
#include <thread>
#include <vector>

#include "Codecs.h"
#include "HeifColour.h"
#include "HeifLibrary.h"
#include "HevcSizes.h"
#include "PictureRows.h"

namespace converter {

namespace {

void Check(heif_error error, const char* what) {
  if (error.code != heif_error_Ok) throw DecodeError(std::string(what) + ": " + error.message);
}

// The HEVC decoder makes its pictures at the size the stream's parameter sets give: that size must
// pass the pixel limit, and may exceed the largest size the container states only by the coding
// blocks' padding.
constexpr uint64_t kPadding = 64;

// Returns the longest side the container states.
uint64_t CheckCodedSizes(std::span<const uint8_t> file, int64_t maxPixels) {
  uint64_t widest = 0, highest = 0;
  for (const CodedSize stated : StatedSizes(file)) widest = std::max(widest, stated.width), highest = std::max(highest, stated.height);
  for (const CodedSize coded : HevcCodedSizes(file)) {
    if (coded.width > INT32_MAX || coded.height > INT32_MAX) throw DecodeError("a damaged HEIF: its stream claims an impossible size");
    CheckClaimedSize(static_cast<int64_t>(coded.width), static_cast<int64_t>(coded.height), maxPixels);
    if (coded.width > widest + kPadding || coded.height > highest + kPadding) {
      throw DecodeError("a damaged HEIF: its stream claims " + std::to_string(coded.width) + " x " +
                        std::to_string(coded.height) + " pixels, larger than its pictures");
    }
  }
  return std::max(widest, highest);
}

// The file's container, read in place, and its primary image.
class HeifFile {
 public:
  HeifFile(std::span<const uint8_t> file, int64_t maxPixels)
      : maxPixels_(maxPixels), heif_(Heif()), context_(heif_.contextAlloc(), heif_.contextFree), primary_(nullptr, heif_.handleRelease) {
    if (!context_) throw DecodeError("not enough memory for the HEIF decoder");
    const uint64_t longestStated = CheckCodedSizes(file, maxPixels);
    Check(heif_.readFromMemory(context_.get(), file.data(), file.size(), nullptr), "not a readable HEIF/AVIF");
    heif_image_handle* primary = nullptr;
    Check(heif_.primaryImageHandle(context_.get(), &primary), "a HEIF/AVIF without a picture");
    primary_.reset(primary);
    heif_.setMaxDecodingThreads(context_.get(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // A grid picture is made at the size its grid says, which may be far beyond what its container
    // states: no picture may be wider or higher than the container's pictures and their padding.
    const auto shown = static_cast<uint64_t>(std::max(heif_.handleWidth(primary_.get()), heif_.handleHeight(primary_.get())));
    heif_.setMaximumImageSize(context_.get(), static_cast<int>(std::min<uint64_t>(std::max(shown, longestStated) + kPadding + 1, INT32_MAX)));
  }

  // The size as shown (turned), after the stored size has passed the pixel limit.
  PictureHead Head() const {
    const int storedWidth = heif_.ispeWidth(primary_.get()), storedHeight = heif_.ispeHeight(primary_.get());
    if (storedWidth > 0 || storedHeight > 0) CheckClaimedSize(storedWidth, storedHeight, maxPixels_);
    const int width = heif_.handleWidth(primary_.get()), height = heif_.handleHeight(primary_.get());
    CheckClaimedSize(width, height, maxPixels_);
    return {Format::Heif, 24, width, height};
  }

  const HeifLibrary& Library() const { return heif_; }
  const heif_image_handle* Primary() const { return primary_.get(); }

 private:
  const int64_t maxPixels_;
  const HeifLibrary& heif_;
  std::unique_ptr<heif_context, decltype(HeifLibrary::contextFree)> context_;
  std::unique_ptr<heif_image_handle, decltype(HeifLibrary::handleRelease)> primary_;
};

// An embedded ICC profile first, else the nclx box; the file says nothing when neither is there.
ColourSource ColourOf(const HeifFile& file) {
  const HeifLibrary& heif = file.Library();
  ColourSource source;
  switch (heif.colourProfileType(file.Primary())) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const size_t size = heif.rawColourProfileSize(file.Primary());
      if (size == 0 || size > kMaxProfileBytes) break;
      source.icc.resize(size);
      if (heif.rawColourProfile(file.Primary(), source.icc.data()).code != heif_error_Ok) source.icc.clear();
      break;
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif.nclxColourProfile(file.Primary(), &nclx).code == heif_error_Ok && nclx) source = ColourOfNclx(*nclx);
      heif.nclxFree(nclx);
      break;
    }
    default: break;
  }
  return source;
}

using DecodedImage = std::unique_ptr<heif_image, decltype(HeifLibrary::imageRelease)>;

// Interleaved RGB(A) of 8 bits, or of 16-bit words holding the file's 10 or 12 bits.
DecodedImage DecodePrimary(const HeifFile& file, bool alpha, bool deep) {
  const HeifLibrary& heif = file.Library();
  constexpr bool little = std::endian::native == std::endian::little;
  const heif_chroma chroma = !deep ? (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
                             : alpha ? (little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE)
                                     : (little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE);
  std::unique_ptr<heif_decoding_options, decltype(HeifLibrary::decodingOptionsFree)> options(
      heif.decodingOptionsAlloc(), heif.decodingOptionsFree);
  if (!options) throw DecodeError("not enough memory for the HEIF decoder");
  if (options->version >= 3) options->strict_decoding = 1;  // damaged data is refused, not guessed at
  heif_image* image = nullptr;
  Check(heif.decodeImage(file.Primary(), &image, heif_colorspace_RGB, chroma, options.get()), "a damaged HEIF/AVIF");
  return DecodedImage(image, heif.imageRelease);
}

// Samples of `bits` bits in 16-bit words, stretched to the full 16 bits: v * 65535 / (2^bits - 1).
std::vector<uint16_t> StretchTable(int bits) {
  const uint32_t top = (uint32_t{1} << bits) - 1;
  std::vector<uint16_t> table(top + 1);
  for (uint32_t v = 0; v <= top; ++v) table[v] = static_cast<uint16_t>((v * 65535 + top / 2) / top);
  return table;
}

// Colour samples stored multiplied by alpha, as the file's 'prem' reference says, back to plain.
template <typename Sample>
void Unpremultiply(Sample* rgba, size_t pixels) {
  constexpr uint32_t top = sizeof(Sample) == 1 ? 255 : 65535;
  for (size_t x = 0; x < pixels; ++x, rgba += 4) {
    const uint32_t a = rgba[3];
    if (a == top) continue;
    for (int c = 0; c < 3; ++c) rgba[c] = a == 0 ? 0 : static_cast<Sample>(std::min(top, (rgba[c] * top + a / 2) / a));
  }
}

void PutRows(const HeifLibrary& heif, heif_image* image, bool alpha, bool deep, PictureRows& rows) {
  int stride = 0;
  const uint8_t* plane = heif.planeReadonly(image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) throw DecodeError("a damaged HEIF/AVIF: the decoder gave no pixels");
  const bool premultiplied = alpha && heif.isPremultipliedAlpha(image);
  const size_t samples = size_t(rows.Width()) * (alpha ? 4 : 3);
  const int bits = deep ? heif.imageBitsPerSample(image, heif_channel_interleaved) : 8;
  if (deep && (bits <= 8 || bits > 16)) throw DecodeError("a HEIF/AVIF of " + std::to_string(bits) + "-bit samples");
  const std::vector<uint16_t> stretch = deep ? StretchTable(bits) : std::vector<uint16_t>();
  std::vector<uint16_t> wide(deep ? samples : 0);
  std::vector<uint8_t> narrow(premultiplied && !deep ? samples : 0);
  for (int32_t y = 0; y < rows.Height(); ++y) {
    const uint8_t* row = plane + size_t(y) * size_t(stride);
    if (deep) {
      const auto* in = reinterpret_cast<const uint16_t*>(row);
      for (size_t i = 0; i < samples; ++i) wide[i] = stretch[std::min<size_t>(in[i], stretch.size() - 1)];
      if (premultiplied) Unpremultiply(wide.data(), size_t(rows.Width()));
      rows.Put(y, wide.data());
    } else if (premultiplied) {
      std::copy(row, row + samples, narrow.begin());
      Unpremultiply(narrow.data(), size_t(rows.Width()));
      rows.Put(y, narrow.data());
    } else {
      rows.Put(y, row);
    }
  }
}

}  // namespace

// With the embedded profile, so that a join of photos that share one can keep it.
PictureHead ProbeHeif(std::span<const uint8_t> file, int64_t maxPixels) {
  const HeifFile heif(file, maxPixels);
  PictureHead head = heif.Head();
  head.icc = ColourOf(heif).icc;
  return head;
}

std::unique_ptr<imaging::Bitmap> DecodeHeif(std::span<const uint8_t> file, const DecodeOptions& options) {
  const HeifFile heif(file, options.maxPixels);
  const PictureHead head = heif.Head();
  const HeifLibrary& library = heif.Library();
  const bool alpha = library.hasAlpha(heif.Primary()) != 0;
  const bool deep = library.lumaBitsPerPixel(heif.Primary()) > 8;
  const DecodedImage image = DecodePrimary(heif, alpha, deep);
  const int width = library.imageWidth(image.get(), heif_channel_interleaved);
  const int height = library.imageHeight(image.get(), heif_channel_interleaved);
  if (width != head.width || height != head.height) throw DecodeError("a damaged HEIF/AVIF: its picture is not the size it claims");
  PictureRows rows(width, height, alpha ? SampleLayout::Rgba : SampleLayout::Rgb, deep ? 16 : 8, options, ColourOf(heif));
  PutRows(library, image.get(), alpha, deep, rows);
  return rows.Take();
}

}  // namespace converter
