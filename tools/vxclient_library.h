#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class HeadlessClientDialogs;
class MusicClient;
class ToolCommands;

// vxclient's commands over the library's upkeep, search and report, as their lines of its
// usage text describe them.
inline constexpr char kLibraryCommandsUsage[] =
    "  save                    saves the library caches (as the menu's \"Save Library Cache\")\n"
    "  search artists|albums|songs TEXT [restrict]\n"
    "                          the search panel's search: \"result NAME\" per artist or album,\n"
    "                          \"result TITLE ARTIST\" per song, in the panel's order\n"
    "  select-genres NAME...   selects these genres in the genre pane as a user would (a\n"
    "                          click, then Ctrl-clicks); a name may hold blanks\n"
    "  report                  the \"Save Report\" command (the chooser takes the next\n"
    "                          answer-text)\n"
    "  remove [keep] INDEX...  the delete command on the songs at these indexes of the shown\n"
    "                          library; with keep the files stay\n";

// None for a command it does not know; else whether the command was well formed. Lines go to
// print, one field a text.
std::optional<bool>
runLibraryCommand(MusicClient& client, HeadlessClientDialogs& dialogs, ToolCommands& commands,
                  const std::string& command, const std::string& rest,
                  const std::function<void(const std::vector<std::u16string>&)>& print);

} // namespace sonavix
