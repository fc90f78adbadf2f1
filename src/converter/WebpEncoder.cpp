// WebP results. libwebp's encoder takes the whole picture at once, so this one gathers the rows
// (3 bytes a pixel, at most 16383 x 16383) and encodes when the last has come.

#include <webp/encode.h>

#include <algorithm>
#include <cerrno>

#include "FileDescriptor.h"
#include "FormatEncoders.h"
#include "ProfileChunks.h"

namespace converter {

namespace {

// Rows may come in bands of any size; each is copied into its place in bgr_, and nothing is
// encoded until Finish.
class WebpEncoder final : public BandEncoder {
 public:
  WebpEncoder(imaging::FileDescriptor file, const EncodeSettings& settings)
      : file_(std::move(file)),
        settings_(settings),
        rowBytes_(3 * static_cast<size_t>(settings.width)),
        colour_(settings),
        rows_(settings.height),
        bgr_(rowBytes_ * static_cast<size_t>(settings.height)) {}

  // The band's first row is where rows_ stands now, and the count is cut to what rows_.Take
  // allows, so rows beyond the picture's height are dropped.
  void WriteRows(const uint8_t* first, ptrdiff_t stride, int32_t count) override {
    const int32_t at = rows_.Next();
    count = rows_.Take(count);
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* row = colour_.Of(first + stride * i);
      std::copy(row, row + rowBytes_, bgr_.begin() + static_cast<ptrdiff_t>(rowBytes_ * static_cast<size_t>(at + i)));
    }
  }

  // The file is closed whether or not encoding ran; encoding is skipped when fewer rows came than
  // the height, and both must succeed for true.
  bool Finish() override {
    const bool written = rows_.Complete() && Encode();
    return file_.Close() && written;
  }

 private:
  bool Encode() {
    uint8_t* encoded = nullptr;
    const int stride = static_cast<int>(rowBytes_);
    // A quality of 100 or more chooses lossless encoding; below that the quality goes to the lossy
    // encoder as a float, so 90 becomes 90.0f.
    const size_t size =
        settings_.quality >= 100
            ? WebPEncodeLosslessBGR(bgr_.data(), settings_.width, settings_.height, stride, &encoded)
            : WebPEncodeBGR(bgr_.data(), settings_.width, settings_.height, stride, static_cast<float>(settings_.quality), &encoded);
    bool written = false;
    // A size of 0 means libwebp failed, and written stays false.
    if (size > 0 && settings_.profile.empty()) {
      written = file_.WriteAll(encoded, size);
    } else if (size > 0) {
      // With a profile, the encoded bytes are wrapped with it; an empty result counts as a
      // failure.
      const auto extended = WebpWithProfile({encoded, size}, settings_.width, settings_.height, settings_.profile);
      written = !extended.empty() && file_.WriteAll(extended.data(), extended.size());
    }
    // The encoder's buffer is released on every path, whether or not it was written.
    WebPFree(encoded);
    return written;
  }

  imaging::FileDescriptor file_;
  EncodeSettings settings_;
  size_t rowBytes_;
  ColourRows colour_;
  RowCount rows_;
  std::vector<uint8_t> bgr_;  // the whole picture, top row first
};

}  // namespace

std::unique_ptr<BandEncoder> OpenWebpEncoder(const std::string& path, const EncodeSettings& settings) {
  // Checked before the file is created, so a picture too large for WebP leaves no file behind and
  // the caller sees EINVAL.
  if (settings.width > WEBP_MAX_DIMENSION || settings.height > WEBP_MAX_DIMENSION) {
    errno = EINVAL;
    return nullptr;
  }
  imaging::FileDescriptor file = imaging::FileDescriptor::CreateForWriting(path);
  if (!file.IsValid()) return nullptr;
  return std::make_unique<WebpEncoder>(std::move(file), settings);
}

}  // namespace converter
