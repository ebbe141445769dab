#pragma once

#include <optional>
#include <string>

namespace sonavix {

class HeadlessClientDialogs;
class MusicClient;
class ToolCommands;

// vxclient's commands for mixes, playlists and moods. None when the command is not one of
// them; else whether it was well formed.
std::optional<bool> runMixCommand(MusicClient& client, HeadlessClientDialogs& dialogs,
                                  ToolCommands& commands, const std::string& command,
                                  const std::string& rest);

} // namespace sonavix
