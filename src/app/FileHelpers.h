#pragma once
// Small file and folder routines shared by the join and the window.

#include <string>

#include "EventPump.h"

namespace app {

// True when the path's modification time can be read.
bool FileExists(const std::string& path);
// True when the path is an existing folder (following symbolic links); empty or missing: false.
bool FolderExists(const std::string& path);
// Lets pending events run, then deletes the file (read-only ones too); never reports, never raises.
void DeleteFileForced(const std::string& path, EventPump& pump);
// The text after the last "/"; the whole text when there is none.
std::string FileNameOf(const std::string& path);
// "" for ""; the text after the last "." when that dot is at position 2 or later (counting from 1);
// otherwise the whole text unchanged.
std::string ExtensionOf(const std::string& path);

}  // namespace app
