// A dynamic-Huffman deflate block (RFC 1951, 3.2.7) of literals and distance-1 matches. The piece
// is read twice: once to count the symbols, once to write them with the codes made from the counts.

#include "RunLengthDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

namespace converter {

namespace {

constexpr int kEndOfBlock = 256;
constexpr int kLiteralLengthCodes = 286;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr size_t kMinRun = 3;
constexpr size_t kMaxRun = 258;

// The length symbol of each match length 3 to 258, with its extra bits.
struct LengthSymbol {
  uint16_t symbol = 0;
  uint8_t extraBits = 0;
  uint8_t extraValue = 0;
};

std::array<LengthSymbol, kMaxRun + 1> MakeLengthSymbols() {
  constexpr std::array<uint16_t, 29> kBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::array<uint8_t, 29> kExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthSymbol, kMaxRun + 1> table{};
  for (size_t code = 0; code < kBase.size(); ++code) {
    for (size_t length = kBase[code]; length < kBase[code] + (size_t{1} << kExtra[code]) && length < kMaxRun; ++length) {
      table[length] = {static_cast<uint16_t>(257 + code), kExtra[code], static_cast<uint8_t>(length - kBase[code])};
    }
  }
  table[kMaxRun] = {285, 0, 0};  // 258 has a symbol of its own
  return table;
}

const std::array<LengthSymbol, kMaxRun + 1> kLengthSymbols = MakeLengthSymbols();

// Whether none of the six bytes from `at` on is followed by three repeats of itself: of the eight
// bytes after `at`, no three in a row equal the byte before each.
bool NoRunAfterNextSix(const uint8_t* at) {
  uint64_t next = 0, previous = 0;
  std::memcpy(&next, at + 1, 8);
  std::memcpy(&previous, at, 8);
  const uint64_t differ = next ^ previous;  // a zero byte where a byte repeats the one before
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const uint64_t same = ~(((differ & kLow7) + kLow7) | differ | kLow7);  // the top bit of each zero byte
  return (same & (same >> 8) & (same >> 16)) == 0;
}

// Calls literal(byte) or run(length) for each symbol of the piece: a byte repeated at least three
// more times after itself becomes a run of those repeats. Where a word comparison shows no run,
// six literals go to six(bytes) at once.
template <typename Literal, typename Six, typename Run>
void ForEachSymbol(std::span<const uint8_t> piece, Literal&& literal, Six&& six, Run&& run) {
  const size_t size = piece.size();
  const uint8_t* bytes = piece.data();
  size_t i = 0;
  while (i < size) {
    if (i + 9 <= size && NoRunAfterNextSix(bytes + i)) {
      six(bytes + i);
      i += 6;
      continue;
    }
    const uint8_t byte = bytes[i];
    literal(byte);
    ++i;
    size_t repeats = 0;
    while (repeats < kMaxRun && i + repeats < size && bytes[i + repeats] == byte) ++repeats;
    if (repeats >= kMinRun) {
      run(repeats);
      i += repeats;
    }
  }
}

// Optimal code lengths for the counts (a symbol counted 0 times gets none), none past `limit`: where
// the tree grows deeper, the counts are flattened and the tree built again.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> counts, int limit) {
  using Item = std::pair<uint64_t, size_t>;  // weight, node
  for (;;) {
    std::vector<size_t> parent;
    std::vector<size_t> leafSymbol;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (size_t s = 0; s < counts.size(); ++s) {
      if (counts[s] == 0) continue;
      queue.push({counts[s], parent.size()});
      parent.push_back(0);
      leafSymbol.push_back(s);
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = parent.size();
      queue.push({a.first + b.first, parent.size()});
      parent.push_back(0);
    }
    // Parents come after their children: the depths follow from the root, the last node, down.
    std::vector<uint8_t> depth(parent.size(), 0);
    for (size_t node = parent.size() - 1; node-- > 0;) depth[node] = static_cast<uint8_t>(depth[parent[node]] + 1);
    std::vector<uint8_t> lengths(counts.size(), 0);
    int longest = 0;
    for (size_t leaf = 0; leaf < leafSymbol.size(); ++leaf) {
      lengths[leafSymbol[leaf]] = depth[leaf];
      longest = std::max<int>(longest, depth[leaf]);
    }
    if (longest <= limit) return lengths;
    for (uint32_t& count : counts) count = count == 0 ? 0 : (count >> 1) | 1;
  }
}

// The canonical codes of the lengths, bit-reversed, since deflate sends a code's first bit first in
// a stream written from the low bits up.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint16_t, kMaxCodeBits + 2> countOf{};
  for (const uint8_t length : lengths) ++countOf[length];
  countOf[0] = 0;
  std::array<uint16_t, kMaxCodeBits + 2> next{};
  for (int bits = 1, code = 0; bits <= kMaxCodeBits; ++bits) {
    code = (code + countOf[bits - 1]) << 1;
    next[bits] = static_cast<uint16_t>(code);
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] == 0) continue;
    uint16_t code = next[lengths[s]]++;
    uint16_t reversed = 0;
    for (int b = 0; b < lengths[s]; ++b, code >>= 1) reversed = static_cast<uint16_t>(reversed << 1 | (code & 1));
    codes[s] = reversed;
  }
  return codes;
}

// Bits from the low end up into memory the caller made large enough (with 8 bytes to spare). Puts
// add at most 56 bits before the next Flush; Flush stores the whole bytes without a branch.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* at) : at_(at) {}
  void Put(uint32_t bits, int count) {
    pending_ |= uint64_t{bits} << count_;
    count_ += count;
  }
  void Flush() {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &pending_, sizeof pending_);
    } else {
      for (size_t i = 0; i < sizeof pending_; ++i) at_[i] = static_cast<uint8_t>(pending_ >> (8 * i));
    }
    const int bytes = count_ >> 3;
    at_ += bytes;
    pending_ = bytes == 8 ? 0 : pending_ >> (8 * bytes);
    count_ &= 7;
  }
  void PutNow(uint32_t bits, int count) {
    Put(bits, count);
    Flush();
  }
  void AlignToByte() {
    Flush();
    if (count_ > 0) *at_++ = static_cast<uint8_t>(pending_);
    count_ = 0;
    pending_ = 0;
  }
  uint8_t* At() const { return at_; }

 private:
  uint8_t* at_;
  uint64_t pending_ = 0;
  int count_ = 0;
};

struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  void Put(BitWriter& out, size_t symbol) const { out.PutNow(codes[symbol], lengths[symbol]); }
};

// Every code needs two symbols at least to be complete, which inflaters demand.
Code MakeCode(std::vector<uint32_t> counts, int limit) {
  for (size_t s = 0; std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c > 0; }) < 2; ++s) {
    if (counts[s] == 0) counts[s] = 1;
  }
  Code code{CodeLengths(std::move(counts), limit), {}};
  code.codes = CanonicalCodes(code.lengths);
  return code;
}

// The code lengths of both codes as code-length symbols: 16 repeats the last length 3 to 6 times,
// 17 and 18 give 3 to 10 and 11 to 138 zeros. Each is the symbol and the value of its extra bits.
std::vector<std::pair<uint8_t, uint8_t>> CodeLengthSymbols(const std::vector<uint8_t>& lengths) {
  std::vector<std::pair<uint8_t, uint8_t>> symbols;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t value = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      while (run >= 11) {
        const size_t take = std::min<size_t>(run, 138);
        symbols.push_back({18, static_cast<uint8_t>(take - 11)});
        run -= take;
      }
      if (run >= 3) {
        symbols.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      symbols.push_back({value, 0});
      --run;
      while (run >= 3) {
        const size_t take = std::min<size_t>(run, 6);
        symbols.push_back({16, static_cast<uint8_t>(take - 3)});
        run -= take;
      }
    }
    for (; run > 0; --run) symbols.push_back({value, 0});
  }
  return symbols;
}

// The block's header: its type and the two codes, told by a third.
void PutHeader(BitWriter& out, bool last, const Code& literals, const Code& distances) {
  static constexpr std::array<uint8_t, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  size_t literalCount = kLiteralLengthCodes;
  while (literalCount > 257 && literals.lengths[literalCount - 1] == 0) --literalCount;
  std::vector<uint8_t> all(literals.lengths.begin(), literals.lengths.begin() + static_cast<ptrdiff_t>(literalCount));
  all.insert(all.end(), distances.lengths.begin(), distances.lengths.end());
  const auto symbols = CodeLengthSymbols(all);
  std::vector<uint32_t> counts(19, 0);
  for (const auto& symbol : symbols) ++counts[symbol.first];
  const Code lengthCode = MakeCode(counts, kMaxCodeLengthBits);
  size_t orderCount = kOrder.size();
  while (orderCount > 4 && lengthCode.lengths[kOrder[orderCount - 1]] == 0) --orderCount;

  out.Put(last ? 1 : 0, 1);
  out.Put(2, 2);  // dynamic Huffman codes
  out.Put(static_cast<uint32_t>(literalCount - 257), 5);
  out.Put(static_cast<uint32_t>(distances.lengths.size() - 1), 5);
  out.Put(static_cast<uint32_t>(orderCount - 4), 4);
  out.Flush();
  for (size_t i = 0; i < orderCount; ++i) out.PutNow(lengthCode.lengths[kOrder[i]], 3);
  for (const auto& [symbol, extra] : symbols) {
    lengthCode.Put(out, symbol);
    if (symbol >= 16) out.PutNow(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
  }
}

}  // namespace

void DeflateRunLength(std::span<const uint8_t> piece, bool last, std::vector<uint8_t>& out) {
  std::vector<uint32_t> counts(kLiteralLengthCodes, 0);
  // Four tables in turn, so that a byte that repeats does not wait on its own last count.
  std::array<std::array<uint32_t, 256>, 4> literalCounts{};
  size_t turn = 0;
  const auto count = [&](uint8_t byte) { ++literalCounts[turn++ & 3][byte]; };
  ForEachSymbol(
      piece, count,
      [&](const uint8_t* six) {
        for (int k = 0; k < 6; ++k) count(six[k]);
      },
      [&counts](size_t run) { ++counts[kLengthSymbols[run].symbol]; });
  for (const auto& table : literalCounts) {
    for (size_t b = 0; b < 256; ++b) counts[b] += table[b];
  }
  counts[kEndOfBlock] = 1;
  const Code literals = MakeCode(std::move(counts), kMaxCodeBits);
  const Code distances = MakeCode({1, 1}, kMaxCodeBits);  // distance 1 only; a second code completes it

  // At most 15 bits a byte plus the header (under 600 bytes): twice the piece is room enough.
  const size_t start = out.size();
  out.resize(start + 2 * piece.size() + 1024);
  BitWriter bits(out.data() + start);
  PutHeader(bits, last, literals, distances);
  // A symbol's code and length in one entry: one load for each literal.
  std::array<uint32_t, kLiteralLengthCodes> entries{};
  for (size_t s = 0; s < entries.size(); ++s) entries[s] = uint32_t{literals.codes[s]} | uint32_t{literals.lengths[s]} << 16;
  const uint32_t distanceOne = uint32_t{distances.codes[0]} | uint32_t{distances.lengths[0]} << 16;
  const auto put = [&bits](uint32_t entry) { bits.Put(entry & 0xFFFF, static_cast<int>(entry >> 16)); };
  ForEachSymbol(
      piece,
      [&](uint8_t byte) {
        put(entries[byte]);
        bits.Flush();
      },
      [&](const uint8_t* six) {  // three codes of at most 15 bits fit between flushes
        put(entries[six[0]]);
        put(entries[six[1]]);
        put(entries[six[2]]);
        bits.Flush();
        put(entries[six[3]]);
        put(entries[six[4]]);
        put(entries[six[5]]);
        bits.Flush();
      },
      [&](size_t run) {  // at most 15 + 5 + 15 bits, flushed in two steps
        const LengthSymbol& length = kLengthSymbols[run];
        put(entries[length.symbol]);
        bits.Put(length.extraValue, length.extraBits);
        bits.Flush();
        put(distanceOne);
        bits.Flush();
      });
  put(entries[kEndOfBlock]);
  bits.Flush();
  if (!last) {  // an empty stored block: three header bits, the byte boundary, its length and check
    bits.PutNow(0, 3);
    bits.AlignToByte();
    for (const uint8_t byte : {0x00, 0x00, 0xFF, 0xFF}) bits.PutNow(byte, 8);
  }
  bits.AlignToByte();
  out.resize(static_cast<size_t>(bits.At() - out.data()));
}

}  // namespace converter
