#pragma once
// The services the main window's start-up uses: the application title, the desktop folder, the
// occasional visit to the maker's web site, and the program's folder.

#include <string>

#include "DialogSeams.h"

namespace app {

inline constexpr const char* kProductTitle = "Pictoweave";

// The product title cut to at most 40 characters at a space. "Pictoweave" is short enough and has
// no space, so it is the title as it is.
std::string AppTitle();

// The default output folder, with a trailing "/": the desktop where the system has one, else the
// Pictures folder, else home. Raises Path not found (76) when none exists.
std::string GetDesktopFolder();

// In about one start out of a hundred (a draw of 7), opens the maker's web site.
void VisitSiteAtRandom(RandomDraw& random, UrlOpener& opener);

// The folder that holds the program, without a trailing "/".
std::string ProgramFolder();
// The program's own files (samples, pointer files, skin): share/pictoweave beside the folder of
// the executable, the same in the build tree, under any install prefix and in the package.
std::string DataFolder();

}  // namespace app
