#pragma once

#include <optional>
#include <string>

namespace sonavix {

class HeadlessClientDialogs;
class MusicClient;
class ToolCommands;

// vxclient's commands for mixes, playlists and moods, as their lines of its usage text
// describe them.
inline constexpr char kMixCommandsUsage[] =
    "  set NAME VALUE          mix-size, mix-unit, mix-style, mix-variety, mix-shape, restrict\n"
    "                          (0 or 1), warn-short-mix (0 or 1); mix-size reads as typed (not\n"
    "                          a number: 0)\n"
    "  mix                     the mix button\n"
    "  mix-filter NAME         the mix from the filter menu, with the shown library's filter\n"
    "                          NAME\n"
    "  remix                   makes the shown mix again\n"
    "  shuffle [MODE]          the shuffle button (mix-shape), or the reorder menu's MODE\n"
    "  save-m3u PATH           saves the listed songs; PATH answers the save chooser\n"
    "  open-m3u PATH           opens a playlist; PATH answers the open chooser\n"
    "  moods                   \"mood\", name: every mood of the Moods folder\n"
    "  save-mood NAME          saves the listed songs as a mood; NAME answers the name dialog\n"
    "  load-mood NAME          loads a mood and mixes from it\n";

// None when the command is not one of them; else whether it was well formed.
std::optional<bool> runMixCommand(MusicClient& client, HeadlessClientDialogs& dialogs,
                                  ToolCommands& commands, const std::string& command,
                                  const std::string& rest);

} // namespace sonavix
