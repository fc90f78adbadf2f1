/*
 * Writes the picture files the join tests feed in, each kind through the library suited to it, and
 * runs a program through the shell for the tests that drive the whole program. BMPs of 1 to 24
 * bits go through the imaging writer, while 32-bit and indexed BMPs are assembled as raw bytes by
 * MakeBmp. JPEGs come from TurboJPEG, with an EXIF block spliced in when asked; PNG, TIFF and WebP
 * come from Qt, and GIFs from giflib. Each writer creates or overwrites the file at `path`, and
 * PixelInFile and BitsPerPixelOf read the results back.
 */
#include "JoinFixtures.h"

#include <gif_lib.h>
#include <turbojpeg.h>

#include <QImage>
#include <cstdlib>
#include <stdexcept>

#include "DibSectionSave.h"

namespace join_testing {

using namespace testing_support;

void WriteBmp(const std::string& path, int width, int height, Rgb colour, int bits) {
  imaging::cDIBSection dib;
  dib.Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(dib, x, y, colour);
  // Depth 32 is built by hand: each pixel is blue, green, red and a zero byte. At four bytes a
  // pixel, every row is already a multiple of four bytes long, so no padding is needed.
  if (bits == 32) {
    BmpRecipe recipe{.width = width, .height = height, .bitsPerPixel = 32};
    for (int i = 0; i < width * height; ++i) {
      recipe.pixels.insert(recipe.pixels.end(), {uint8_t(colour.blue), uint8_t(colour.green), uint8_t(colour.red), 0});
    }
    WriteFileBytes(path, MakeBmp(recipe));
    return;
  }
  // Any depth other than 1, 4 or 8, 24 included, falls to true colour.
  const auto depth = bits == 1 ? imaging::OutputMono : bits == 4 ? imaging::Output16Colour
                     : bits == 8 ? imaging::Output256Colour : imaging::OutputTrueColour;
  std::shared_ptr<imaging::cPalette> palette;
  // The palette is left empty. A failed save throws, so a test never goes on with an input that
  // was not written.
  if (!imaging::cDIBSectionSave().Save(path, dib, palette, depth)) throw std::runtime_error("cannot write " + path);
}

void WriteIndexedBmp(const std::string& path, int width, int height, int bits, const std::vector<Rgb>& table,
                     const std::vector<int>& indices) {
  BmpRecipe recipe{.width = width, .height = height, .bitsPerPixel = static_cast<uint16_t>(bits),
                   .coloursUsed = static_cast<uint32_t>(table.size())};
  // Each table entry is stored as blue, green, red and a zero byte, the same order as the pixels
  // of the 32-bit writer.
  for (const Rgb& c : table) recipe.colourTable.insert(recipe.colourTable.end(), {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red), 0});
  // Rows are padded to a multiple of four bytes: 5 pixels at 4 bits are 20 bits, and (20 + 31) /
  // 32 * 4 gives 4 bytes.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  recipe.pixels.assign(stride * height, 0);
  for (int y = 0; y < height; ++y) {  // bottom row first
    uint8_t* row = &recipe.pixels[stride * (height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const int bit = x * bits;
      // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts by 4 and x
      // = 1 by 0 into the same byte. An index must fit in `bits` bits or it runs into its
      // neighbour.
      row[bit / 8] |= static_cast<uint8_t>(indices[size_t(y) * width + x] << (8 - bits - bit % 8));
    }
  }
  WriteFileBytes(path, MakeBmp(recipe));
}

void WriteJpeg(const std::string& path, int width, int height, Rgb colour, int orientation, Rgb corner) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int i = 0; i < width * height; ++i) {
    const Rgb c = i == 0 ? corner : colour;  // the top-left pixel marks the stored orientation
    rgb[3 * i] = uint8_t(c.red), rgb[3 * i + 1] = uint8_t(c.green), rgb[3 * i + 2] = uint8_t(c.blue);
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Quality 100 with no chroma subsampling keeps the solid colours close to the ones asked for. A
  // pitch of 0 lets TurboJPEG take the rows as width * 3 bytes apart.
  tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 100, 0);
  Bytes file(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  if (orientation != 1) {
    // APP1 "Exif": a little-endian TIFF block whose first directory holds the orientation.
    Bytes exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                  1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
    // The segment goes right after the two-byte start-of-image marker. Its length field, 34,
    // counts itself and the 32 bytes after it: the 36 bytes less the marker.
    file.insert(file.begin() + 2, exif.begin(), exif.end());
  }
  WriteFileBytes(path, file);
}

void WritePngWithAlpha(const std::string& path, int width, int height, Rgb colour, int alpha) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(qRgba(colour.red, colour.green, colour.blue, alpha));
  if (!image.save(QString::fromStdString(path), "png")) throw std::runtime_error("cannot write " + path);
}

void WriteWithQt(const std::string& path, const char* format, int width, int height, Rgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(colour.red, colour.green, colour.blue));
  if (!image.save(QString::fromStdString(path), format, 100)) throw std::runtime_error("cannot write " + path);
}

void WriteGif(const std::string& path, int width, int height, Rgb colour, int localColours) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  // Every pixel written is index 0, so the picture shows `colour` from whichever map applies; the
  // second global entry is black.
  GifColorType colours[2] = {{uint8_t(colour.red), uint8_t(colour.green), uint8_t(colour.blue)}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  // The vector has at least two entries, so data() has storage even when no local map is made. A
  // local map repeats `colour` localColours times.
  std::vector<GifColorType> local(size_t(std::max(localColours, 2)), colours[0]);
  ColorMapObject* frameMap = localColours > 0 ? GifMakeMapObject(localColours, local.data()) : nullptr;
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, frameMap);
  std::vector<GifPixelType> line(size_t(width), 0);
  for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  GifFreeMapObject(map);
  if (frameMap) GifFreeMapObject(frameMap);
  EGifCloseFile(gif, &error);
}

Rgb PixelInFile(const std::string& path, int x, int y) {
  const QImage image = LoadWithQt(path);
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p)};
}

// Offset 28 is the bit-count field of a BMP's info header, found after the 14-byte file header.
int BitsPerPixelOf(const std::string& path) { return GetU16(ReadFileBytes(path), 28); }

Outcome RunProgram(const std::string& command, const testing_support::TempDir& dir) {
  const std::string out = dir.File("stdout"), err = dir.File("stderr");
  // Standard output and error go to files in `dir`, each path in single quotes. WEXITSTATUS takes
  // the program's exit code from the status that std::system returns.
  const int raw = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
  auto text = [](const std::string& path) {
    const testing_support::Bytes bytes = testing_support::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  return {WEXITSTATUS(raw), text(out), text(err)};
}

// In single quotes for the shell; a quote inside is closed, escaped and opened again.
std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  // For example, it's becomes 'it'\''s', which the shell reads back as the one word it's.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace join_testing
