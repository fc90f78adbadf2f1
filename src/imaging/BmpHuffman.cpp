// OS/2 Huffman 1D pixel data: the one-dimensional code of fax machines (CCITT T.4 modified
// Huffman), most significant bit first. Each line is a series of runs, white first, then black,
// white and so on; a run is any number of make-up codes (multiples of 64) and one terminating code
// (0 to 63). An end-of-line code (eleven or more zeros and a one) may stand before a line, or end a
// line early. White runs take table position 0, black runs position 1. A code that is none of
// these, or data that ends before the last line does, makes the picture invalid.

#include <array>
#include <vector>

#include "BmpLayout.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

struct Code {
  int run;
  const char* bits;
};

constexpr Code kWhiteCodes[] = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"}, {6, "1110"},
    {7, "1111"}, {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"}, {12, "001000"}, {13, "000011"},
    {14, "110100"}, {15, "110101"}, {16, "101010"}, {17, "101011"}, {18, "0100111"}, {19, "0001100"},
    {20, "0001000"}, {21, "0010111"}, {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"},
    {26, "0010011"}, {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"},
    {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"}, {37, "00010110"},
    {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"},
    {44, "00101101"}, {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"},
    {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"},
    {62, "00110011"}, {63, "00110100"},
    {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"}, {384, "00110111"},
    {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"}, {704, "011001100"},
    {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

constexpr Code kBlackCodes[] = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"}, {6, "0010"}, {7, "00011"},
    {8, "000101"}, {9, "000100"}, {10, "0000100"}, {11, "0000101"}, {12, "0000111"}, {13, "00000100"},
    {14, "00000111"}, {15, "000011000"}, {16, "0000010111"}, {17, "0000011000"}, {18, "0000001000"},
    {19, "00001100111"}, {20, "00001101000"}, {21, "00001101100"}, {22, "00000110111"}, {23, "00000101000"},
    {24, "00000010111"}, {25, "00000011000"}, {26, "000011001010"}, {27, "000011001011"}, {28, "000011001100"},
    {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"}, {32, "000001101010"}, {33, "000001101011"},
    {34, "000011010010"}, {35, "000011010011"}, {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"},
    {39, "000011010111"}, {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"}, {48, "000001100100"},
    {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"}, {52, "000000100100"}, {53, "000000110111"},
    {54, "000000111000"}, {55, "000000100111"}, {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"},
    {59, "000000101011"}, {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"}, {320, "000000110011"},
    {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"}, {576, "0000001101101"},
    {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"}, {832, "0000001001101"},
    {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"}, {1088, "0000001110101"},
    {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"}, {1600, "0000001011011"},
    {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes of either colour for the longest runs.
constexpr Code kSharedCodes[] = {
    {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"}, {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

constexpr int kLongestCode = 13;

struct Entry {
  int16_t run = 0;
  uint8_t length = 0;  // 0: no code begins so
};
using CodeTable = std::array<Entry, size_t{1} << kLongestCode>;

// Every 13-bit sequence that begins with a code names that code.
template <size_t N>
void AddCodes(const Code (&codes)[N], CodeTable& table) {
  for (const Code& code : codes) {
    unsigned value = 0, length = 0;
    for (const char* b = code.bits; *b; ++b, ++length) value = value << 1 | unsigned(*b == '1');
    const unsigned first = value << (kLongestCode - length), count = 1u << (kLongestCode - length);
    for (unsigned i = 0; i < count; ++i) table[first + i] = {static_cast<int16_t>(code.run), static_cast<uint8_t>(length)};
  }
}

const CodeTable& TableFor(bool white) {
  static const auto tables = [] {
    std::array<CodeTable, 2> made{};
    AddCodes(kWhiteCodes, made[0]);
    AddCodes(kSharedCodes, made[0]);
    AddCodes(kBlackCodes, made[1]);
    AddCodes(kSharedCodes, made[1]);
    return made;
  }();
  return tables[white ? 0 : 1];
}

class HuffmanDecoder {
 public:
  HuffmanDecoder(std::vector<uint8_t> data, const BmpLayout& layout, Bitmap& picture) : data_(std::move(data)), picture_(picture) {
    for (size_t i = 0; i < 2; ++i) {
      const RgbQuad c = i < layout.colourTable.size() ? layout.colourTable[i] : RgbQuad{};  // past the table: black
      colours_[i] = {c.blue, c.green, c.red};
    }
  }

  // Lines are stored from the bottom row up, as the bitmap's memory rows are.
  void Decode() {
    for (int32_t row = 0; row < picture_.Height(); ++row) DecodeLine(picture_.MemoryRow(row));
  }

 private:
  void DecodeLine(uint8_t* bgr) {
    const int64_t width = picture_.Width();
    int64_t x = 0;
    bool white = true;
    while (x < width) {
      if (Left() == 0) Raise(ErrInvalidPicture);
      if (Peek(8) == 0) {  // no code has so many zeros: an end of line
        SkipEndOfLine();
        if (x == 0) continue;
        return;
      }
      const int64_t run = Run(white);
      const uint8_t* colour = colours_[white ? 0 : 1].data();
      for (const int64_t end = std::min(width, x + run); x < end; ++x) std::copy(colour, colour + 3, bgr + 3 * x);  // cut at the edge
      white = !white;
    }
  }

  // Make-up codes and the terminating code of one run of the colour.
  int64_t Run(bool white) {
    int64_t run = 0;
    for (;;) {
      const Entry entry = TableFor(white)[Peek(kLongestCode)];
      if (entry.length == 0 || entry.length > Left()) Raise(ErrInvalidPicture);
      at_ += entry.length;
      run += entry.run;
      if (entry.run < 64) return run;
      if (run > (int64_t{1} << 31)) Raise(ErrInvalidPicture);
    }
  }

  void SkipEndOfLine() {
    while (Left() > 0 && Peek(1) == 0) ++at_;
    if (Left() == 0) Raise(ErrInvalidPicture);
    ++at_;  // the one that ends it
  }

  uint64_t Left() const { return 8 * uint64_t(data_.size()) - at_; }

  // The next `count` bits, zeros past the end of the data.
  unsigned Peek(int count) const {
    unsigned bits = 0;
    for (int i = 0; i < count; ++i) {
      const uint64_t at = at_ + i;
      const unsigned bit = at / 8 < data_.size() ? (data_[at / 8] >> (7 - at % 8)) & 1u : 0u;
      bits = bits << 1 | bit;
    }
    return bits;
  }

  std::vector<uint8_t> data_;
  uint64_t at_ = 0;  // in bits
  Bitmap& picture_;
  std::array<std::array<uint8_t, 3>, 2> colours_{};
};

}  // namespace

void DecodeHuffmanPixels(const ByteSource& source, const BmpLayout& layout, Bitmap& picture) {
  std::vector<uint8_t> data(source.Size() - layout.pixelOffset);
  if (!source.Read(layout.pixelOffset, data.data(), data.size())) Raise(ErrInvalidPicture);
  HuffmanDecoder(std::move(data), layout, picture).Decode();
}

}  // namespace imaging
