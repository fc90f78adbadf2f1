#pragma once
// Hints about the pages of large pixel memory. Pictures of hundreds of megabytes are touched page
// by page as they are drawn: in pages of 2 MB that is a few hundred faults instead of tens of
// thousands. And memory whose pixels are no longer needed can go back to the system before the
// whole block is freed.

#include <cstddef>

namespace imaging {

// Asks the system to back the block (its whole 2 MB pages inside it) with large pages. Only a hint:
// where the system has none, nothing changes.
void AskForLargePages(void* memory, size_t size);

// Gives the whole pages inside the block back to the system; they read as zeros afterwards. For a
// block its owner will not read again there, such as rows already copied elsewhere.
void GiveBackPages(void* memory, size_t size);

}  // namespace imaging
