#pragma once

#include <optional>
#include <string>

namespace sonavix {

class HeadlessClientDialogs;
class MusicClient;

// vxclient's commands for mixes, playlists and moods. None when the command is not one of
// them; else whether it was well formed.
std::optional<bool> runMixCommand(MusicClient& client, HeadlessClientDialogs& dialogs,
                                  const std::string& command, const std::string& rest);

} // namespace sonavix
