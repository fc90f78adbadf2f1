#pragma once
// The converter program travels inside ours and is written to the work folder for a join.

#include <cstdint>
#include <span>
#include <string>

#include "EventPump.h"

namespace join {

// The bytes of pictoweave-convert, built into this program.
std::span<const uint8_t> CarriedConverter();

// Lets events run; when no file is at the path, creates it (mode 0700) with the bytes. A file
// already there is left as it is. Failures raise.
void WriteBytesToFile(std::span<const uint8_t> bytes, const std::string& path, app::EventPump& pump);

// Where the carried converter goes in the user's private folder. Its name carries a digest of its
// bytes, so jobs of one build share one copy and a job of another build never replaces a copy that
// a running job may start.
std::string ConverterPathIn(const std::string& userFolder);

// Makes sure the carried converter is at ConverterPathIn(userFolder) and returns that path. Only a
// regular file of ours, mode 0700, with exactly the carried bytes is used; anything else under the
// name (other bytes, a link, a FIFO, a folder) is replaced by a new file renamed over it, never
// followed, opened so that it blocks, or rewritten in place. A failure raises with the folder named.
std::string ExtractConverter(const std::string& userFolder, app::EventPump& pump);

}  // namespace join
