#include "MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace imaging {

namespace {

// Calls `advise` on the whole pages of `page` bytes that lie inside the block.
void AdviseInside(void* memory, size_t size, uintptr_t page, int advice) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, advice);
}

}  // namespace

void AskForLargePages(void* memory, size_t size) { AdviseInside(memory, size, uintptr_t{2} << 20, MADV_HUGEPAGE); }

void GiveBackPages(void* memory, size_t size) {
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  AdviseInside(memory, size, page, MADV_DONTNEED);
}

}  // namespace imaging
