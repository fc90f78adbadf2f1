// cPalette::CreateOptimal: a colour tree over the picture's pixels whose every level splits each
// channel's current range at its rounded midpoint; whenever there are more leaves than wanted,
// the deepest reducible branch is merged into one leaf. The leaves, in node order, are the palette.

#include <chrono>
#include <vector>

#include "DibSection.h"
#include "Palette.h"
#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

namespace {
constexpr int32_t kInitialRoom = 50;

int32_t Milliseconds(std::chrono::steady_clock::time_point since) {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}
}  // namespace

cPalette::OctreeNode& cPalette::Node(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) >= Nodes.size()) Raise(ErrSubscript);
  return Nodes[static_cast<size_t>(number)];
}

int32_t& cPalette::ReducibleHead(int32_t level) {
  if (level < 1 || level > 8) Raise(ErrSubscript);
  return ReducibleHeads[static_cast<size_t>(level - 1)];
}

void cPalette::EraseNodes() {
  Nodes.clear();
  FreeList = 0;
}

void cPalette::CreateOptimal(const cDIBSection& cDIB, int32_t PalSize, int32_t nLevels) {
  const auto start = std::chrono::steady_clock::now();
  BeginOptimal(PalSize, nLevels);
  if (events_) events_->InitProgress(cDIB.Height() - 1 + PalSize);
  const uint8_t* bits = cDIB.DIBSectionBitsPtr();
  const int64_t stride = cDIB.Height() > 0 && bits ? cDIB.BytesPerScanLine() : 0;
  for (int32_t y = 0; y < cDIB.Height() && bits; ++y) {
    if (!AddOptimalPixels(bits + y * stride, cDIB.Width())) return;  // only a test's stand-in for the program gets here
    if (events_) events_->Progress(y);
  }
  EndOptimal();
  if (events_) events_->Complete(Milliseconds(start));
}

void cPalette::BeginOptimal(int32_t PalSize, int32_t nLevels) {
  if (nLevels < 0 || nLevels > 255) Raise(ErrOverflow);  // Levels is a byte
  Levels = static_cast<uint8_t>(nLevels);
  Nodes.assign(kInitialRoom + 1, OctreeNode{});
  NodeCount = 1;
  FreeList = 0;
  LeafCount = 0;
  ReducibleHeads.fill(0);
  palSize_ = PalSize;
  // A colour met again while the tree has not been reduced since ends in the same leaf: its walk
  // down the tree is skipped. The answer is the same; pictures repeat their colours a great deal.
  remembered_.assign(4096, Remembered{});
  version_ = 1;
}

bool cPalette::AddOptimalPixels(const uint8_t* row, int32_t count) {
  for (int32_t x = 0; x + 2 < 3 * count; x += 3) {
    const uint8_t r = row[x + 2], g = row[x + 1], b = row[x];
    const uint32_t colour = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    Remembered& slot = remembered_[(colour * 2654435761u) >> 20];
    if (slot.colour == colour && slot.version == version_) {
      OctreeNode& leaf = Nodes[static_cast<size_t>(slot.leaf)];
      leaf.PixelCount += 1;
      leaf.RedSum += r;
      leaf.GreenSum += g;
      leaf.BlueSum += b;
      continue;
    }
    const int32_t leaf = AddColour(1, 1, {}, {}, {}, r, g, b);
    bool reduced = true;
    const uint64_t before = version_;
    while (LeafCount > palSize_) {
      reduced = ReduceTree();
      if (!reduced) break;
      ++version_;
    }
    if (version_ == before) slot = {colour, leaf, version_};
    if (!reduced) {
      const bool goOn = !questions_ || questions_->AskYesNo("Error in reducing nodes");
      if (!goOn) {
        questions_->EndProgram();
        return false;
      }
    }
  }
  return true;
}

void cPalette::EndOptimal() {
  Clear();
  for (int32_t i = 1; static_cast<size_t>(i) < Nodes.size(); ++i) {
    const OctreeNode& node = Nodes[static_cast<size_t>(i)];
    if (!node.IsLeaf) continue;
    const double count = node.PixelCount;
    Add(RoundToByte(node.RedSum / count), RoundToByte(node.GreenSum / count), RoundToByte(node.BlueSum / count));
    if (events_) events_->Progress(i);
  }
  remembered_.clear();
  remembered_.shrink_to_fit();
}

int32_t cPalette::AddColour(int32_t node, int32_t level, Range red, Range green, Range blue, uint8_t r, uint8_t g,
                            uint8_t b) {
  // Each channel goes to the upper half when above the midpoint of its range, rounded half to even.
  auto split = [](Range& range, uint8_t value) {
    const int32_t sum = range.lo + range.hi, half = sum / 2;
    const int32_t mid = sum % 2 == 0 || half % 2 == 0 ? half : half + 1;
    if (value > mid) {
      range.lo = mid;
      return 1;
    }
    range.hi = mid;
    return 0;
  };
  const int slot = split(red, r) + 2 * split(green, g) + 4 * split(blue, b);

  int32_t child = Node(node).Children[static_cast<size_t>(slot)];
  if (child == 0) {
    child = NewNode();  // may grow Nodes: no references into it are held across this call
    Node(node).Children[static_cast<size_t>(slot)] = child;
    Node(node).PixelCount += 1;
    OctreeNode& made = Node(child);
    made.IsLeaf = level == Levels;
    made.RedSum = made.GreenSum = made.BlueSum = 0;
    made.PixelCount = 0;
    made.NextNode = 0;
  }
  OctreeNode& m = Node(child);
  if (m.IsLeaf) {
    if (m.PixelCount == 0) ++LeafCount;
    m.PixelCount += 1;
    m.RedSum += r;
    m.GreenSum += g;
    m.BlueSum += b;
    return child;
  }
  if (!m.InReducibleList) {
    int32_t& head = ReducibleHead(level);
    m.NextNode = head;
    head = child;
    m.InReducibleList = true;
  }
  return AddColour(child, level + 1, red, green, blue, r, g, b);
}

bool cPalette::ReduceTree() {
  int32_t level = Levels;
  while (level >= 1 && ReducibleHead(level) == 0) --level;
  if (level < 1) return false;

  const int32_t n = ReducibleHead(level);
  ReducibleHead(level) = Node(n).NextNode;
  int64_t red = 0, green = 0, blue = 0;
  int32_t pixels = 0;
  for (int32_t& child : Node(n).Children) {
    if (child == 0) continue;
    const OctreeNode& m = Node(child);
    red += m.RedSum;
    green += m.GreenSum;
    blue += m.BlueSum;
    pixels += m.PixelCount;
    FreeNode(child);
    --LeafCount;
    child = 0;
  }
  OctreeNode& node = Node(n);
  node.IsLeaf = true;
  node.RedSum = red;
  node.GreenSum = green;
  node.BlueSum = blue;
  node.PixelCount = pixels;
  ++LeafCount;
  return true;
}

int32_t cPalette::NewNode() {
  ++NodeCount;
  if (FreeList == 0) {
    if (static_cast<int64_t>(Nodes.size()) - 1 < NodeCount) {
      Nodes.resize(static_cast<size_t>(RoundToLong(1.1 * NodeCount)) + 1);  // 10 % more room
    }
    return NodeCount;
  }
  const int32_t reused = FreeList;
  OctreeNode& node = Node(reused);
  FreeList = node.NextNode;
  node.Children.fill(0);
  return reused;
}

void cPalette::FreeNode(int32_t node) {
  OctreeNode& m = Node(node);
  m.NextNode = FreeList;
  FreeList = node;
  m.IsLeaf = false;
  m.InReducibleList = false;
  --NodeCount;
}

}  // namespace imaging
