#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class HeadlessClientDialogs;
class MusicClient;
class ToolCommands;

// vxclient's commands over duplicates, the computed lists, adding and removing songs and the
// source tree's switch, as their lines of its usage text describe them.
inline constexpr char kAddingCommandsUsage[] =
    "  duplicates              the duplicate songs of the shown library, as the list\n"
    "                          \"Duplicate Songs\" (or the message that there are none)\n"
    "  reset-duplicates        clears every ignored-duplicate mark\n"
    "  unanalyzable            the list of unanalyzable songs\n"
    "  custom FILTER           the songs that the shown library's filter of that name lets\n"
    "                          through\n"
    "  add-folder PATH         \"Add Songs\": PATH answers the folder chooser; the watch-folder\n"
    "                          question takes the next answer (analysis is never started, as\n"
    "                          with \"-noauto\")\n"
    "  folders                 the main library's music folders: \"folder\", path, scan flag,\n"
    "                          monitor flag (0/1)\n"
    "  remove-from-list        takes the selected rows (else the focused one) out of the list\n"
    "  delete                  the delete question for the selected songs (the next answer,\n"
    "                          its box \"checked\" to delete the files)\n"
    "  click-node TEXT         the source tree selects the node of that text, then the\n"
    "                          controller hears of it\n";

// Analysis is never started (as with "-noauto"). None for a command it does not know; else
// whether the command was well formed. Lines go to print, one field a text.
std::optional<bool>
runAddingCommand(MusicClient& client, HeadlessClientDialogs& dialogs, ToolCommands& commands,
                 const std::string& command, const std::string& rest,
                 const std::function<void(const std::vector<std::u16string>&)>& print);

} // namespace sonavix
