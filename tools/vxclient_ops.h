#pragma once

// The controller operations of vxclient: analysis, refreshes, devices, publishing, playlists,
// the morph and saving.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class HeadlessClientDialogs;
class HeadlessProgressDialog;
class JobQueue;
class MusicClient;
class PostedMessageQueue;
class ToolCommands;

// The operations' lines of vxclient's usage text.
inline constexpr char kOperationsUsage[] =
    "  refresh [force] [INDEX...]\n"
    "                          refreshes the songs at those library indexes (selected), else\n"
    "                          all (a device's library when one is shown); then \"songs COUNT\"\n"
    "  analyze [INDEX...]      the analysis button (with indexes: the selected-songs command);\n"
    "                          returns when processing has ended: \"analyzed COUNT\"\n"
    "  new-device              \"Add New Device...\" (the folder comes from answer-text)\n"
    "  devices                 \"device TYPE SONGS PLAYLISTS FOLDER\" per connected device\n"
    "  show-device FOLDER, show-library\n"
    "                          shows a folder device's library, or the main library\n"
    "  new-playlist            a new playlist of the shown library: \"playlist NAME\"\n"
    "  publish FOLDER|library PATH...\n"
    "                          publishes the files to the folder device or the library's\n"
    "                          folder\n"
    "  morph                   \"Morph Playlist\" over the listed songs\n";

struct ClientOperations {
    MusicClient& client;
    PostedMessageQueue& queue;
    HeadlessProgressDialog& progress;
    // The window's commands that the operations run.
    ToolCommands& commands;
    // Writes one output line of fields; the text form of a wide text for a field.
    std::function<void(const std::vector<std::string>&)> print;
    std::function<std::string(std::u16string_view)> text;
    // The progress lines already printed.
    size_t linesPrinted = 0;
};

// Runs the command when it is one of these: true when it ran, false when it was not well
// formed; none for another command.
std::optional<bool> runClientOperation(ClientOperations& ops, const std::string& command,
                                       const std::string& rest);

// "--service PATH": the analysis program (or its folder) that analysis jobs run.
void setAnalysisProgram(JobQueue& jobs, const std::string& path);

} // namespace sonavix
