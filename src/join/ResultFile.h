#pragma once
// A result file is whole or absent: written under a temporary name in its own folder and renamed
// over the final name only when complete. While it is written, the job's folder records the
// temporary name, so a job killed meanwhile has it removed by the next job.

#include <functional>
#include <string>

#include "WorkFolder.h"

namespace join {

// `write(temporaryPath)` writes the whole file and returns false (errno set) when it could not.
// Raises with the folder named when the temporary file cannot be made, and with the reason when
// the write or the rename fails; nothing is left behind then.
void WriteWholeFile(const std::string& path, JobFolder& job, const std::function<bool(const std::string&)>& write);

}  // namespace join
