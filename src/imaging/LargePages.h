#pragma once
// Pictures of hundreds of megabytes are touched page by page as they are drawn; in pages of 2 MB
// that is a few hundred faults instead of tens of thousands.

#include <cstddef>

namespace imaging {

// Asks the system to back the block (its whole 2 MB pages inside it) with large pages. Only a hint:
// where the system has none, nothing changes.
void AskForLargePages(void* memory, size_t size);

}  // namespace imaging
