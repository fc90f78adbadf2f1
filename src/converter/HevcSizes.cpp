/*
 * Finds boxes of a HEIF file by a walk that enters only meta, iprp and ipco. It then reads the
 * coded picture size from each HEVC sequence parameter set in hvcC boxes, and the stated size from
 * each ispe box. Bits drops emulation-prevention bytes and then reads bits most significant first.
 * Every read past the end gives nullopt, so a truncated parameter set is skipped rather than
 * misread.
 */
#include "HevcSizes.h"

#include <cstring>
#include <optional>

#include "ByteOrder.h"

namespace converter {

namespace {


void Walk(std::span<const uint8_t> bytes, const char type[4], std::vector<std::span<const uint8_t>>& found, int depth) {
  size_t at = 0;
  // Nesting is cut off after 8 levels, and fewer than 8 bytes left cannot hold a box header.
  while (depth < 8 && at + 8 <= bytes.size()) {
    uint64_t size = imaging::Read32(&bytes[at], false);
    size_t header = 8;
    // A size of 1 means a 64-bit size follows the type; 0 means the box runs to the end of the
    // span.
    if (size == 1) {
      if (at + 16 > bytes.size()) return;
      size = uint64_t{imaging::Read32(&bytes[at + 8], false)} << 32 | imaging::Read32(&bytes[at + 12], false);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    // A box too small for its header or running past its parent ends the walk at this level. Since
    // size is then at least 8, at always moves forward.
    if (size < header || size > bytes.size() - at) return;
    const auto box = bytes.subspan(at + header, size - header);
    const char* name = reinterpret_cast<const char*>(&bytes[at + 4]);
    // A matching box is recorded and, if it is also one of the containers below, still entered.
    if (std::memcmp(name, type, 4) == 0) found.push_back(box);
    if (std::memcmp(name, "meta", 4) == 0 && box.size() >= 4) Walk(box.subspan(4), type, found, depth + 1);  // a full box
    if (std::memcmp(name, "iprp", 4) == 0 || std::memcmp(name, "ipco", 4) == 0) Walk(box, type, found, depth + 1);
    at += size;
  }
}

// Bits of a NAL unit's payload, with the emulation-prevention bytes (00 00 03) taken out.
class Bits {
 public:
  explicit Bits(std::span<const uint8_t> nal) {
    int zeros = 0;
    for (const uint8_t byte : nal) {
      // After two zeros a 03 is dropped and the count of zeros restarts: 00 00 03 01 becomes 00 00
      // 01.
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      bytes_.push_back(byte);
    }
  }
  std::optional<uint32_t> Read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      if (at_ / 8 >= bytes_.size()) return std::nullopt;
      value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
    }
    return value;
  }
  bool Skip(int count) {
    // The position moves even past the end; callers give up on false.
    at_ += static_cast<size_t>(count);
    return at_ <= 8 * bytes_.size();
  }
  // Exp-Golomb, as the parameter sets code their numbers.
  std::optional<uint64_t> ReadExpGolomb() {
    // For the bits 00101 there are 2 zeros, then the 2 bits 01 give 1, so the value is 2^2 - 1 + 1
    // = 4.
    int zeros = 0;
    for (;;) {
      const auto bit = Read(1);
      if (!bit) return std::nullopt;
      if (*bit) break;
      if (++zeros > 32) return std::nullopt;
    }
    const auto rest = Read(zeros);
    if (!rest) return std::nullopt;
    return (uint64_t{1} << zeros) - 1 + *rest;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// The picture size of a sequence parameter set (its NAL header included).
std::optional<CodedSize> SpsSize(std::span<const uint8_t> nal) {
  Bits bits(nal);
  if (!bits.Skip(16 + 4)) return std::nullopt;  // NAL header, sps_video_parameter_set_id
  // This is sps_max_sub_layers_minus1, from 0 to 7, so arrays of 8 hold every flag.
  const auto subLayers = bits.Read(3);
  if (!subLayers || !bits.Skip(1 + 88 + 8)) return std::nullopt;  // nesting flag, general profile and level
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (uint32_t i = 0; i < *subLayers; ++i) {
    const auto profile = bits.Read(1), level = bits.Read(1);
    if (!profile || !level) return std::nullopt;
    profilePresent[i] = *profile, levelPresent[i] = *level;
  }
  // When any sub-layer flags were read, reserved 2-bit fields pad them out to eight.
  if (*subLayers > 0 && !bits.Skip(2 * (8 - static_cast<int>(*subLayers)))) return std::nullopt;
  for (uint32_t i = 0; i < *subLayers; ++i) {
    if (!bits.Skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0))) return std::nullopt;
  }
  // sps_seq_parameter_set_id and chroma_format_idc; a value of 3 is followed by
  // separate_colour_plane_flag.
  const auto id = bits.ReadExpGolomb(), chroma = bits.ReadExpGolomb();
  if (!id || !chroma || (*chroma == 3 && !bits.Read(1))) return std::nullopt;
  // pic_width_in_luma_samples and pic_height_in_luma_samples: the coded size, before any
  // conformance-window cropping.
  const auto width = bits.ReadExpGolomb(), height = bits.ReadExpGolomb();
  if (!width || !height) return std::nullopt;
  return CodedSize{*width, *height};
}

}  // namespace

std::vector<std::span<const uint8_t>> BoxesOfType(std::span<const uint8_t> file, const char type[4]) {
  std::vector<std::span<const uint8_t>> found;
  Walk(file, type, found, 0);
  return found;
}

std::vector<CodedSize> HevcCodedSizes(std::span<const uint8_t> file) {
  std::vector<CodedSize> sizes;
  for (const auto box : BoxesOfType(file, "hvcC")) {
    // Byte 22 of hvcC counts the arrays of NAL units that follow the fixed fields.
    if (box.size() < 23) continue;
    size_t at = 23;  // after the decoder configuration's fixed fields and its count of arrays
    for (int array = 0; array < box[22] && at + 3 <= box.size(); ++array) {
      // The low 6 bits of each array's first byte are its NAL unit type; the bits above are flags.
      const int nalType = box[at] & 0x3F;
      const size_t count = size_t(box[at + 1]) << 8 | box[at + 2];
      at += 3;
      for (size_t n = 0; n < count && at + 2 <= box.size(); ++n) {
        const size_t length = size_t(box[at]) << 8 | box[at + 1];
        at += 2;
        // A length past the box stops the reading of this array.
        if (length > box.size() - at) break;
        if (nalType == 33) {  // a sequence parameter set
          // A parameter set that cannot be read gives no size and is passed over.
          if (const auto size = SpsSize(box.subspan(at, length))) sizes.push_back(*size);
        }
        at += length;
      }
    }
  }
  return sizes;
}

std::vector<CodedSize> StatedSizes(std::span<const uint8_t> file) {
  std::vector<CodedSize> sizes;
  for (const auto box : BoxesOfType(file, "ispe")) {
    // ispe is a full box: its width and height come after 4 bytes of version and flags.
    if (box.size() >= 12) sizes.push_back({imaging::Read32(&box[4], false), imaging::Read32(&box[8], false)});
  }
  return sizes;
}

}  // namespace converter
