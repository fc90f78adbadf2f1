#pragma once
// The join's private folder inside the temporary folder ($TEMP, else $TMPDIR, else /tmp):
// "pictoweave-<uid>", made with mode 0700 and used only when it is a real folder (not a link)
// owned by this user with no access for anyone else. If such a name is taken by something else, a
// fresh folder with a random name is made instead. Never a fixed name in the shared folder itself.

#include <string>

namespace join {

std::string TemporaryFolder();

// The work folder's path, without a trailing "/". Raises Path/File access error (75) when no
// private folder can be had.
std::string PrivateWorkFolder();

}  // namespace join
