#pragma once
// The sizes a HEIF file's HEVC streams are coded at, read from the sequence parameter sets in its
// hvcC boxes. The HEVC decoder allocates by these sizes, not by the sizes the container states, so
// a file of a few hundred bytes could claim gigabytes there: they are checked before decoding.

#include <cstdint>
#include <span>
#include <vector>

namespace converter {

struct CodedSize {
  uint64_t width = 0, height = 0;
};

// Every box of the given type ("ispe", "hvcC"), found by a walk of the boxes that hold others.
std::vector<std::span<const uint8_t>> BoxesOfType(std::span<const uint8_t> file, const char type[4]);

// The coded sizes of the sequence parameter sets in the file's hvcC boxes (those it can read).
std::vector<CodedSize> HevcCodedSizes(std::span<const uint8_t> file);

// The sizes the file's ispe boxes state.
std::vector<CodedSize> StatedSizes(std::span<const uint8_t> file);

}  // namespace converter
