#pragma once

// The main window's commands that vxclient runs: each of its words that names one is the word
// the command table gives that command, and it runs the table's action (over a host without a
// window), so that the tool and the window run the same thing.

#include "controller/Commands.h"
#include "controller/HeadlessCommandHost.h"

#include <string_view>

namespace sonavix {

class MusicClient;

class ToolCommands {
public:
    explicit ToolCommands(MusicClient& client) : client_(client) {}

    // Runs the command of the word with the target given: the button's or the menu's, or with
    // the word's argument the command that takes it (the option menu's choice: the shuffle
    // shape, the music source; the selected songs' analysis). False for a word the table does
    // not have.
    bool run(std::string_view word, CommandTarget target = {}, bool withArgument = false);

    HeadlessCommandHost& host() { return host_; }

private:
    MusicClient& client_;
    HeadlessCommandHost host_;
};

} // namespace sonavix
