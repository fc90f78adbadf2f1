#pragma once
// The bytes that carry an ICC profile in the two result formats whose encoders here cannot embed
// one: JPEG (TurboJPEG 2 writes no APP2) and WebP (the simple encoder writes the plain form only).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace converter {

// The profile as APP2 "ICC_PROFILE" segments, numbered from 1, each at most 65519 bytes of it;
// empty when it would take more than 255 of them.
std::vector<uint8_t> JpegIccSegments(std::span<const uint8_t> profile);
// Where the segments go in a JPEG: after SOI and the application segments that follow it (JFIF).
size_t JpegProfilePlace(std::span<const uint8_t> jpeg);

// A plain WebP (RIFF, WEBP, one VP8 or VP8L chunk) of width x height in the extended form, VP8X
// with the ICC flag, then ICCP, then the picture's chunk; empty when `plain` is not of that form
// or the result would pass a RIFF's 4 GB.
std::vector<uint8_t> WebpWithProfile(std::span<const uint8_t> plain, int32_t width, int32_t height,
                                     std::span<const uint8_t> profile);

}  // namespace converter
