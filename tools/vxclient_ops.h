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
class MusicClient;
class PostedMessageQueue;
class ToolCommands;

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
void setAnalysisProgram(const std::string& path);

} // namespace sonavix
