// vxclient: the controller over a library cache, with a window that has no screen. Its
// command line and commands are kUsage below and the command groups' lines in their headers
// (kUsagePieces), which "vxclient --help" prints.

#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/CommandLine.h"
#include "controller/History.h"
#include "controller/Languages.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/ProgramRoot.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/Startup.h"
#include "library/Library.h"
#include "library/text/StringTable.h"
#include "platform/ProgramFolder.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tools/ToolUsage.h"
#include "tools/vxclient_adding.h"
#include "tools/vxclient_commands.h"
#include "tools/vxclient_library.h"
#include "tools/vxclient_mixes.h"
#include "tools/vxclient_ops.h"
#include "tools/vxclient_play.h"
#include "tools/vxclient_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace sonavix;

namespace {

// Converts to UTF-8 and keeps one text inside one output field. A line feed becomes a backslash
// and an n, since a real one would end the output line. A tab becomes a blank, since tabs separate
// the fields. Working on the UTF-8 bytes is sound because neither character can occur inside a
// multi-byte sequence.
std::string out(std::u16string_view text)
{
    std::string narrow = wideToUtf8(text);
    std::string escaped;
    for (const char c : narrow) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += ' ';
        else
            escaped += c;
    }
    return escaped;
}

// Joins the fields with a tab between them and none at the end, so an empty field still keeps its
// place. Nothing is escaped here: texts that may hold tabs or line feeds must have gone through
// out() first.
void printLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += fields[i];
    }
    std::printf("%s\n", line.c_str());
    // Flushed line by line, so that a program driving this one through a pipe sees each result
    // before it sends the next command.
    std::fflush(stdout);
}

// The wide-text form of printLine, which does the escaping itself. It is handed to the command
// groups as their print function, so they pass raw texts.
void printTexts(const std::vector<std::u16string>& fields)
{
    std::vector<std::string> narrow;
    for (const std::u16string& field : fields)
        narrow.push_back(out(field));
    printLine(narrow);
}

// Accepts a whole decimal number from -1000000000 to 1000000000 and leaves value untouched
// otherwise. "12x" fails because strtol stops at the x and not at the terminator. A number too
// long for long comes back as its largest or smallest value, which the range test also turns away.
// Callers check for negative numbers themselves.
bool parseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < -1000000000L || parsed > 1000000000L)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits with getline, which decides the edge cases: an empty text gives no parts, "a,,b" gives an
// empty middle part, and "a," gives just "a". Number parsing in the callers then rejects empty
// parts, so two blanks between arguments make a command malformed.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Printed as it stands by both the help and the wrong-usage path. A command added to dispatch()
// needs its lines added here by hand.
constexpr char kUsage[] =
    "usage: vxclient [--width PIXELS] [--seed N] [--service PATH] [WORD... --] CACHE [SCRIPT]\n"
    "First runs the program's start-up steps that come before the window over its own path\n"
    "and the WORDs (the program's command line): the language, the options and file\n"
    "arguments, the recommendation library, the registrations and plug-ins, the players and\n"
    "\"custom.vxcfg\", with its own folder as the program folder. Then reads the user's\n"
    "preferences file, opens CACHE as the program does, builds the song list's columns as the\n"
    "window does (the list PIXELS wide, 600 by default; saved widths; titles measured at 7\n"
    "pixels a character) and runs one command a line from SCRIPT or standard input. --seed\n"
    "pins the random generator's seed; --service PATH names the analysis program (or its\n"
    "folder) that analysis jobs run.\n"
    "Output lines are tab-separated, keyword first; line feeds inside texts are written\n"
    "\"\\n\". Messages and questions print as they happen: \"message TEXT\" and\n"
    "\"question TEXT yes|no|cancel\"; questions without an answer get No (or Cancel). Progress\n"
    "lines of the operations print as \"progress TEXT\". The end is the program's closing\n"
    "sequence: the preferences are saved, and the cache when it changed. An unknown command\n"
    "prints \"error\" and makes the exit status 2; wrong usage exits with 1.\n"
    "Commands:\n"
    "  show-all                every song in library order, as the list \"Library\"\n"
    "  show-artists NAME|NAME  the songs of these artists\n"
    "  list                    title, summary, columns (kind:width), then each row: index\n"
    "                          (\"*\" appended when selected) and its cells\n"
    "  status                  the status line\n"
    "  columns K,K,...         other columns (rebuilt and fitted as after the options dialog)\n"
    "  width PIXELS            the list is resized\n"
    "  drag COLUMN PIXELS      a header drag: \"accepted\" (the width applies) or \"rejected\"\n"
    "  sort COLUMN             a click on the column's header\n"
    "  select ROW...           selects these rows (none: clears the selection)\n"
    "  store                   writes the analysis data of the selected songs into their files\n"
    "  answer yes|no [checked|unchecked]\n"
    "                          the answer to the next question, or the check box of the next\n"
    "                          message that has one\n"
    "  answer-text TEXT        the next chooser or name entry\n"
    "  settings                \"setting NAME VALUE\" for every command-line switch and value\n"
    "                          and the start-up state (booleans 0/1; what is not set is empty),\n"
    "                          then \"setting player NAME\" for every installed player found\n"
    "  languages               \"language ID NAME\" for every language offered\n"
    "  language ID             the language chooser's switch to that language\n"
    "  text N                  \"text N TEXT\": string-table text N in the current language\n"
    "  plugins                 \"plugin FILE\" for every plug-in entry point called, in order\n"
    "  panes                   each pane's rows: \"pane\", genre|artist|album, row index (\"*\"\n"
    "                          appended when selected), text\n"
    "  click PANE TEXT, ctrl-click PANE TEXT, shift-click PANE TEXT\n"
    "                          a click on a pane's row (TEXT \"All\" for row 0), with Ctrl or\n"
    "                          Shift held; PANE is genre, artist or album\n"
    "  back, forward           the history buttons\n"
    "  buttons                 the enabled main buttons by name: \"buttons\" then play shuffle\n"
    "                          mix netplayer crateful back forward, those enabled\n"
    "  tree                    the source tree: \"node\", depth (\"*\" appended when selected),\n"
    "                          text\n"
    "  show-artist NAME, show-album NAME, whole-library\n"
    "                          show one artist or album, or the whole library\n"
    "  similar-artists NAME, similar-albums NAME\n"
    "                          the similar list: \"result\", name, nearest first\n";

// The whole usage text: this file's, then the lines of each command group.
constexpr const char* kUsagePieces[] = {kUsage,
                                        kOperationsUsage,
                                        kLibraryCommandsUsage,
                                        kAddingCommandsUsage,
                                        kMixCommandsUsage,
                                        kPlayCommandsUsage,
                                        kWatchCommandsUsage};

int usage()
{
    return tools::wrongUsage(kUsagePieces, 1);
}

// Holds the controller together with its headless view, dialogs and progress display for the whole
// run. Lines go through run() one at a time, and state carries over between them: queued answers,
// the selection and the shown list all stay for later commands.
class Session {
public:
    Session() : progress_(queue_), root_(queue_)
    {
        // The view, dialogs and progress display are attached before any start-up step, so that
        // whatever the controller shows or asks from then on reaches them.
        client_.setView(&view_);
        client_.setDialogs(&dialogs_);
        client_.setProgressDialog(&progress_);
        // Prints messages and questions at the moment they come up, which puts them before the
        // output that follows in the same command. A positive answer prints as yes, a negative one
        // as no and zero as cancel. Other dialog operations print nothing here.
        dialogs_.onCall = [](const HeadlessClientDialogs::Call& call) {
            if (call.operation == "message" || call.operation == "long-message")
                printLine({"message", out(call.text)});
            else if (call.operation == "question")
                printLine({"question", out(call.text),
                           call.answer > 0   ? "yes"
                           : call.answer < 0 ? "no"
                                             : "cancel"});
        };
    }

    MusicClient& client() { return client_; }
    // Filled by main from the start-up steps and read back by the "plugins" command.
    std::vector<std::string> plugins;
    HeadlessClientView& view() { return view_; }

    // False for a command that is not known or not well formed.
    bool run(const std::string& line)
    {
        // The first word is the command. The rest is kept as one string without its leading
        // blanks, because names and paths may contain blanks; commands that want separate
        // arguments split it later.
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        const bool done = dispatch(command, rest);
        // Handles what the command posted before the next line is read, so each command starts
        // with its predecessor's messages dealt with. This also happens after a command that
        // failed.
        queue_.drain();
        return done;
    }

private:
    // Tries the command groups and the commands of this class in a fixed order, and the first that
    // knows the word decides. False makes main print an error line and set the exit status to 2.
    bool dispatch(const std::string& command, const std::string& rest)
    {
        // Blank lines and lines starting with # count as done, so scripts can hold spacing and
        // remarks.
        if (command.empty() || command[0] == '#')
            return true;
        // The test asks whether the group knew the command, not whether it succeeded. An empty
        // optional passes the word on to the next group, while a held false ends the search and
        // reports a malformed command.
        if (auto done = runLibraryCommand(client_, dialogs_, commands_, command, rest, printTexts))
            return *done;
        if (auto done = runAddingCommand(client_, dialogs_, commands_, command, rest, printTexts))
            return *done;
        if (const std::optional<bool> done = runClientOperation(ops_, command, rest))
            return *done;
        if (command == "show-all")
            return showAll();
        if (command == "show-artists")
            return showArtists(rest);
        if (command == "list")
            return list();
        // The status is brought up to date first, since the text is otherwise the one left by the
        // last update.
        if (command == "status") {
            client_.songList().updateListStatus();
            printLine({"status", out(client_.songList().statusText())});
            return true;
        }
        // Split at single blanks for the commands below that take numbers or keywords. Commands
        // whose argument is a name use rest instead.
        const std::vector<std::string> args = splitOn(rest, ' ');
        if (command == "columns")
            return columns(rest);
        if (command == "width") {
            int width = 0;
            if (args.size() != 1 || !parseInt(args[0], width) || width < 0)
                return false;
            // The view gets its new width before the columns are fitted, as a resized window would
            // already have it.
            view_.outerWidth = width;
            client_.songList().fitSongListColumns(false);
            return true;
        }
        if (command == "drag") {
            int column = 0, width = 0;
            if (args.size() != 2 || !parseInt(args[0], column) || !parseInt(args[1], width))
                return false;
            // Asks first and sets the width only when it is not rejected. A rejected drag is still
            // a well-formed command, so it prints its result and returns true.
            const bool rejected = client_.songList().isColumnWidthRejected(column, width);
            if (!rejected)
                client_.songList().setColumnWidth(column, width);
            printLine({rejected ? "rejected" : "accepted"});
            return true;
        }
        if (command == "sort") {
            int column = 0;
            // The column is checked against the current count here, so onHeaderClick is only given
            // an index from 0 to columnCount() - 1.
            if (args.size() != 1 || !parseInt(args[0], column) || column < 0 ||
                column >= client_.songList().columnCount())
                return false;
            client_.songList().onHeaderClick(column);
            return true;
        }
        if (command == "select") {
            // The rows are gathered completely before the selection changes, so "select 1 2 x"
            // fails and leaves the old selection. With no arguments the vector is empty, which
            // clears it.
            std::vector<int> rows;
            for (const std::string& arg : args) {
                int row = 0;
                if (!parseInt(arg, row))
                    return false;
                rows.push_back(row);
            }
            client_.songList().selectSongRows(rows);
            return true;
        }
        if (command == "store")
            return commands_.run(command);
        // Queues an answer for a dialog that has yet to come up, so a script must give it before
        // the command that asks. Several can be queued in advance. Without a second word the check
        // box keeps the default of Answer.
        if (command == "answer") {
            if (args.empty() || args.size() > 2 || (args[0] != "yes" && args[0] != "no"))
                return false;
            HeadlessClientDialogs::Answer answer;
            answer.yes = args[0] == "yes";
            if (args.size() == 2) {
                if (args[1] != "checked" && args[1] != "unchecked")
                    return false;
                answer.checked = args[1] == "checked";
            }
            dialogs_.answers.push_back(answer);
            return true;
        }
        if (command == "settings") {
            // The values are UTF-8 and take the detour through wide text so that out() can escape
            // them like every other text field.
            for (const auto& [name, value] : settingsReport(client_, client_.options()))
                printLine({"setting", name, out(utf8ToWide(value))});
            return true;
        }
        if (command == "languages") {
            for (const LanguageEntry& entry : client_.languages().available())
                printLine({"language", std::to_string(entry.id), out(entry.name)});
            return true;
        }
        if (command == "language") {
            int id = 0;
            // Limits the number to 0 through 1023, so the casts to uint16_t below cannot change
            // it.
            if (args.size() != 1 || !parseInt(args[0], id) || id < 0 || id > 0x3FF)
                return false;
            // Choosing the language and loading it are separate calls, and both are made here
            // before the next command runs.
            client_.languages().setCurrent(static_cast<uint16_t>(id));
            client_.languages().load(static_cast<uint16_t>(id));
            return true;
        }
        if (command == "text") {
            int id = 0;
            if (args.size() != 1 || !parseInt(args[0], id))
                return false;
            printLine({"text", std::to_string(id), out(loadString(id))});
            return true;
        }
        if (command == "plugins") {
            for (const std::string& file : plugins)
                printLine({"plugin", file});
            return true;
        }
        if (command == "panes")
            return panes();
        if (command == "click" || command == "ctrl-click" || command == "shift-click")
            return click(command, rest);
        if (command == "back" || command == "forward")
            return commands_.run(command);
        if (command == "buttons")
            return buttons();
        if (command == "tree")
            return tree();
        if (command == "whole-library") {
            client_.panes().showWholeLibrary();
            return true;
        }
        // Both commands find the artist by name in the shown library and fail when there is no
        // library or no such artist. Showing goes straight to the panes; the similar list runs as
        // a program command with the artist as its target.
        if (command == "show-artist" || command == "similar-artists") {
            Library* library = client_.shownLibrary();
            Artist* artist = library ? library->findArtist(utf8ToWide(rest)) : nullptr;
            if (!artist)
                return false;
            CommandTarget target;
            target.artist = artist;
            if (command == "show-artist")
                client_.panes().showArtist(artist);
            else
                similar([&] { commands_.run(command, target); });
            return true;
        }
        if (command == "show-album" || command == "similar-albums") {
            Album* album = findAlbum(utf8ToWide(rest));
            if (!album)
                return false;
            CommandTarget target;
            target.album = album;
            if (command == "show-album")
                client_.panes().showAlbum(album);
            else
                similar([&] { commands_.run(command, target); });
            return true;
        }
        // These groups are asked after the commands above, so a word handled there never reaches
        // them.
        if (const std::optional<bool> done =
                runMixCommand(client_, dialogs_, commands_, command, rest))
            return *done;
        if (const std::optional<bool> done = runPlayCommand(client_, commands_, command, rest))
            return *done;
        if (const std::optional<bool> done = runWatchCommand(client_, command, rest, printTexts))
            return *done;
        // The whole rest of the line is queued as one text, blanks included. Like "answer", it
        // must come before the command that opens the chooser or name entry.
        if (command == "answer-text") {
            dialogs_.texts.push_back(utf8ToWide(rest));
            return true;
        }
        return false;
    }

    // Fails only when no library is shown. The list gets its title from the program's own text for
    // the library, so it follows the current language's wording where that text does.
    bool showAll()
    {
        Library* library = client_.shownLibrary();
        if (!library)
            return false;
        client_.songList().showListSource(
            std::make_unique<SongListSource>(texts::libraryName.text(), library->songList()));
        return true;
    }

    // Names are separated by |, and those the library does not have are dropped without an error:
    // "A|Nobody|B" lists the songs of A and B when only these two exist. The list source is
    // replaced even when no name was found.
    bool showArtists(const std::string& names)
    {
        Library* library = client_.shownLibrary();
        if (!library || names.empty())
            return false;
        std::vector<Artist*> artists;
        for (const std::string& name : splitOn(names, '|')) {
            if (Artist* artist = library->findArtist(utf8ToWide(name)))
                artists.push_back(artist);
        }
        client_.songList().showListSource(std::make_unique<ArtistListSource>(artists));
        return true;
    }

    // The position of a name is cast to BrowsePane in panes() and click(), so this order must
    // match the values of that enumeration.
    static constexpr const char* kPaneNames[3] = {"genre", "artist", "album"};

    // Prints the rows pane by pane, with a selected row's index marked: row 2 prints as "2", or as
    // "2*" when selected. The selection is read once for each pane, before its rows.
    bool panes()
    {
        for (int pane = 0; pane < 3; ++pane) {
            const std::vector<int> selected =
                client_.panes().paneState(static_cast<BrowsePane>(pane)).selectedRows();
            for (int row = 0; row < client_.panes().paneRowCount(static_cast<BrowsePane>(pane));
                 ++row) {
                std::string index = std::to_string(row);
                if (std::find(selected.begin(), selected.end(), row) != selected.end())
                    index += '*';
                printLine({"pane", kPaneNames[pane], index,
                           out(client_.panes().paneRowText(static_cast<BrowsePane>(pane), row))});
            }
        }
        return true;
    }

    bool click(const std::string& command, const std::string& rest)
    {
        // Only the first blank separates, so "artist The Band" gives the pane "artist" and the
        // text "The Band".
        const size_t space = rest.find(' ');
        if (space == std::string::npos)
            return false;
        const std::string paneName = rest.substr(0, space);
        const std::u16string text = utf8ToWide(rest.substr(space + 1));
        int pane = -1;
        for (int p = 0; p < 3; ++p) {
            if (paneName == kPaneNames[p])
                pane = p;
        }
        if (pane < 0)
            return false;
        // "All" means row 0 whatever that row's text is, provided the pane has rows. Other texts
        // are compared exactly from row 1 on, and the search ends at the first match, so with
        // equal texts the upper row is clicked. A text that is not found fails without a click.
        int row = -1;
        if (text == u"All" && client_.panes().paneRowCount(static_cast<BrowsePane>(pane)) > 0) {
            row = 0;
        } else {
            for (int r = 1;
                 r < client_.panes().paneRowCount(static_cast<BrowsePane>(pane)) && row < 0; ++r) {
                if (client_.panes().paneRowText(static_cast<BrowsePane>(pane), r) == text)
                    row = r;
            }
        }
        if (row < 0)
            return false;
        client_.panes().clickPaneRow(static_cast<BrowsePane>(pane), row, command == "ctrl-click",
                                     command == "shift-click");
        return true;
    }

    bool buttons()
    {
        // The table fixes both the printed names and their order, so the output depends only on
        // which buttons are enabled. With none enabled the line is just the keyword.
        static constexpr struct {
            MainButton button;
            const char* name;
        } kButtons[] = {{MainButton::Play, "play"},         {MainButton::Shuffle, "shuffle"},
                        {MainButton::NewMix, "mix"},        {MainButton::AudioTron, "netplayer"},
                        {MainButton::Crateful, "crateful"}, {MainButton::Back, "back"},
                        {MainButton::Forward, "forward"}};
        std::vector<std::string> fields{"buttons"};
        for (const auto& entry : kButtons) {
            if (client_.buttons().isCommandEnabled(entry.button))
                fields.push_back(entry.name);
        }
        printLine(fields);
        return true;
    }

    bool tree()
    {
        for (const TreeItemInfo& item : view_.treeItems) {
            // The depth comes from whether the item has a parent: 0 without one, 1 with one. A
            // selected child prints as "1*".
            std::string depth = item.parent ? "1" : "0";
            if (item.id == view_.treeSelected)
                depth += '*';
            printLine({"node", depth, out(item.text)});
        }
        return true;
    }

    // Compares names exactly, case included, and returns the first match in library order when
    // albums share a name. The pointer belongs to the library; null means no library or no such
    // album.
    Album* findAlbum(const std::u16string& name) const
    {
        Library* library = client_.shownLibrary();
        if (!library)
            return nullptr;
        for (size_t i = 0; i < library->albumCount(); ++i) {
            if (library->albumAt(i)->name == name)
                return library->albumAt(i);
        }
        return nullptr;
    }

    // Runs the query and prints what it left in the headless dialogs. The results are cleared
    // first, because a query that shows nothing would otherwise print those of an earlier command.
    // Artists come before albums, each in the order the query gave.
    template <typename Query> void similar(Query query)
    {
        dialogs_.shownResults = {};
        query();
        const SearchResults& results = dialogs_.shownResults;
        for (const Artist* artist : results.artists)
            printLine({"result", out(artist->name)});
        for (const Album* album : results.albums)
            printLine({"result", out(album->name)});
    }

    // Checks the whole list before changing anything, so one bad kind leaves the present columns
    // alone. Each kind must lie from 0 to kColumnKindCount - 1, and an empty list is refused
    // because at least one column is needed.
    bool columns(const std::string& list)
    {
        std::vector<int> kinds;
        for (const std::string& part : splitOn(list, ',')) {
            int kind = 0;
            if (!parseInt(part, kind) || kind < 0 || kind >= kColumnKindCount)
                return false;
            kinds.push_back(kind);
        }
        if (kinds.empty())
            return false;
        client_.songList().setColumnKinds(kinds);
        return true;
    }

    bool list()
    {
        printLine({"title", out(client_.songList().listTitle())});
        printLine({"summary", out(client_.songList().listSummary())});
        std::vector<std::string> columns{"columns"};
        // Each column prints as its kind and width, so kind 3 at 120 pixels becomes "3:120". The
        // cells of the rows below follow the same column order.
        for (int c = 0; c < client_.songList().columnCount(); ++c)
            columns.push_back(
                std::to_string(client_.songList().columnKinds()[static_cast<size_t>(c)]) + ":" +
                std::to_string(client_.songList().columnWidths()[static_cast<size_t>(c)]));
        printLine(columns);
        const std::vector<int> selected = client_.songList().selectedSongRows();
        for (int row = 0; row < client_.songList().songRowCount(); ++row) {
            std::string index = std::to_string(row);
            if (std::find(selected.begin(), selected.end(), row) != selected.end())
                index += '*';
            std::vector<std::string> fields{"row", index};
            for (int c = 0; c < client_.songList().columnCount(); ++c)
                fields.push_back(out(client_.songList().getField(row, c)));
            printLine(fields);
        }
        return true;
    }

    // The order of these members matters. The queue is built first because the progress display
    // and the root take it, and the client reference needs the root. Destruction runs backwards,
    // so the client goes while the view, dialogs, progress display and queue it was given still
    // exist.
    PostedMessageQueue queue_;
    HeadlessClientView view_;
    HeadlessClientDialogs dialogs_;
    HeadlessProgressDialog progress_;
    ProgramRoot root_;
    MusicClient& client_ = root_.client;
    ToolCommands commands_{client_};
    // Receives printLine and out, so the operations print in the same tab-separated, escaped form
    // as the commands here.
    ClientOperations ops_{client_, queue_, progress_, commands_, printLine, out};
};

} // namespace

// Reads the arguments, sets up the session in the program's start-up order, runs the script line
// by line and ends with the closing sequence. The exit status is 0, 1 for wrong usage or a file
// that cannot be read or saved, and 2 when a command failed.
int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsagePieces);
    int width = 600;
    std::string analysisProgram;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--service" && i + 1 < argc) {
            analysisProgram = argv[++i];
            continue;
        }
        // The first word that is not one of these options ends them. An option without its value
        // also stops here and, as the last argument, is turned away below for its leading dash.
        if ((arg != "--width" && arg != "--seed") || i + 1 >= argc)
            break;
        int value = 0;
        if (!parseInt(argv[++i], value) || value < 0)
            return usage();
        if (arg == "--width")
            width = value;
        else
            pinRandomSeed(static_cast<unsigned>(value));
    }
    // The program's command line: our own path, then the words before "--".
    std::vector<std::u16string> words{utf8ToWide(argv[0])};
    // Looks for the first "--" from where the options ended. In "vxclient --width 800 -x a --
    // cache" i is 3 and j stops at 5, so "-x" and "a" become program words and i moves to 6, the
    // cache. Without a "--" i stays put and everything left is positional.
    for (int j = i; j < argc; ++j) {
        if (std::strcmp(argv[j], "--") == 0) {
            for (; i < j; ++i)
                words.push_back(utf8ToWide(argv[i]));
            ++i;
            break;
        }
    }
    std::vector<std::string> positional;
    for (; i < argc; ++i) {
        if (argv[i][0] == '-')
            return usage();
        positional.push_back(argv[i]);
    }
    if (positional.empty() || positional.size() > 2)
        return usage();

    // Built only once the arguments have proved well formed, so wrong usage never starts a
    // controller.
    Session session;
    std::ifstream scriptFile;
    std::istream* script = &std::cin;
    if (positional.size() == 2) {
        scriptFile.open(positional[1]);
        // The script is opened before the start-up steps, so an unreadable one ends the run before
        // the preferences or the cache are touched.
        if (!scriptFile) {
            std::fprintf(stderr, "vxclient: cannot read %s\n", positional[1].c_str());
            return 1;
        }
        script = &scriptFile;
    }
    MusicClient& client = session.client();
    if (!analysisProgram.empty())
        setAnalysisProgram(client.jobs(), analysisProgram);
    // The cache path and the analysis program are set before the start-up steps, and the view has
    // its width before the preferences load. The cache itself is opened last, by startUp().
    client.setLibraryPath(utf8ToWide(positional[0]));
    session.plugins = runStartupSteps(words, client, client.options(), programFolder());
    session.view().outerWidth = width;
    // The user's preferences come before the cache, as in the program.
    client.preferencesFile().loadPreferences();
    // A declined start ends with status 0: no command is read and the closing sequence does not
    // run.
    if (client.startUp() == OpenResult::Declined)
        return 0;
    // The columns must exist before the saved widths can be put on them, so the insertion comes
    // first.
    client.songList().insertSongListColumns(width);
    client.songList().restoreColumnWidths();
    client.songList().measureColumnTitles();

    int status = 0;
    std::string line;
    while (std::getline(*script, line)) {
        // getline leaves the carriage return of a script with Windows line ends, which would
        // otherwise become part of the last argument.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!session.run(line)) {
            // A failed command does not stop the run. Its line is echoed in escaped form, and the
            // status stays 2 whatever follows.
            printLine({"error", out(utf8ToWide(line))});
            status = 2;
        }
    }
    // The program's closing sequence: the preferences always, the cache when it changed.
    client.upkeep().saveAllOnExit();
    // A library still unsaved after the closing sequence: its save failed (and was logged).
    if (const Library* library = client.mainLibrary(); library && library->dirty) {
        std::fprintf(stderr, "vxclient: cannot save %s\n",
                     wideToUtf8(library->cachePath()).c_str());
        // A failed command's status of 2 takes precedence over the 1 for a failed save.
        return status == 0 ? 1 : status;
    }
    return status;
}
