/*
 * Splits the rest of a command line into arguments and carries out saving, searching, genre
 * selection, reporting and removal on the client. runLibraryCommand chooses the branch: save and
 * report go through the tool's command table, while the others check their arguments here and then
 * call the client's controllers. A search passes its input and its results through the headless
 * dialogs object, which is filled before the call and read after it. Malformed arguments give
 * false and an unknown word gives no value, so a caller can tell the two apart.
 */
#include "tools/vxclient_library.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/LibraryReport.h"
#include "controller/LibrarySearch.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tools/vxclient_commands.h"

#include <cstdlib>
#include <sstream>

namespace sonavix {

namespace {

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// Takes the half-open range from..to and puts one blank between words, so runs of blanks in the
// typed text collapse.
std::string joined(const std::vector<std::string>& list, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += (i > from ? " " : "") + list[i];
    return text;
}

bool search(MusicClient& client, HeadlessClientDialogs& dialogs, const std::string& rest,
            const std::function<void(const std::vector<std::u16string>&)>& print)
{
    std::vector<std::string> list = words(rest);
    static constexpr const char* kKinds[] = {"artists", "albums", "songs"};
    if (list.size() < 2)
        return false;
    int kind = -1;
    for (int k = 0; k < 3; ++k) {
        if (list[0] == kKinds[k])
            kind = k;
    }
    if (kind < 0)
        return false;
    // The last word is the flag only when a search text remains before it: "songs blue restrict"
    // searches for "blue" with the restriction, while "songs restrict" searches for the text
    // "restrict".
    const bool restrict = list.size() > 2 && list.back() == "restrict";
    dialogs.search = utf8ToWide(joined(list, 1, list.size() - (restrict ? 1 : 0)));
    dialogs.kind = static_cast<SearchKind>(kind);
    dialogs.restrictToGenres = restrict;
    client.preferencesFile().preferences().layout.restrictSearchToGenres = restrict;
    // Emptied first, so that a search that shows nothing cannot print the results of the one
    // before.
    dialogs.shownResults = {};
    client.search().runSearch(restrict);
    const SearchResults& results = dialogs.shownResults;
    for (const Artist* artist : results.artists)
        print({u"result", artist->name});
    for (const Album* album : results.albums)
        print({u"result", album->name});
    for (const Song* song : results.songs)
        print({u"result", song->title, song->artist ? song->artist->name : std::u16string()});
    return true;
}

// The genre pane's row of each name; names are matched longest first, so that a name may
// hold blanks.
bool selectGenres(MusicClient& client, const std::string& rest)
{
    const std::vector<std::string> list = words(rest);
    std::vector<int> rows;
    for (size_t i = 0; i < list.size();) {
        int found = -1;
        size_t next = i;
        // With the words "Hard Rock Jazz" and the genres "Hard Rock" and "Jazz", the three words
        // fail, the first two match, and the outer loop goes on at the third word. The comparison
        // starts at row 1, so row 0 is never selected by name.
        for (size_t end = list.size(); end > i && found < 0; --end) {
            const std::u16string name = utf8ToWide(joined(list, i, end));
            for (int row = 1; row < client.panes().paneRowCount(BrowsePane::Genres) && found < 0;
                 ++row) {
                if (client.panes().paneRowText(BrowsePane::Genres, row) == name) {
                    found = row;
                    next = end;
                }
            }
        }
        if (found < 0)
            return false;
        rows.push_back(found);
        i = next;
    }
    if (rows.empty())
        return false;
    // Clicks start only after every name has found its row, so an unknown name leaves the
    // selection as it was. The first click replaces the selection, and the later ones add to it.
    for (size_t i = 0; i < rows.size(); ++i)
        client.panes().clickPaneRow(BrowsePane::Genres, rows[i], i > 0, false);
    return true;
}

bool remove(MusicClient& client, const std::string& rest)
{
    std::vector<std::string> list = words(rest);
    const bool keep = !list.empty() && list.front() == "keep";
    Library* library = client.shownLibrary();
    if (!library || list.size() == (keep ? 1u : 0u))
        return false;
    std::vector<Song*> songs;
    for (size_t i = keep ? 1 : 0; i < list.size(); ++i) {
        char* end = nullptr;
        const long index = std::strtol(list[i].c_str(), &end, 10);
        // The whole word has to be a number below the song count. Songs are collected before
        // anything is removed, so one bad index removes nothing and all indexes refer to the
        // library as it was shown.
        if (*end != '\0' || index < 0 || static_cast<size_t>(index) >= library->songCount())
            return false;
        songs.push_back(library->songAt(static_cast<size_t>(index)));
    }
    client.upkeep().removeSongsFromLibrary(std::move(songs), keep);
    return true;
}

} // namespace

std::optional<bool>
runLibraryCommand(MusicClient& client, HeadlessClientDialogs& dialogs, ToolCommands& commands,
                  const std::string& command, const std::string& rest,
                  const std::function<void(const std::vector<std::u16string>&)>& print)
{
    if (command == "save")
        return commands.run(command);
    if (command == "search")
        return search(client, dialogs, rest, print);
    if (command == "select-genres")
        return selectGenres(client, rest);
    if (command == "report")
        return commands.run(command);
    if (command == "remove")
        return remove(client, rest);
    return std::nullopt;
}

} // namespace sonavix
