// The run-length deflate coder: whatever the bytes, pieces coded one after another are one stream
// that zlib inflates back to them, its Adler-32 check included.

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <random>

#include "RunLengthDeflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A zlib stream of the bytes, coded in `pieces` pieces of about equal size.
Bytes ZlibStream(const Bytes& bytes, size_t pieces) {
  Bytes stream{0x78, 0x01};
  size_t at = 0;
  for (size_t p = 0; p < pieces; ++p) {
    const size_t size = p + 1 == pieces ? bytes.size() - at : bytes.size() / pieces;
    converter::DeflateRunLength({bytes.data() + at, size}, p + 1 == pieces, stream);
    at += size;
  }
  const uLong adler = adler32(1, bytes.data(), static_cast<uInt>(bytes.size()));
  for (const int shift : {24, 16, 8, 0}) stream.push_back(static_cast<uint8_t>(adler >> shift));
  return stream;
}

TEST(RunLengthDeflate, ZlibInflatesEveryKindOfPieceBack) {
  std::mt19937 random(5);
  const auto make = [&random](size_t size, auto byteAt) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(byteAt(i));
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  } const cases[] = {
      {"nothing", {}},
      {"one byte", {42}},
      {"runs of 2 to 4, where a run begins", {1, 1, 2, 2, 2, 3, 3, 3, 3, 4}},
      {"one value, runs past 258", make(1000, [](size_t) { return 0; })},
      {"runs of every length to 300", make(45150, [](size_t i) {
         size_t length = 1;  // runs of 1, 2, 3, ... bytes, each of the next value
         while (i >= length) i -= length++;
         return length % 256;
       })},
      {"noise", make(200000, [&random](size_t) { return random(); })},
      {"sparse", make(200000, [&random](size_t) { return random() % 40 == 0 ? random() : 0; })},
      {"three values", make(200000, [&random](size_t) { return random() % 3; })},
      {"skewed: codes past 15 bits before limiting", make(300000, [](size_t i) {
         const size_t rank = static_cast<size_t>(std::countr_zero(i | (size_t{1} << 18)));
         return rank * 7 + i % 2;  // 19 symbols, each half as frequent as the one before
       })},
  };
  for (const Case& c : cases) {
    for (const size_t pieces : {1, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(pieces) + " pieces");
      const Bytes stream = ZlibStream(c.bytes, pieces);
      Bytes back(c.bytes.size() + 1);
      uLongf size = back.size();
      ASSERT_EQ(uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
      back.resize(size);
      EXPECT_EQ(back, c.bytes);
    }
  }
}

}  // namespace
