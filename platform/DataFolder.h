#pragma once

#include <string>

namespace sonavix {

// The folder for everything the programs write (library cache, preferences, log, result
// files, device records): $SONAVIX_HOME when set, else $XDG_DATA_HOME/sonavix, else
// ~/.local/share/sonavix. UTF-8, without a trailing '/'. Created on first use when missing;
// an empty result means no folder could be made.
std::string dataFolder();

// dataFolder() + "/" + name, or "" when there is no data folder.
std::string dataFilePath(const std::string& name);

} // namespace sonavix
