#include "tools/vxclient_commands.h"

#include "controller/MusicClient.h"

namespace sonavix {

bool ToolCommands::run(std::string_view word, CommandTarget target, bool withArgument)
{
    // A word may name a button and the command that takes the word's argument (the option
    // menu's choice, the selected songs' command): the button is the one without it.
    const std::vector<const CommandRow*> rows = toolCommands(word);
    const CommandRow* chosen = rows.size() == 1 ? rows.front() : nullptr;
    for (const CommandRow* row : rows)
        if (!chosen && row->offeredIn(kPlaceButton) != withArgument)
            chosen = row;
    if (!chosen)
        return false;
    CommandContext context{client_, host_, std::move(target)};
    runCommand(*chosen, context);
    return true;
}

} // namespace sonavix
