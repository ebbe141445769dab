#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonavix {

class DataInput;
struct ProgramOptions;

// "custom.vxcfg": an installation's presets for every user, read at start-up before the
// user's preferences (which replace them). Big-endian data streams: a version byte; for
// version 2 the music source number (int); for versions 1 and 2 the default player slot
// (int) and the skin name (text, empty for the built-in skin). Other versions carry
// nothing we read.
inline constexpr const char* kCustomConfigName = "custom.vxcfg";

// Reads the presets into the options. A file that ends early keeps what was read before
// its end. In every case a default player that is not a present player (playerPresent,
// so findPlayers runs first) becomes -1. Errors are logged under "loadPreferences".
void readCustomConfig(DataInput& in, ProgramOptions& options);

// readCustomConfig of the file; a file that cannot be opened changes nothing.
void loadCustomConfig(const std::string& path, ProgramOptions& options);

} // namespace sonavix
