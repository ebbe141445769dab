#pragma once

#include "library/core/FileType.h"

namespace sonavix {

// Windows Media song files (".wma", ".asf"), whose tags WMAReader reads and writes. The
// media-file factory opens them; they are not in the file-type registry.
const FileType& wmaFileType();

} // namespace sonavix
