#pragma once

#include <optional>
#include <string>

namespace sonavix {

class MusicClient;
class ToolCommands;

// vxclient's commands for playing songs and recommendations, as their lines of its usage text
// describe them.
inline constexpr char kPlayCommandsUsage[] =
    "  play                    the play button: the selected songs (all listed when none is\n"
    "                          selected)\n"
    "  play-all                the play button with Ctrl: every listed song\n"
    "  player SLOT|ID          the chosen player (0 to 11; -1 none), or the installed program\n"
    "                          of that desktop-file id (\"....desktop\")\n"
    "  recommend [ID]          the recommendation button with the music source ID (the chosen\n"
    "                          one when left out); the music sources are prepared first, as\n"
    "                          start-up does\n"
    "  stop-after MS           the next recommend presses Stop after MS milliseconds while its\n"
    "                          progress dialog is open\n";

// None when the command is not one of them; else whether it was well formed.
std::optional<bool> runPlayCommand(MusicClient& client, ToolCommands& commands,
                                   const std::string& command, const std::string& rest);

} // namespace sonavix
