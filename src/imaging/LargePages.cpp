/*
 * Passes MADV_HUGEPAGE only for the whole 2 MB pages that lie inside a block.
 */
#include "LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace imaging {

void AskForLargePages(void* memory, size_t size) {
  constexpr uintptr_t kLargePage = 2 << 20;
  // The start is rounded up and the end rounded down to 2 MB, so a block smaller than 2 MB gets no
  // advice.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(kLargePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace imaging
