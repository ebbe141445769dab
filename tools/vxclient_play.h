#pragma once

#include <optional>
#include <string>

namespace sonavix {

class MusicClient;
class ToolCommands;

// vxclient's commands for playing songs and recommendations. None when the command is not one
// of them; else whether it was well formed.
std::optional<bool> runPlayCommand(MusicClient& client, ToolCommands& commands,
                                   const std::string& command, const std::string& rest);

} // namespace sonavix
