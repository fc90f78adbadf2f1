// PNG through libpng's ordinary reader, row by row into PictureRows, which gives the colours their
// final form like every other format's. libpng's simplified reader was left behind: it composes
// transparency in linear light and takes 16-bit samples without colour chunks as linear light, so
// its pictures came out unlike any viewer's; and it reads no embedded profile.

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "Codecs.h"
#include "ColourSource.h"
#include "PictureRows.h"

namespace converter {

namespace {

// The most libpng may set aside for one chunk before its bytes are read (an iCCP's profile is
// allocated at the size its header claims): the largest profile, and never more than the file's
// bytes could inflate to (deflate gives at most 1032 bytes for one).
size_t ChunkMemoryLimit(size_t fileBytes) {
  constexpr size_t kMostInflatedPerByte = 1032;
  return std::min(kMaxProfileBytes, fileBytes * kMostInflatedPerByte);
}
// Ancillary chunks (text, unknown ones ...) kept at most; none is kept, as all are ignored.
constexpr png_uint_32 kChunksKept = 64;

// Runs one step of libpng; false when it jumped back here with an error. Neither this frame nor a
// step holds an object with a destructor, so the jump skips none.
template <typename Step>
bool Guarded(png_structp png, const Step& step) {
  if (setjmp(png_jmpbuf(png))) return false;
  step();
  return true;
}

// One PNG being read from memory. Every call into libpng goes through Call, which turns its errors
// into a DecodeError once its long jump has landed.
class PngReader {
 public:
  // `maxSide`: the widest and tallest picture libpng may take on.
  PngReader(std::span<const uint8_t> file, png_uint_32 maxSide, bool keepColourChunks) : file_(file) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, Fail, IgnoreWarning);
    if (!png_) throw DecodeError("not enough memory to read a PNG");
    info_ = png_create_info_struct(png_);
    if (!info_) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw DecodeError("not enough memory to read a PNG");
    }
    Call([this, maxSide, keepColourChunks] { Prepare(maxSide, keepColourChunks); });
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }

  template <typename Step>
  void Call(const Step& step) {
    if (!Guarded(png_, step)) throw DecodeError(std::string("a damaged PNG: ") + message_);
  }

 private:
  // Only the chunks that make the picture are read; every other one is skipped unread into memory,
  // so none can claim memory (a text chunk's claimed length was allocated before its bytes were
  // found missing).
  void Prepare(png_uint_32 maxSide, bool keepColourChunks) {
    png_set_read_fn(png_, this, Read);
    png_set_user_limits(png_, maxSide, maxSide);
    png_set_chunk_cache_max(png_, kChunksKept);
    png_set_chunk_malloc_max(png_, ChunkMemoryLimit(file_.size()));
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    if (keepColourChunks) {
      static const png_byte colourChunks[] = "iCCP\0sRGB\0gAMA\0cHRM";
      png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, colourChunks, 4);
    }
  }

  static void Read(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->file_.size() - reader->at_) png_error(png, "the file ends early");
    std::memcpy(out, reader->file_.data() + reader->at_, count);
    reader->at_ += count;
  }
  static void Fail(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message_, sizeof reader->message_, "%s", message);
    png_longjmp(png, 1);
  }
  static void IgnoreWarning(png_structp, png_const_charp) {}

  std::span<const uint8_t> file_;
  size_t at_ = 0;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  char message_[200] = "";
};

// What the file says its numbers mean, in the order browsers honour it: a profile, else the sRGB
// mark, else gamma and primaries. A profile libpng found damaged is not there.
ColourSource ColourSourceOf(const PngReader& reader) {
  ColourSource source;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(reader.Png(), reader.Info(), &name, &compression, &profile, &length) && length > 0 &&
      length <= kMaxProfileBytes) {
    source.icc.assign(profile, profile + length);
    return source;
  }
  int intent = 0;
  if (png_get_sRGB(reader.Png(), reader.Info(), &intent)) {
    source.srgb = true;
    return source;
  }
  double gamma = 0;
  if (png_get_gAMA(reader.Png(), reader.Info(), &gamma) && gamma > 0) source.gamma = gamma;
  Chromaticities c;
  if (png_get_cHRM(reader.Png(), reader.Info(), &c.whiteX, &c.whiteY, &c.redX, &c.redY, &c.greenX, &c.greenY,
                   &c.blueX, &c.blueY)) {
    source.primaries = c;
  }
  return source;
}

// Palettes and transparency become samples; grey stays grey and 16-bit samples stay 16-bit, in the
// machine's byte order; colours come blue first, the bitmap's order, which PictureRows copies
// fastest. No gamma and no background: PictureRows does those. Gives the passes.
int AskForPlainSamples(png_structp png) {
  png_set_expand(png);
  png_set_bgr(png);
  if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
  return png_set_interlace_handling(png);
}

SampleLayout LayoutOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return SampleLayout::Gray;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return SampleLayout::GrayAlpha;
    case PNG_COLOR_TYPE_RGB: return SampleLayout::Bgr;
    case PNG_COLOR_TYPE_RGB_ALPHA: return SampleLayout::Bgra;
    default: throw DecodeError("a PNG of a colour type this program cannot read");
  }
}

// An interlaced picture is only complete after its last pass: it is read whole first.
void ReadInterlaced(PngReader& reader, PictureRows& rows) {
  const size_t rowBytes = png_get_rowbytes(reader.Png(), reader.Info());
  std::vector<uint8_t> whole;
  std::vector<png_bytep> starts;
  try {
    whole.resize(rowBytes * static_cast<size_t>(rows.Height()));
    starts.resize(static_cast<size_t>(rows.Height()));
  } catch (const std::bad_alloc&) {
    throw DecodeError("not enough memory for the picture");
  }
  for (size_t y = 0; y < starts.size(); ++y) starts[y] = &whole[y * rowBytes];
  reader.Call([&] { png_read_image(reader.Png(), starts.data()); });
  for (int32_t y = 0; y < rows.Height(); ++y) rows.Put(y, starts[static_cast<size_t>(y)]);
}

void ReadRowByRow(PngReader& reader, PictureRows& rows) {
  std::vector<uint8_t> row(png_get_rowbytes(reader.Png(), reader.Info()));
  for (int32_t y = 0; y < rows.Height(); ++y) {
    reader.Call([&] { png_read_row(reader.Png(), row.data(), nullptr); });
    rows.Put(y, row.data());
  }
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodePng(std::span<const uint8_t> file, const DecodeOptions& options) {
  // No side may be longer than the pixel limit allows; the area is checked once the header is read.
  const auto maxSide = static_cast<png_uint_32>(std::clamp<int64_t>(options.maxPixels, 1, PNG_UINT_31_MAX));
  PngReader reader(file, maxSide, true);
  png_structp png = reader.Png();
  png_infop info = reader.Info();
  reader.Call([&] { png_read_info(png, info); });
  CheckClaimedSize(png_get_image_width(png, info), png_get_image_height(png, info), options.maxPixels);
  int passes = 1;
  reader.Call([&] {
    passes = AskForPlainSamples(png);
    png_read_update_info(png, info);
  });
  PictureRows rows(png_get_image_width(png, info), png_get_image_height(png, info),
                   LayoutOf(png_get_color_type(png, info)), png_get_bit_depth(png, info), options, ColourSourceOf(reader));
  if (rows.RowBytes() != png_get_rowbytes(png, info)) throw DecodeError("a PNG of a layout this program cannot read");
  if (passes > 1) {
    ReadInterlaced(reader, rows);
  } else {
    ReadRowByRow(reader, rows);
  }
  return rows.Take();
}

PictureHead ProbePng(std::span<const uint8_t> file) {
  // A picture too large to be made is still probed: the join reports its size.
  PngReader reader(file, PNG_UINT_31_MAX, false);
  reader.Call([&] { png_read_info(reader.Png(), reader.Info()); });
  int bits = 24;
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_color_type(reader.Png(), reader.Info()) == PNG_COLOR_TYPE_PALETTE &&
      png_get_PLTE(reader.Png(), reader.Info(), &palette, &colours)) {
    bits = DepthOfColours(colours);
  }
  return {Format::Png, bits, png_get_image_width(reader.Png(), reader.Info()),
          png_get_image_height(reader.Png(), reader.Info())};
}

}  // namespace converter
