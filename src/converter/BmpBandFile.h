#pragma once
// The converter's BMP file: 24 bits, written under a temporary name beside its place, band by band
// at each band's offset, and put in place by Commit. Dropped when never committed, so a failure
// never leaves a partial picture. Failures throw DecodeError("<path>: why"); a folder that has no
// room left throws NoRoomError, which is the machine's failure, not the picture's.

#include <string>

#include "Bitmap.h"
#include "Codecs.h"
#include "PictureBands.h"

namespace converter {

class NoRoomError : public DecodeError {
 public:
  using DecodeError::DecodeError;
};

class BmpBandFile final : public PictureBands {
 public:
  explicit BmpBandFile(std::string path);
  ~BmpBandFile() override;
  BmpBandFile(const BmpBandFile&) = delete;
  BmpBandFile& operator=(const BmpBandFile&) = delete;

  // Creates the temporary file with the headers of a width x height picture.
  void Start(int32_t width, int32_t height) override;
  void Put(int32_t top, int32_t count, const uint8_t* rows) override;
  // Puts the finished file in its place.
  void Commit();

  // A whole picture: Start, one band, Commit.
  void WriteWhole(const imaging::Bitmap& picture);

 private:
  void WriteAt(const uint8_t* bytes, size_t size, size_t offset);
  [[noreturn]] void Fail(const std::string& why);
  // A write or close that failed with `error` (ENOSPC and EDQUOT: no room in the folder).
  [[noreturn]] void FailWriting(int error);

  std::string path_, temporary_;
  int fd_ = -1;
  int32_t height_ = 0;
  size_t stride_ = 0, pixelOffset_ = 0;
};

}  // namespace converter
