#pragma once
// Before any work: a result must not land on one of its own pictures. Writing it would replace the
// picture (or, for an earlier numbered part, remove it) while the join still needs it.

#include <string>

#include "ImageList.h"

namespace join {

// "" when the result may be written; else one line naming the result file and the picture it would
// replace. Checked: every existing file of the result's series in its folder (`output` itself and
// its numbered parts NAME-N.EXT) against every row of the list, as files (device and inode, links
// followed), so a link or a hard link to a picture is caught as the picture itself is.
std::string ResultOverInputProblem(const std::string& output, const app::ImageList& list);

}  // namespace join
