#pragma once
// The folder walk and the file listing of the intake: breadth first, names in the order a file
// manager shows them, and only what is safe to take.

#include <string>
#include <vector>

#include "ErrorReport.h"
#include "EventPump.h"

namespace intake {

// Folder paths, each ending with "/".
using FolderList = std::vector<std::string>;

// Appends to `list` every folder below its entries, level by level (all children, then all
// grandchildren...), in natural name order within a folder. Not walked or listed: symbolic links
// to folders (so link cycles cannot trap the walk; an entry of `list` itself is walked even when it
// is one), names with unsafe characters, "." and "..", paths of PATH_MAX characters or more. A
// folder that cannot be read is dropped silently from `list`, with what lies below it. Other
// failures are reported ("in DorvelTitle2021/08/31.AddFolder.GetSubDirectories2016 ").
void GetSubDirectories2016(FolderList& list, bool recurse, app::EventPump& pump, app::ErrorReportSeam& reports);

// The names of the files of a folder matching the wildcard pattern, in natural order; folders
// are left out, hidden files are included, only files that can be opened are given.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

// The rows a walk of `folder` gives for the pattern: every listed file of every folder of the walk,
// folder by folder, except names beginning with "~" and dot-files (hidden + archive, 34),
// each path with its separators collapsed.
std::vector<std::string> FilesOfTree(const std::string& folder, const std::string& pattern, app::EventPump& pump,
                                     app::ErrorReportSeam& reports);

}  // namespace intake
