#pragma once
// A JPEG's header through TurboJPEG, and its rows through libjpeg a few at a time. The rows come
// out exactly as TurboJPEG's whole-picture decode gives them (same settings, same scan limit, same
// idea of damage), so a picture read in bands equals the one decoded whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace converter {

struct JpegHeader {
  int width = 0, height = 0;
  int colourspace = 0;  // TurboJPEG's TJCS_ value
  bool Inks() const;    // CMYK or YCCK
  bool Grey() const;
};

// Throws DecodeError("not a readable JPEG: ...") for a header TurboJPEG refuses (also one that
// only warns).
JpegHeader ReadJpegHeader(std::span<const uint8_t> file);

class JpegScanlines {
 public:
  // Starts decoding into samples of `colourSpace` (libjpeg's JCS_EXT_BGR, JCS_GRAYSCALE or
  // JCS_CMYK); a progressive picture is read whole here. The file must outlive this.
  JpegScanlines(std::span<const uint8_t> file, int colourSpace);
  ~JpegScanlines();
  JpegScanlines(const JpegScanlines&) = delete;
  JpegScanlines& operator=(const JpegScanlines&) = delete;

  // The next `count` rows of `rowBytes` samples, top first. Throws DecodeError("damaged JPEG data:
  // ...") for a fatal error. Data that fails after a mere warning is kept as TurboJPEG keeps it:
  // the rows not decoded are zero samples.
  void Read(uint8_t* const* rows, int count, size_t rowBytes);
  // After the last row: reads the data to its end; throws DecodeError for damage found there and
  // for data that ended before the picture did (libjpeg only warns of it and makes the rest grey).
  void Finish();

 private:
  struct State;
  void Stop();  // after libjpeg gave up: throws for damage, else keeps zero samples from here on
  std::unique_ptr<State> state_;
};

}  // namespace converter
