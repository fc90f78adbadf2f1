#pragma once
// The colour tree of an optimal palette: every level splits each channel's current range at its
// rounded midpoint; whenever there are more leaves than wanted, the deepest reducible branch is
// merged into one leaf. The leaves, in node order, are the palette. Pixels are given a row at a
// time, so a picture need never be held whole; their order decides the palette's.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Bitmap.h"

namespace imaging {

class OctreePalette {
 public:
  struct Leaf {
    int32_t node = 0;  // its node number, from 1
    RgbQuad colour;    // the mean of its pixels
  };

  // A new tree of `levels` levels (1..8; outside 0..255 raises Overflow, 0 or past 8 Subscript
  // once a pixel is added) that is to hold at most `colours` leaves.
  void Begin(int32_t colours, int32_t levels);
  // `count` pixels as blue, green, red. When the tree cannot be brought down to its number of
  // leaves, asks `goOn` (none: goes on); false from it stops here and returns false.
  bool AddPixels(const uint8_t* bgr, int32_t count, const std::function<bool()>& goOn = {});
  // The leaves after the last pixel. The tree stays until Erase.
  std::vector<Leaf> End();
  std::vector<RgbQuad> Colours();
  void Erase();

 private:
  struct Node {
    bool isLeaf = false;
    bool inReducibleList = false;
    int64_t redSum = 0;  // 64 bits: a leaf may hold every pixel of a very large picture
    int64_t greenSum = 0;
    int64_t blueSum = 0;
    int32_t pixelCount = 0;  // leaf: pixels; inner node: children made
    std::array<int32_t, 8> children{};
    int32_t nextNode = 0;
  };
  struct Range {
    int32_t lo = 0, hi = 255;
  };

  Node& NodeAt(int32_t number);
  int32_t& ReducibleHead(int32_t level);
  // Adds one pixel below `node`; returns the leaf it went to.
  int32_t AddColour(int32_t node, int32_t level, Range red, Range green, Range blue, uint8_t r, uint8_t g, uint8_t b);
  bool ReduceTree();
  int32_t NewNode();
  void FreeNode(int32_t node);

  // Node numbers count from 1 (nodes_[0] is never used).
  std::vector<Node> nodes_;
  int32_t nodeCount_ = 0;
  uint8_t levels_ = 0;
  int32_t freeList_ = 0;
  int32_t leafCount_ = 0;
  std::array<int32_t, 8> reducibleHeads_{};
  int32_t colours_ = 0;
  // While the tree grows: the leaf each recently met colour went to, while the tree has not been
  // reduced since (`version_` counts the reductions).
  struct Remembered {
    uint32_t colour = UINT32_MAX;
    int32_t leaf = 0;
    uint64_t version = 0;
  };
  std::vector<Remembered> remembered_;
  uint64_t version_ = 1;
};

}  // namespace imaging
