// TIFF through libtiff, read from memory: the first page, into PictureRows with its embedded
// profile. Grey, RGB and CMYK of 8 or 16 bits stored pixel after pixel are read as stored; every
// other kind (palette, YCbCr, bilevel, separate planes ...) through libtiff's RGBA reader.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "Codecs.h"
#include "ColourSource.h"
#include "PictureRows.h"

namespace converter {

namespace {

// libtiff's client procedures over a block of memory that it only reads.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  toff_t at = 0;
};

tsize_t ReadMemory(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->at >= file->bytes.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), file->bytes.size() - file->at);
  std::memcpy(buffer, file->bytes.data() + file->at, n);
  file->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t WriteNothing(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
  file->at = base + offset;
  return file->at;
}
int CloseNothing(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// libtiff reads the picture straight from the block, as it would from a file it maps (it never writes
// to a mapping). Its path for unmapped files refuses sound uncompressed tiles ("Invalid tile byte
// count").
int MapMemory(thandle_t handle, tdata_t* base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<uint8_t*>(file->bytes.data());
  *size = file->bytes.size();
  return 1;
}
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

class TiffFile {
 public:
  explicit TiffFile(std::span<const uint8_t> bytes) : memory_{bytes} {
    TIFFSetErrorHandler(nullptr);  // no messages of its own on stderr
    TIFFSetWarningHandler(nullptr);
    tiff_ = TIFFClientOpen("picture", "r", &memory_, ReadMemory, WriteNothing, SeekMemory, CloseNothing,
                           SizeOfMemory, MapMemory, UnmapNothing);
    if (!tiff_) throw DecodeError("not a readable TIFF");
  }
  ~TiffFile() { TIFFClose(tiff_); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  TIFF* Get() const { return tiff_; }

 private:
  MemoryFile memory_;
  TIFF* tiff_ = nullptr;
};

// What the file says its numbers mean: its embedded profile, if one of a sound size.
ColourSource ColourSourceOf(TIFF* tiff) {
  ColourSource source;
  uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0 && length <= kMaxProfileBytes) {
    const auto* bytes = static_cast<const uint8_t*>(profile);
    source.icc.assign(bytes, bytes + length);
  }
  return source;
}

// Where stored rows go, as libtiff's RGBA reader places them (it takes the transposed orientations
// as their untransposed kin).
struct RowPlacement {
  bool fromBottom = false;  // the first stored row is the picture's last
  bool mirrored = false;    // each row is stored right to left
};
RowPlacement PlacementOf(uint16_t orientation) {
  switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP: return {false, true};
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT: return {true, true};
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT: return {true, false};
    default: return {false, false};
  }
}

// A picture read as stored: unsigned samples of 8 or 16 bits, pixel after pixel, grey, RGB or CMYK
// inks, perhaps with alpha and other extra samples after the colour.
struct PlainSamples {
  SampleLayout layout = SampleLayout::Rgb;
  int bits = 8;
  int stored = 3;        // samples per stored pixel, extra ones included
  int colours = 3;       // the colour samples among them, first
  bool alpha = false;    // the first extra sample is alpha
  bool premultiplied = false;
  RowPlacement placement;

  size_t SampleBytes() const { return static_cast<size_t>(bits / 8); }
  // Whether a stored row is already a row of the layout.
  bool AsStored() const { return !premultiplied && stored == SamplesPerPixel(layout); }
};

std::optional<PlainSamples> PlainSamplesOf(TIFF* tiff) {
  uint16_t photometric = 0, bits = 0, stored = 0, format = 0, planar = 0, compression = 0, inks = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &stored);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
  PlainSamples plain;
  plain.bits = bits;
  plain.stored = stored;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK: plain.colours = 1; break;
    case PHOTOMETRIC_RGB: plain.colours = 3; break;
    case PHOTOMETRIC_SEPARATED: plain.colours = inks == INKSET_CMYK ? 4 : 0; break;
    default: plain.colours = 0; break;
  }
  if (plain.colours == 0 || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || stored < plain.colours ||
      (planar != PLANARCONFIG_CONTIG && stored > 1) || compression == COMPRESSION_OJPEG) {
    return std::nullopt;
  }
  uint16_t extras = 0;
  uint16_t* kinds = nullptr;
  if (stored > plain.colours && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds) {
    plain.alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
    plain.premultiplied = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  switch (plain.colours) {
    case 1: plain.layout = plain.alpha ? SampleLayout::GrayAlpha : SampleLayout::Gray; break;
    case 3: plain.layout = plain.alpha ? SampleLayout::Rgba : SampleLayout::Rgb; break;
    default:
      if (plain.alpha) return std::nullopt;  // no layout for inks with alpha: the RGBA reader's way
      plain.layout = SampleLayout::Cmyk;
      break;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  plain.placement = PlacementOf(orientation);
  return plain;
}

// A colour sample that was stored multiplied by its alpha, as it was before.
template <typename Sample>
Sample Unpremultiplied(unsigned value, unsigned alpha) {
  constexpr unsigned kMax = sizeof(Sample) == 1 ? 255 : 65535;
  if (alpha == 0) return 0;
  return static_cast<Sample>(std::min<uint64_t>(kMax, (uint64_t{value} * kMax + alpha / 2) / alpha));
}

// A stored row as a row of the layout: extra samples other than alpha left out, premultiplied
// colours divided by their alpha, a mirrored row turned round.
template <typename Sample>
void ToLayoutRow(const PlainSamples& plain, const uint8_t* storedRow, uint8_t* layoutRow, size_t width) {
  const auto* in = reinterpret_cast<const Sample*>(storedRow);
  auto* out = reinterpret_cast<Sample*>(layoutRow);
  const size_t samples = static_cast<size_t>(SamplesPerPixel(plain.layout));
  for (size_t x = 0; x < width; ++x) {
    const Sample* pixel = in + static_cast<size_t>(plain.stored) * (plain.placement.mirrored ? width - 1 - x : x);
    Sample* to = out + samples * x;
    const unsigned alpha = plain.alpha ? pixel[plain.colours] : 0;
    for (int c = 0; c < plain.colours; ++c) to[c] = plain.premultiplied ? Unpremultiplied<Sample>(pixel[c], alpha) : pixel[c];
    if (plain.alpha) to[plain.colours] = static_cast<Sample>(alpha);
  }
}

// Hands stored rows to the picture, in its row order and as its layout.
class PlainRowSink {
 public:
  PlainRowSink(const PlainSamples& plain, PictureRows& rows)
      : plain_(plain), rows_(rows), layoutRow_(plain.AsStored() && !plain.placement.mirrored ? 0 : rows.RowBytes()) {}
  size_t StoredRowBytes() const { return static_cast<size_t>(rows_.Width()) * plain_.stored * plain_.SampleBytes(); }
  void Put(uint32_t storedRow, const uint8_t* samples) {
    const auto y = static_cast<int32_t>(storedRow);
    const uint8_t* row = samples;
    if (!layoutRow_.empty()) {
      const auto width = static_cast<size_t>(rows_.Width());
      plain_.bits == 8 ? ToLayoutRow<uint8_t>(plain_, samples, layoutRow_.data(), width)
                       : ToLayoutRow<uint16_t>(plain_, samples, layoutRow_.data(), width);
      row = layoutRow_.data();
    }
    plain_.placement.fromBottom ? rows_.PutFromBottom(y, row) : rows_.Put(y, row);
  }

 private:
  const PlainSamples& plain_;
  PictureRows& rows_;
  std::vector<uint8_t> layoutRow_;  // empty when stored rows are handed on as they are
};

void ReadStrips(TIFF* tiff, PlainRowSink& sink, uint32_t height) {
  if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) != sink.StoredRowBytes()) throw DecodeError("damaged TIFF data");
  std::vector<uint8_t> row(sink.StoredRowBytes());
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) throw DecodeError("damaged TIFF data");
    sink.Put(y, row.data());
  }
}

// A row of tiles at a time: the tiles are decoded one by one into the band of rows they cover.
void ReadTiles(TIFF* tiff, PlainRowSink& sink, uint32_t width, uint32_t height) {
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const size_t pixelBytes = sink.StoredRowBytes() / width;
  const uint64_t tileBytes = uint64_t{tileWidth} * tileHeight * pixelBytes;
  // A tile may be larger than the picture, but not by more than the memory of a few rows of tiles.
  const uint64_t sensible = std::max<uint64_t>(uint64_t{height} * sink.StoredRowBytes(), uint64_t{16} << 20);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes > sensible || static_cast<uint64_t>(TIFFTileSize64(tiff)) != tileBytes) {
    throw DecodeError("damaged TIFF data");
  }
  const uint32_t bandRows = std::min(tileHeight, height);
  std::vector<uint8_t> tile(tileBytes), band(size_t{bandRows} * sink.StoredRowBytes());
  for (uint32_t top = 0; top < height; top += tileHeight) {
    const uint32_t rows = std::min(tileHeight, height - top);
    for (uint32_t left = 0; left < width; left += tileWidth) {
      if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) throw DecodeError("damaged TIFF data");
      const size_t across = std::min(tileWidth, width - left) * pixelBytes;
      for (uint32_t k = 0; k < rows; ++k) {
        std::memcpy(&band[k * sink.StoredRowBytes() + left * pixelBytes], &tile[k * tileWidth * pixelBytes], across);
      }
    }
    for (uint32_t k = 0; k < rows; ++k) sink.Put(top + k, &band[k * sink.StoredRowBytes()]);
  }
}

std::unique_ptr<imaging::Bitmap> ReadPlain(TIFF* tiff, const PlainSamples& plain, uint32_t width, uint32_t height,
                                          const DecodeOptions& options, const ColourSource& source) {
  PictureRows rows(width, height, plain.layout, plain.bits, options, source);
  PlainRowSink sink(plain, rows);
  TIFFIsTiled(tiff) ? ReadTiles(tiff, sink, width, height) : ReadStrips(tiff, sink, height);
  return rows.Take();
}

// libtiff's RGBA reader for one picture, ended when done.
class RgbaReader {
 public:
  explicit RgbaReader(TIFF* tiff) {
    char message[1024] = "";
    // Stop at the first error: data that ends early is a damaged picture, not a grey area.
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image_, tiff, 1, message)) {
      throw DecodeError("damaged TIFF data");
    }
    image_.req_orientation = ORIENTATION_BOTLEFT;  // the bitmap's own row order
  }
  ~RgbaReader() { TIFFRGBAImageEnd(&image_); }
  RgbaReader(const RgbaReader&) = delete;
  RgbaReader& operator=(const RgbaReader&) = delete;
  TIFFRGBAImage& Get() { return image_; }
  // Whether the reader gives colours multiplied by their alpha: associated alpha as stored, and
  // unassociated alpha multiplied in, except for grey stored pixel after pixel, which it copies.
  bool Premultiplies() const {
    const bool grey = image_.photometric == PHOTOMETRIC_MINISBLACK || image_.photometric == PHOTOMETRIC_MINISWHITE;
    return image_.alpha == EXTRASAMPLE_ASSOCALPHA || (image_.alpha == EXTRASAMPLE_UNASSALPHA && !(grey && image_.isContig));
  }

 private:
  TIFFRGBAImage image_{};
};

// Every other kind of TIFF, through the RGBA reader, a band of whole strips (or rows of tiles) at a
// time, so that beside the picture only a band's RGBA raster is held and no strip is decoded twice.
std::unique_ptr<imaging::Bitmap> ReadThroughRgba(TIFF* tiff, uint32_t width, uint32_t height, const DecodeOptions& options,
                                                const ColourSource& source, size_t bandBytes) {
  PictureRows rows(width, height, SampleLayout::Rgba, 8, options, source);  // checks the size before the raster below
  RgbaReader reader(tiff);
  TIFFRGBAImage& image = reader.Get();
  uint32_t unit = height;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, std::max<uint32_t>(height, 1));
  const uint64_t unitBytes = uint64_t{unit} * width * 4;
  const uint64_t band = std::min<uint64_t>(height, unit * std::max<uint64_t>(1, bandBytes / std::max<uint64_t>(unitBytes, 1)));
  std::vector<uint32_t> raster(static_cast<size_t>(band) * width);
  std::vector<uint8_t> rgba(size_t{width} * 4);
  // Rows stored from the top come out of each band bottom row first; the band's place in the
  // picture follows from that.
  const bool fromTop = !PlacementOf(image.orientation).fromBottom;
  const bool premultiplied = reader.Premultiplies();
  for (uint32_t first = 0; first < height; first += static_cast<uint32_t>(band)) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(band, height - first));
    image.row_offset = static_cast<int>(first);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, count)) throw DecodeError("damaged TIFF data");
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t* in = &raster[size_t{k} * width];
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        const unsigned a = TIFFGetA(p);
        const unsigned colour[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int c = 0; c < 3; ++c) rgba[4 * x + c] = premultiplied ? Unpremultiplied<uint8_t>(colour[c], a) : colour[c];
        rgba[4 * x + 3] = static_cast<uint8_t>(a);
      }
      rows.PutFromBottom(static_cast<int32_t>(fromTop ? height - first - count + k : first + k), rgba.data());
    }
  }
  return rows.Take();
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTiff(std::span<const uint8_t> file, const DecodeOptions& options, size_t bandBytes) {
  TiffFile tiff(file);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  CheckClaimedSize(width, height, options.maxPixels);
  const ColourSource source = ColourSourceOf(tiff.Get());
  if (const auto plain = PlainSamplesOf(tiff.Get())) return ReadPlain(tiff.Get(), *plain, width, height, options, source);
  return ReadThroughRgba(tiff.Get(), width, height, options, source, bandBytes);
}

PictureHead ProbeTiff(std::span<const uint8_t> file) {
  TiffFile tiff(file);
  uint16_t photometric = 0, bits = 0;
  uint32_t width = 0, height = 0;
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &height);
  const int depth = photometric != PHOTOMETRIC_PALETTE ? 24 : bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
  return {Format::Tiff, depth, width, height};
}

}  // namespace converter
