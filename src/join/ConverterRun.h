#pragma once
// One run of the converter on a staged input: started with an argument vector (no shell, no
// quoting: every byte of a path survives), its one-line reason for a failure kept in a log beside
// the staged file, and its end turned into a report that says what went wrong.

#include <cstdint>
#include <string>

#include "Codecs.h"
#include "EventPump.h"

namespace join {

struct ConverterRun {
  std::string staged, log;
  int64_t process = -1;  // as StartProgram gives it
};

// `background`: what transparent parts are flattened onto. `keptProfile`: a file holding the profile
// whose pictures keep their numbers (a wide-gamut join); empty for none.
ConverterRun StartConverter(const std::string& converterPath, const std::string& staged, int64_t maxPixels,
                            imaging::Colour background = imaging::kDefaultBackground,
                            const std::string& keptProfile = {});

// Waits for the run's end. Raises Invalid picture with the converter's own reason ("damaged JPEG
// data: ...") when it failed, or says that it could not start or was stopped by a signal.
void FinishConverter(const ConverterRun& run, app::EventPump& pump);

}  // namespace join
