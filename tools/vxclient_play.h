#pragma once

#include <optional>
#include <string>

namespace sonavix {

class MusicClient;

// vxclient's commands for playing songs and recommendations. None when the command is not one
// of them; else whether it was well formed.
std::optional<bool> runPlayCommand(MusicClient& client, const std::string& command,
                                   const std::string& rest);

} // namespace sonavix
