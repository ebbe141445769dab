// vxclient's commands for mixes, playlists and moods (kMixCommandsUsage lists them).
#include "tools/vxclient_mixes.h"

#include "controller/ClientDialogs.h"
#include "controller/ListSource.h"
#include "controller/Mixes.h"
#include "controller/Moods.h"
#include "controller/MusicClient.h"
#include "controller/Playlists.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tools/vxclient_commands.h"

#include <cstdio>
#include <cstdlib>

namespace sonavix {

namespace {

// Needs the whole text to be one decimal number within a million of zero, which makes the cast to
// int lossless. Text such as "12x" or an empty one fails and leaves value untouched; a number too
// large for strtol comes back as the limit of long and fails the range check.
bool parseWhole(const std::string& text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < -1000000 || parsed > 1000000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool setMixValue(MusicClient& client, const std::string& rest)
{
    // Splits at the first blank, so a name without a value is refused and everything after that
    // blank belongs to the value.
    const size_t space = rest.find(' ');
    if (space == std::string::npos)
        return false;
    const std::string name = rest.substr(0, space);
    const std::string text = rest.substr(space + 1);
    // Handled before parseWhole, which would refuse text that is only partly a number: "25 songs"
    // gives 25 here.
    if (name == "mix-size") {
        // The size box's text read as a decimal number: what is not one is 0.
        client.mixes().mix().size = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
        return true;
    }
    int value = 0;
    if (!parseWhole(text, value))
        return false;
    // The bounds are inclusive and keep the casts to MixUnit and MixShape within the accepted
    // values. A known name with a value out of range falls through to the last else, so it ends
    // like an unknown name and changes nothing: "mix-variety 10" returns false.
    const auto inRange = [value](int low, int high) { return value >= low && value <= high; };
    if (name == "mix-unit" && inRange(0, 2))
        client.mixes().mix().sizeUnit = static_cast<MixUnit>(value);
    else if (name == "mix-style" && inRange(0, 200))
        client.mixes().mix().style = value;
    else if (name == "mix-variety" && inRange(0, 9))
        client.mixes().mix().variety = value;
    else if (name == "mix-shape" && inRange(0, 3))
        client.mixes().mix().shape = static_cast<MixShape>(value);
    else if (name == "restrict" && inRange(0, 1))
        client.mixes().mix().restrictToGenres = value == 1;
    else if (name == "warn-short-mix" && inRange(0, 1))
        client.mixes().setWarnShortMix(value == 1);
    else
        return false;
    return true;
}

// Runs a command whose chooser or name dialog takes the text; the text is dropped when the
// command asked for none.
template <typename Command>
void answeringWith(HeadlessClientDialogs& dialogs, const std::string& text, Command command)
{
    dialogs.texts.push_back(utf8ToWide(text));
    // Counted after the push, so an unchanged size afterwards means that the command took no text.
    // Removing it then keeps it from answering a dialog of a later command.
    const size_t before = dialogs.texts.size();
    command();
    if (dialogs.texts.size() == before)
        dialogs.texts.pop_back();
}

} // namespace

std::optional<bool> runMixCommand(MusicClient& client, HeadlessClientDialogs& dialogs,
                                  ToolCommands& commands, const std::string& command,
                                  const std::string& rest)
{
    if (command == "set")
        return setMixValue(client, rest);
    if (command == "mix")
        return commands.run(command);
    if (command == "mix-filter") {
        // the mix menu's choice of the filter: its position in the shown library
        Library* library = client.shownLibrary();
        SongFilter* filter = library ? library->findFilter(utf8ToWide(rest)) : nullptr;
        if (!filter)
            return false;
        CommandTarget choice;
        // The command target carries a number, so the filter found by name is turned into its
        // index by comparing pointers.
        for (size_t i = 0; i < library->filterCount(); ++i)
            if (library->filterAt(i) == filter)
                choice.id = static_cast<int>(i);
        // The true selects the menu's row of the command table, the one that reads the target's
        // id, rather than the button of the same word.
        return commands.run(command, choice, true);
    }
    if (command == "remix") {
        ListSource* source = client.songList().listSource();
        // Only a mix can be made again, so an empty list view or another kind of list is refused
        // before the command runs.
        if (!source || source->kind() != ListSource::kMix)
            return false;
        return commands.run(command);
    }
    if (command == "shuffle") {
        if (rest.empty())
            return commands.run(command);
        // "shuffle 2" puts 2 in the target's id and runs the menu's row; without a mode, the
        // button's row above runs with an empty target.
        CommandTarget shape;
        if (!parseWhole(rest, shape.id))
            return false;
        return commands.run(command, shape, true);
    }
    if (command == "save-m3u" || command == "open-m3u" || command == "save-mood") {
        if (rest.empty())
            return false;
        // The result only tells that a text was given; what the command itself returns is not
        // passed on.
        answeringWith(dialogs, rest, [&] { commands.run(command); });
        return true;
    }
    if (command == "moods") {
        for (const std::u16string& name : client.moods().listMoods())
            std::printf("mood\t%s\n", wideToUtf8(name).c_str());
        // Output to a pipe is buffered in blocks, so without the flush a reader could wait for
        // these lines until much later.
        std::fflush(stdout);
        return true;
    }
    if (command == "load-mood") {
        if (rest.empty())
            return false;
        CommandTarget mood;
        mood.name = utf8ToWide(rest);
        return commands.run(command, mood);
    }
    return std::nullopt;
}

} // namespace sonavix
