#pragma once
// Deflate of filtered colour rows, several times faster than zlib: literals and runs of a repeated
// byte (matches at distance 1), what zlib's run-length strategy finds, coded as one block with
// Huffman codes made for the piece. On filtered photographs longer matches are rare and cost more
// than they save; flat areas filter to runs of zeros.

#include <cstdint>
#include <span>
#include <vector>

namespace converter {

// Appends the piece to `out` as raw deflate data: one block, the stream's final one when `last`;
// otherwise followed by an empty stored block, so that the data ends on a byte boundary and the
// next piece's blocks can follow it (as zlib's sync flush does).
void DeflateRunLength(std::span<const uint8_t> piece, bool last, std::vector<uint8_t>& out);

}  // namespace converter
