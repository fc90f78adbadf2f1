/*
 * Builds a palette by octree quantization, and Begin must come before any colours are added.
 * AddPixels walks each colour down the tree through AddColour. While the leaves outnumber the
 * allowed colours, ReduceTree merges the children of the deepest reducible node into it. Nodes
 * live in nodes_ under 1-based numbers, and 0 means none. Freed nodes are chained through nextNode
 * into freeList_, and NewNode hands them out again. A hashed cache of colours skips the walk until
 * a reduction bumps version_. End, and Colours through it, average each leaf's sums into a colour
 * and drop the cache.
 */
#include "OctreePalette.h"

#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

namespace {
constexpr int32_t kInitialRoom = 50;
}  // namespace

OctreePalette::Node& OctreePalette::NodeAt(int32_t number) {
  // Number 0 marks an empty child or the end of a list, so only 1 up to size - 1 name nodes.
  if (number < 1 || static_cast<size_t>(number) >= nodes_.size()) Raise(ErrSubscript);
  return nodes_[static_cast<size_t>(number)];
}

int32_t& OctreePalette::ReducibleHead(int32_t level) {
  if (level < 1 || level > 8) Raise(ErrSubscript);
  return reducibleHeads_[static_cast<size_t>(level - 1)];
}

void OctreePalette::Erase() {
  nodes_.clear();
  freeList_ = 0;
}

void OctreePalette::Begin(int32_t colours, int32_t levels) {
  if (levels < 0 || levels > 255) Raise(ErrOverflow);  // the number of levels is a byte
  levels_ = static_cast<uint8_t>(levels);
  // Slot 0 is unused and node 1 is the root, hence nodeCount_ 1.
  nodes_.assign(kInitialRoom + 1, Node{});
  nodeCount_ = 1;
  freeList_ = 0;
  leafCount_ = 0;
  reducibleHeads_.fill(0);
  colours_ = colours;
  // A colour met again while the tree has not been reduced since ends in the same leaf: its walk
  // down the tree is skipped. The answer is the same; pictures repeat their colours a great deal.
  remembered_.assign(4096, Remembered{});
  version_ = 1;
}

bool OctreePalette::AddPixels(const uint8_t* row, int32_t count, const std::function<bool()>& goOn) {
  for (int32_t x = 0; x + 2 < 3 * count; x += 3) {
    const uint8_t r = row[x + 2], g = row[x + 1], b = row[x];
    const uint32_t colour = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    // Multiplying by 2654435761 and keeping the top 12 bits spreads the colours over the 4096
    // slots.
    Remembered& slot = remembered_[(colour * 2654435761u) >> 20];
    // A slot stored before the last reduction carries an older version_ and may name a merged
    // leaf, so it is ignored.
    if (slot.colour == colour && slot.version == version_) {
      Node& leaf = nodes_[static_cast<size_t>(slot.leaf)];
      leaf.pixelCount += 1;
      leaf.redSum += r;
      leaf.greenSum += g;
      leaf.blueSum += b;
      continue;
    }
    const int32_t leaf = AddColour(1, 1, {}, {}, {}, r, g, b);
    bool reduced = true;
    const uint64_t before = version_;
    while (leafCount_ > colours_) {
      reduced = ReduceTree();
      if (!reduced) break;
      ++version_;
    }
    // A colour is remembered only when no reduction followed its walk, since a reduction may free
    // the leaf it names.
    if (version_ == before) slot = {colour, leaf, version_};
    // goOn is asked only when no reduction was possible; returning false stops the add.
    if (!reduced && goOn && !goOn()) return false;
  }
  return true;
}

std::vector<OctreePalette::Leaf> OctreePalette::End() {
  std::vector<Leaf> leaves;
  for (int32_t i = 1; static_cast<size_t>(i) < nodes_.size(); ++i) {
    const Node& node = nodes_[static_cast<size_t>(i)];
    if (!node.isLeaf) continue;
    const double count = node.pixelCount;
    // Sums of red 300, green 450 and blue 30 over 3 pixels give the colour (100, 150, 10).
    leaves.push_back({i, {RoundToByte(node.blueSum / count), RoundToByte(node.greenSum / count),
                          RoundToByte(node.redSum / count), 0}});
  }
  remembered_.clear();
  remembered_.shrink_to_fit();
  return leaves;
}

std::vector<RgbQuad> OctreePalette::Colours() {
  std::vector<RgbQuad> colours;
  for (const Leaf& leaf : End()) colours.push_back(leaf.colour);
  return colours;
}

int32_t OctreePalette::AddColour(int32_t node, int32_t level, Range red, Range green, Range blue, uint8_t r, uint8_t g,
                                 uint8_t b) {
  // Each channel goes to the upper half when above the midpoint of its range, rounded half to even.
  auto split = [](Range& range, uint8_t value) {
    const int32_t sum = range.lo + range.hi, half = sum / 2;
    // The midpoint rounds half to even: 0..255 splits at 128 (127.5), and 128..255 splits at 192
    // (191.5).
    const int32_t mid = sum % 2 == 0 || half % 2 == 0 ? half : half + 1;
    if (value > mid) {
      range.lo = mid;
      return 1;
    }
    range.hi = mid;
    return 0;
  };
  // Red picks bit 0, green bit 1 and blue bit 2 of the eight child slots.
  const int slot = split(red, r) + 2 * split(green, g) + 4 * split(blue, b);

  int32_t child = NodeAt(node).children[static_cast<size_t>(slot)];
  if (child == 0) {
    child = NewNode();  // may grow nodes_: no references into it are held across this call
    NodeAt(node).children[static_cast<size_t>(slot)] = child;
    // Here the parent's pixelCount counts the children made under it; ReduceTree later overwrites
    // it with the pixel total.
    NodeAt(node).pixelCount += 1;
    Node& made = NodeAt(child);
    // Only nodes made at the last level, levels_, are leaves.
    made.isLeaf = level == levels_;
    made.redSum = made.greenSum = made.blueSum = 0;
    made.pixelCount = 0;
    made.nextNode = 0;
  }
  Node& m = NodeAt(child);
  if (m.isLeaf) {
    // leafCount_ rises on a leaf's first pixel only.
    if (m.pixelCount == 0) ++leafCount_;
    m.pixelCount += 1;
    m.redSum += r;
    m.greenSum += g;
    m.blueSum += b;
    return child;
  }
  // Each inner node joins the list of its level once, at the head.
  if (!m.inReducibleList) {
    int32_t& head = ReducibleHead(level);
    m.nextNode = head;
    head = child;
    m.inReducibleList = true;
  }
  return AddColour(child, level + 1, red, green, blue, r, g, b);
}

bool OctreePalette::ReduceTree() {
  int32_t level = levels_;
  while (level >= 1 && ReducibleHead(level) == 0) --level;
  if (level < 1) return false;

  const int32_t n = ReducibleHead(level);
  ReducibleHead(level) = NodeAt(n).nextNode;
  int64_t red = 0, green = 0, blue = 0;
  int32_t pixels = 0;
  // Each child's sums and count move into n, and the child goes to the free list; three children
  // lower leafCount_ by 3, and n then adds 1 back.
  for (int32_t& child : NodeAt(n).children) {
    if (child == 0) continue;
    const Node& m = NodeAt(child);
    red += m.redSum;
    green += m.greenSum;
    blue += m.blueSum;
    pixels += m.pixelCount;
    FreeNode(child);
    --leafCount_;
    child = 0;
  }
  Node& node = NodeAt(n);
  node.isLeaf = true;
  node.redSum = red;
  node.greenSum = green;
  node.blueSum = blue;
  node.pixelCount = pixels;
  ++leafCount_;
  return true;
}

int32_t OctreePalette::NewNode() {
  ++nodeCount_;
  if (freeList_ == 0) {
    // Growth is 10 %: a 51st node in a room of 50 resizes to RoundToLong(56.1) + 1 = 57 slots.
    if (static_cast<int64_t>(nodes_.size()) - 1 < nodeCount_) {
      nodes_.resize(static_cast<size_t>(RoundToLong(1.1 * nodeCount_)) + 1);  // 10 % more room
    }
    return nodeCount_;
  }
  const int32_t reused = freeList_;
  Node& node = NodeAt(reused);
  freeList_ = node.nextNode;
  // A freed node may still list children, so they are cleared on reuse; AddColour sets the rest.
  node.children.fill(0);
  return reused;
}

void OctreePalette::FreeNode(int32_t node) {
  Node& m = NodeAt(node);
  // FreeNode chains through nextNode and clears both flags, so a reused node starts as an inner
  // node in no list.
  m.nextNode = freeList_;
  freeList_ = node;
  m.isLeaf = false;
  m.inReducibleList = false;
  --nodeCount_;
}

}  // namespace imaging
