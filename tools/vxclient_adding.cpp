/*
 * Runs the script commands that find, add and remove songs and switch the source tree. Each either
 * calls the controller directly or goes through the shared command runner. An empty optional hands
 * an unknown word back to the caller, which then tries its other groups.
 */
#include "tools/vxclient_adding.h"

#include "controller/AddSongs.h"
#include "controller/ClientDialogs.h"
#include "controller/CommandLine.h"
#include "controller/Duplicates.h"
#include "controller/MusicClient.h"
#include "controller/SourceTree.h"
#include "controller/SpecialLists.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tools/vxclient_commands.h"

namespace sonavix {

std::optional<bool>
runAddingCommand(MusicClient& client, HeadlessClientDialogs& dialogs, ToolCommands& commands,
                 const std::string& command, const std::string& rest,
                 const std::function<void(const std::vector<std::u16string>&)>& print)
{
    if (command == "duplicates")
        return commands.run(command);
    if (command == "reset-duplicates") {
        client.duplicates().resetDuplicates();
        return true;
    }
    if (command == "unanalyzable")
        return commands.run(command);
    if (command == "custom") {
        Library* library = client.shownLibrary();
        // No shown library and an unknown filter name both count as a malformed command.
        SongFilter* filter = library ? library->findFilter(utf8ToWide(rest)) : nullptr;
        if (!filter)
            return false;
        client.specialLists().listCustom(*filter);
        return true;
    }
    if (command == "add-folder") {
        if (rest.empty())
            return false;
        // Analysis is switched off and the path queued before the command runs, because its folder
        // chooser takes the queued text. The option is not set back afterwards.
        client.options().noAuto = true;
        dialogs.texts.push_back(utf8ToWide(rest));
        return commands.run(command);
    }
    if (command == "folders") {
        // Without a main library nothing prints, yet the command succeeds.
        if (const Library* library = client.mainLibrary()) {
            for (const MusicFolder& folder : library->musicFolders)
                print({u"folder", folder.path, folder.scan ? u"1" : u"0",
                       folder.monitor ? u"1" : u"0"});
        }
        return true;
    }
    if (command == "remove-from-list" || command == "delete")
        return commands.run(command);
    if (command == "click-node") {
        const std::u16string name = utf8ToWide(rest);
        const auto& nodes = client.sourceTree().sourceNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i]->name(client) != name)
                continue;
            // The first node of that name is selected, then the listener gets its index in the
            // node list, not its tree item.
            client.sourceTree().selectTreeItem(nodes[i]->item, false);
            client.sourceTree().libraryListener(static_cast<int>(i));
            return true;
        }
        return false;
    }
    return std::nullopt;
}

} // namespace sonavix
