// GIF through giflib: the first frame, placed on the logical screen; transparent pixels and the
// screen outside the frame take the background colour (through PictureRows).

#include <gif_lib.h>

#include <cstring>

#include "Codecs.h"
#include "PictureRows.h"

namespace converter {

namespace {

// The file's bytes that giflib reads through UserData, and the position of the next unread byte.
struct MemoryReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // A negative request is clamped to zero, and one past the end to what remains; a short count
  // tells giflib the data ran out.
  const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->at);
  std::memcpy(buffer, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

class GifFile {
 public:
  // DGifOpen reads the header at once, so a file that is not a GIF throws here; the destructor
  // then never runs, and no handle is left to close.
  explicit GifFile(std::span<const uint8_t> file) : reader_{file} {
    int error = 0;
    gif_ = DGifOpen(&reader_, ReadFromMemory, &error);
    if (!gif_) throw DecodeError(std::string("not a readable GIF: ") + GifErrorString(error));
  }
  ~GifFile() {
    int error = 0;
    DGifCloseFile(gif_, &error);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;
  GifFileType* operator->() const { return gif_; }
  GifFileType* Get() const { return gif_; }

 private:
  MemoryReader reader_;
  GifFileType* gif_ = nullptr;
};

// The rows of the frame in the order they are stored: interlaced frames come in four passes.
std::vector<int> StoredRowOrder(const GifImageDesc& frame) {
  std::vector<int> order;
  if (frame.Interlace) {
    // Interlaced rows are stored as every 8th from 0, every 8th from 4, every 4th from 2 and every
    // 2nd from 1; a 10-row frame stores 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < frame.Height; y += step) order.push_back(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) order.push_back(y);
  }
  return order;
}

// The frame on the logical screen: the screen outside it and the frame's transparent pixels are
// transparent, which PictureRows shows as the background.
std::unique_ptr<imaging::Bitmap> DrawFrame(const GifFile& gif, const GifImageDesc& frame, const ColorMapObject& colours,
                                           int transparent, const DecodeOptions& options) {
  // The rows cover the whole logical screen in 8-bit RGBA; screen rows above and below the frame
  // are cleared to transparent first.
  PictureRows rows(gif->SWidth, gif->SHeight, SampleLayout::Rgba, 8, options);
  const std::vector<uint8_t> clear(rows.RowBytes(), 0);
  for (int32_t y = 0; y < rows.Height(); ++y) {
    if (y < frame.Top || y >= frame.Top + frame.Height) rows.Put(y, clear.data());
  }
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  std::vector<uint8_t> rgba;
  for (const int frameRow : StoredRowOrder(frame)) {
    // Every line is read, even one that falls off the screen, because giflib hands them out only
    // in stored order.
    if (DGifGetLine(gif.Get(), line.data(), frame.Width) == GIF_ERROR) throw DecodeError("a damaged GIF");
    const int y = frame.Top + frameRow;
    if (y < 0 || y >= rows.Height()) continue;
    // Each row starts transparent, so columns outside the frame, the transparent index and indices
    // past the colour map all stay clear.
    rgba = clear;
    for (int i = 0; i < frame.Width; ++i) {
      const int x = frame.Left + i;
      if (x < 0 || x >= rows.Width() || line[i] == transparent || line[i] >= colours.ColorCount) continue;
      const GifColorType& c = colours.Colors[line[i]];
      uint8_t* out = &rgba[4 * size_t(x)];
      out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
    }
    rows.Put(y, rgba.data());
  }
  return rows.Take();
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeGif(std::span<const uint8_t> file, const DecodeOptions& options) {
  GifFile gif(file);
  // The screen size is checked against the limit before any raster is drawn.
  CheckClaimedSize(gif->SWidth, gif->SHeight, options.maxPixels);  // before giflib or we allocate anything for the raster
  // -1 matches no pixel index, so a frame with no Graphics Control block has no transparent
  // colour.
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.Get(), &record) == GIF_ERROR) throw DecodeError("a damaged GIF");
    if (record == TERMINATE_RECORD_TYPE) throw DecodeError("a GIF without a picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* data = nullptr;
      if (DGifGetExtension(gif.Get(), &code, &data) == GIF_ERROR) throw DecodeError("a damaged GIF");
      while (data) {
        // A Graphics Control block holds its length (4) in byte 0, the transparency flag in bit 0
        // of byte 1, and the index in byte 4; the last such block before the image wins.
        if (code == GRAPHICS_EXT_FUNC_CODE && data[0] >= 4 && (data[1] & 1)) transparent = data[4];
        if (DGifGetExtensionNext(gif.Get(), &data) == GIF_ERROR) throw DecodeError("a damaged GIF");
      }
      continue;
    }
    // Records other than extensions and image descriptors are skipped; only the first frame is
    // drawn and returned.
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.Get()) == GIF_ERROR) throw DecodeError("a damaged GIF");
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours) throw DecodeError("a GIF without colours");
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > 65535) throw DecodeError("a damaged GIF");
    return DrawFrame(gif, frame, *colours, transparent, options);
  }
}

// The colours of the first frame: its own map when it has one, else the global one.
PictureHead ProbeGif(std::span<const uint8_t> file) {
  GifFile gif(file);
  const ColorMapObject* map = gif->SColorMap;
  GifRecordType record;
  // Errors end the walk quietly here, unlike in DecodeGif, leaving the global map as the answer.
  while (DGifGetRecordType(gif.Get(), &record) != GIF_ERROR && record != TERMINATE_RECORD_TYPE) {
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.Get()) != GIF_ERROR && gif->Image.ColorMap) map = gif->Image.ColorMap;
      break;
    }
    if (record != EXTENSION_RECORD_TYPE) break;
    int code = 0;
    GifByteType* data = nullptr;
    if (DGifGetExtension(gif.Get(), &code, &data) == GIF_ERROR) break;
    while (data && DGifGetExtensionNext(gif.Get(), &data) != GIF_ERROR) {
    }
  }
  // A file with no map at all counts as 256 colours; a depth of 24 is reported as 8, since GIF
  // indices are at most 8 bits.
  const int bits = DepthOfColours(map ? map->ColorCount : 256);
  return {Format::Gif, bits == 24 ? 8 : bits, gif->SWidth, gif->SHeight};
}

}  // namespace converter
