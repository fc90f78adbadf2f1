#include "NearestColourMap.h"

#include <algorithm>
#include <cstdlib>

namespace imaging {

namespace {
constexpr int kNoneDistance = 765;  // an entry this far away never wins

int Distance(int a, int b) { return std::abs(a - b); }
// Smallest and largest distance from a value to any value of lo..hi.
int MinDistance(int value, int lo, int hi) { return value < lo ? lo - value : value > hi ? value - hi : 0; }
int MaxDistance(int value, int lo, int hi) { return std::max(Distance(value, lo), Distance(value, hi)); }
}  // namespace

NearestColourMap::NearestColourMap(std::span<const RgbQuad> table) {
  entries_.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    entries_.push_back({table[i].red, table[i].green, table[i].blue, static_cast<uint16_t>(i + 1)});
  }
  isGrid_ = TryGrid();
  if (isGrid_) return;
  MakeCellKeys();
  cells_.assign(size_t{1} << (3 * (8 - kCellBits)), kUnmet);
  // Block 0 is never used (0 means unmet); then one shared block per table position.
  answers_.assign(kColoursPerCell, 0);
  for (size_t position = 0; position < entries_.size(); ++position) {
    answers_.insert(answers_.end(), kColoursPerCell, static_cast<uint16_t>(position));
  }
}

// Key of (r, g, b): cell (r, g, b high bits) above kInnerBits, the colour within the cell below.
void NearestColourMap::MakeCellKeys() {
  constexpr uint32_t low = (1u << kCellBits) - 1;
  constexpr int cellBitsPerChannel = 8 - kCellBits;
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t high = v >> kCellBits;
    key_[0][v] = (high << (kInnerBits + 2 * cellBitsPerChannel)) | ((v & low) << (2 * kCellBits));
    key_[1][v] = (high << (kInnerBits + cellBitsPerChannel)) | ((v & low) << kCellBits);
    key_[2][v] = (high << kInnerBits) | (v & low);
  }
}

// A grid: entry n (from 0) is (R[n mod nr], G[(n div nr) mod ng], B[n div (nr ng)]) for the sorted
// levels R, G, B, and the entries after the nr ng nb of the grid only repeat grid colours. The sum of
// distances then separates: the nearest entry takes the nearest level of each channel, the lower
// level on a tie, which is also the lowest entry number.
bool NearestColourMap::TryGrid() {
  if (entries_.empty()) return false;
  std::array<std::vector<int>, 3> levels;
  for (const Entry& e : entries_) {
    levels[0].push_back(e.red), levels[1].push_back(e.green), levels[2].push_back(e.blue);
  }
  for (auto& channel : levels) {
    std::sort(channel.begin(), channel.end());
    channel.erase(std::unique(channel.begin(), channel.end()), channel.end());
  }
  const size_t nr = levels[0].size(), ng = levels[1].size(), nb = levels[2].size();
  if (nr * ng * nb > entries_.size()) return false;
  for (size_t n = 0; n < nr * ng * nb; ++n) {
    const Entry& e = entries_[n];
    if (e.red != levels[0][n % nr] || e.green != levels[1][n / nr % ng] || e.blue != levels[2][n / (nr * ng)]) return false;
  }
  const size_t strides[3] = {1, nr, nr * ng};
  int worst = 0;
  for (int c = 0; c < 3; ++c) {
    int channelWorst = 0;
    for (int v = 0; v < 256; ++v) {
      size_t best = 0;
      for (size_t i = 1; i < levels[c].size(); ++i) {
        if (Distance(levels[c][i], v) < Distance(levels[c][best], v)) best = i;
      }
      key_[c][v] = static_cast<uint32_t>(best * strides[c]);
      gridDistance_[c][v] = static_cast<uint16_t>(Distance(levels[c][best], v));
      channelWorst = std::max<int>(channelWorst, gridDistance_[c][v]);
    }
    worst += channelWorst;
  }
  gridMayBeNone_ = worst >= kNoneDistance;
  return true;
}

// The entries of `from` (positions) that can be nearest to some colour of the cube of `size`
// starting at (r, g, b), into `to` as a count and positions. True when one entry is strictly
// nearer than every other for the whole cube, and no colour of it can be without an answer.
bool NearestColourMap::Candidates(int r, int g, int b, int size, const std::vector<uint16_t>& from,
                                  std::vector<uint16_t>& to) const {
  const int rHi = r + size - 1, gHi = g + size - 1, bHi = b + size - 1;
  // Every colour of the cube is within `bound` of some entry; entries further than that from the
  // whole cube can never be nearest inside it.
  int bound = kNoneDistance;
  for (size_t i = 1; i <= from[0]; ++i) {
    const Entry& e = entries_[from[i]];
    bound = std::min(bound, MaxDistance(e.red, r, rHi) + MaxDistance(e.green, g, gHi) + MaxDistance(e.blue, b, bHi));
  }
  to.assign(1, 0);
  for (size_t i = 1; i <= from[0]; ++i) {
    const Entry& e = entries_[from[i]];
    const int nearest = MinDistance(e.red, r, rHi) + MinDistance(e.green, g, gHi) + MinDistance(e.blue, b, bHi);
    if (nearest <= bound && nearest < kNoneDistance) to.push_back(from[i]);
  }
  to[0] = static_cast<uint16_t>(to.size() - 1);
  return to[0] == 1 && bound < kNoneDistance;
}

// Works out the cell of a colour. Larger cubes around it are tried first: where one entry wins a
// whole cube, all its cells are settled at once.
uint32_t NearestColourMap::Resolve(uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<uint16_t> list(entries_.size() + 1), narrower;
  list[0] = static_cast<uint16_t>(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) list[i + 1] = static_cast<uint16_t>(i);

  const int cellSize = 1 << kCellBits;
  for (int size = kLargestCube; size >= cellSize; size /= 2) {
    const int r = red & ~(size - 1), g = green & ~(size - 1), b = blue & ~(size - 1);
    const bool single = Candidates(r, g, b, size, list, narrower);
    list.swap(narrower);
    if (single) {
      const auto block = static_cast<uint32_t>((1 + list[1]) * kColoursPerCell);
      for (int cr = r; cr < r + size; cr += cellSize)
        for (int cg = g; cg < g + size; cg += cellSize)
          for (int cb = b; cb < b + size; cb += cellSize) cells_[(key_[0][cr] + key_[1][cg] + key_[2][cb]) >> kInnerBits] = block;
      return block;
    }
  }

  // Several entries can win inside the cell: work out the answer of each of its colours now, as the
  // colours of a cell tend to come together.
  const int span = cellSize - 1;
  const int rLo = red & ~span, gLo = green & ~span, bLo = blue & ~span;
  const auto start = static_cast<uint32_t>(answers_.size());
  answers_.resize(answers_.size() + kColoursPerCell);
  bool mayBeNone = false;
  for (int i = 0; i < kColoursPerCell; ++i) {
    const int r = rLo + (i >> (2 * kCellBits)), g = gLo + ((i >> kCellBits) & span), b = bLo + (i & span);
    const int32_t number = Search(r, g, b, list.data());
    mayBeNone = mayBeNone || number == 0;
    answers_[start + i] = static_cast<uint16_t>(number > 0 ? number - 1 : 0);
  }
  uint32_t& cell = cells_[(key_[0][red] + key_[1][green] + key_[2][blue]) >> kInnerBits];
  cell = start | (mayBeNone ? kMayBeNone : 0);
  return cell;
}

int32_t NearestColourMap::Search(int red, int green, int blue, const uint16_t* list) const {
  const size_t count = list ? list[0] : entries_.size();
  int best = kNoneDistance;
  int32_t bestNumber = 0;
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries_[list ? list[i + 1] : i];
    const int d = Distance(e.red, red) + Distance(e.green, green) + Distance(e.blue, blue);
    if (d < best) {
      best = d;
      bestNumber = e.number;
      if (d == 0) break;
    }
  }
  return bestNumber;
}

void NearestColourMap::MapPixels(const uint8_t* bgr, int32_t count, uint8_t* positions) {
  if (isGrid_ && !gridMayBeNone_) {
    for (int32_t i = 0; i < count; ++i, bgr += 3) {
      positions[i] = static_cast<uint8_t>(key_[0][bgr[2]] + key_[1][bgr[1]] + key_[2][bgr[0]]);
    }
    return;
  }
  if (isGrid_) {  // a grid with colours that no entry answers: rare, so no hurry
    for (int32_t i = 0; i < count; ++i, bgr += 3) {
      const int32_t number = ClosestIndex(bgr[2], bgr[1], bgr[0]);
      positions[i] = static_cast<uint8_t>(number > 0 ? number - 1 : 0);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i, bgr += 3) {
    const uint32_t key = key_[0][bgr[2]] + key_[1][bgr[1]] + key_[2][bgr[0]];
    const uint32_t cell = CellFor(key, bgr[2], bgr[1], bgr[0]) & ~kMayBeNone;
    positions[i] = static_cast<uint8_t>(answers_[cell + (key & kInnerMask)]);
  }
}

}  // namespace imaging
