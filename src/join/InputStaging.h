#pragma once
// Inputs are staged in the job's folder under names the job makes, never their own, so no name of
// a user's file can collide with the converter, another row or anything the job writes.

#include <cstdint>
#include <string>

namespace join {

// Raises File not found (53) for a missing path and Invalid picture with "not a picture file" for
// anything that is not a regular file (a folder, FIFO, socket or device), without opening it.
void CheckPictureFile(const std::string& path);

// The row number and the input's extension, lower case: "7.jpg" for row 7 of "Forest.JPG". An
// extension that is not a few letters and digits is left off ("7").
std::string StagedNameOf(int32_t row, const std::string& source);

// Puts the input at `staged`, a name that must not exist yet: a second name for the file where the
// file system allows it (nothing ever writes into a staged file: the converter replaces it by
// rename), else a copy made as a new file. Only regular files are staged.
void StageInput(const std::string& source, const std::string& staged);

}  // namespace join
