#pragma once
// The pixels of one picture as its part of the result is drawn: a band of rows at a time, in any
// order, into memory the drawing lends. A BMP (the input itself or the converter's) is read from its
// file band by band; a picture that had to be decoded or scaled whole is held in memory (or, past
// what the join holds, written to the job's folder and read from there).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "BmpBands.h"

namespace join {

class CellSource {
 public:
  virtual ~CellSource() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // The colour table when rows hold one table position per pixel (2^bits entries); empty when they
  // hold blue, green, red.
  virtual const std::vector<imaging::RgbQuad>& Table() const = 0;
  // Rows [first, first + count) from the top: the address of row `first`, each next row `stride`
  // bytes on, read into `scratch` where they must be read. Valid while `scratch` is not changed.
  // Raises when the pixels cannot be read.
  virtual const uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride, std::vector<uint8_t>& scratch) const = 0;
  // Where in its file, opened by OpenForCopy, these rows lie as a 24-bit result stores them
  // (bottom row first, no padding), for a copy in the kernel; -1 when they do not.
  virtual int64_t CopyableFrom() const { return -1; }
  virtual imaging::FileDescriptor OpenForCopy() const { return {}; }
  // The bytes of memory it holds.
  virtual size_t HeldBytes() const { return 0; }
};

// A BMP file read in bands (BmpBandReader::CanReadInBands). With `removeWhenDone` (a file the
// join made: the converter's, or a picture it put aside), the file goes with the source.
class FileCellSource : public CellSource {
 public:
  FileCellSource(std::unique_ptr<imaging::BmpBandReader> file, std::string removeWhenDone = {})
      : file_(std::move(file)), removeWhenDone_(std::move(removeWhenDone)) {}
  ~FileCellSource() override;
  int32_t Width() const override { return file_->Width(); }
  int32_t Height() const override { return file_->Height(); }
  const std::vector<imaging::RgbQuad>& Table() const override { return file_->Table(); }
  const uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride, std::vector<uint8_t>& scratch) const override {
    return file_->Rows(first, count, stride, scratch);
  }
  int64_t CopyableFrom() const override { return file_->CopyableFrom(); }
  imaging::FileDescriptor OpenForCopy() const override { return file_->OpenAgain(); }

 private:
  std::unique_ptr<imaging::BmpBandReader> file_;
  std::string removeWhenDone_;
};

// A 24-bit picture in memory.
class HeldCellSource : public CellSource {
 public:
  explicit HeldCellSource(std::unique_ptr<imaging::Bitmap> picture) : picture_(std::move(picture)) {}
  int32_t Width() const override { return picture_->Width(); }
  int32_t Height() const override { return picture_->Height(); }
  const std::vector<imaging::RgbQuad>& Table() const override { return noTable_; }
  const uint8_t* Rows(int32_t first, int32_t, ptrdiff_t& stride, std::vector<uint8_t>&) const override {
    stride = -static_cast<ptrdiff_t>(picture_->Stride());  // memory row 0 is the bottom row
    return picture_->TopDownRow(first);
  }
  size_t HeldBytes() const override { return picture_->ImageSize(); }
  const imaging::Bitmap& Picture() const { return *picture_; }

 private:
  std::unique_ptr<imaging::Bitmap> picture_;
  std::vector<imaging::RgbQuad> noTable_;
};

}  // namespace join

namespace join {

// The pixels of a picture's BMP (the input itself or the converter's) for a cell of w x h: read
// from the file in bands when it is stored row by row at that size; else read whole (and scaled
// to the cell when it must be). `info` is what ReadBmpInfo read of it. With `made`, the BMP is the
// join's own, removed when it is no longer needed. Raises as the BMP reader does.
std::unique_ptr<CellSource> OpenCellSource(const std::string& bmp, const imaging::BmpInfo& info, bool made, int32_t w,
                                           int32_t h, const imaging::BmpReadLimits& limits);

// A picture held in memory written to `path` (a new file in the job's folder) and read back from
// there in bands: a part that waits for its other pictures then holds no more than their bands.
// The file goes with the source.
std::unique_ptr<CellSource> SpillToFile(const HeldCellSource& held, const std::string& path);

}  // namespace join
