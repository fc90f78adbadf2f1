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

// Makes sure the carried converter is in the user's private folder and returns its path. Its name
// carries a digest of its bytes, so jobs of one build share one copy and a job of another build
// never replaces a copy that a running job may start; a file under that name whose bytes differ is
// replaced by a new one renamed over it (mode 0700), never rewritten in place.
std::string ExtractConverter(const std::string& userFolder, app::EventPump& pump);

}  // namespace join
