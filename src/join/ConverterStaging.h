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

// Writes the carried converter into the work folder and returns its path. A file of that name is
// used only when its bytes are the carried ones; otherwise it is replaced.
std::string ExtractConverter(const std::string& workFolder, app::EventPump& pump);

}  // namespace join
