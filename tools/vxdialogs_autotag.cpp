// vxdialogs autotag: the automatic tagging and file organising panel's model over a cache.
// Its commands are kAutoTagUsage below, part of vxdialogs's usage text.
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/AutoTagsPanel.h"
#include "dialogs/models/AutoTagsModel.h"
#include "library/Library.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tags/SongLookup.h"
#include "tools/VxDialogsTool.h"

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::vxdialogs;

// Runs the tagging and file panel's model from typed commands, for songs picked by path out of a
// library cache. runAutoTagTool opens the library, finds the songs and opens the model, or with a
// window the panel over that same model. Each line read then goes to AutoTagTool::run, which
// changes the model or its settings and returns false for a command it can't carry out. After
// every command the posted messages are drained, an error or a reopened panel is reported, and a
// lone "." ends the answer. The library and the preferences are saved once the loop is over.
const char sonavix::vxdialogs::kAutoTagUsage[] =
    "autotag: \"tags\" opens the panel as the tag editor's Advanced button does, \"files\" as\n"
    "the song list's Copy/Move/Rename command does (one proposal a song, its new path\n"
    "empty). Commands:\n"
    "  pattern TEXT | source TEXT | showsource 0|1 | ignorecase 0|1 | ignorewhitespace 0|1 |\n"
    "  copy | move | removeempty 0|1 | applypattern | mark ROW 0|1 | delete ROW... |\n"
    "  edit ROW TEXT | sort CAPTION | show | apply | ok | cancel\n"
    "  show prints \"status: TEXT\", \"history: P | P ...\" and the rows, \"ROW: mark | file |\n"
    "  field | old | new\" for tags and \"ROW: old file | new file\" for files. After moves\n"
    "  that failed the tool prints \"reopened\" and the next commands act on the reopened\n"
    "  panel.\n";

namespace {

// Takes decimal digits only, so a sign or a blank fails. Nine characters at most keep std::stoi
// within a 32-bit int. With 3 rows "2" is accepted, while "3" returns false although row has
// already been set to 3.
bool rowNumber(const std::string& text, size_t rows, int& row)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    row = std::stoi(text);
    return static_cast<size_t>(row) < rows;
}

// Leaves value untouched when the text is neither "0" nor "1", so a mistyped setting command
// changes nothing.
bool flag(const std::string& text, bool& value)
{
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

// The order of the members matters: client and progress are built on queue, and model on client.
// The panel is declared after the model it works on, so it is destroyed first.
class AutoTagTool {
public:
    AutoTagTool() : client(queue), progress(queue), model(client)
    {
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        // Captures this, so the tool must stay at its address for as long as the model can call
        // the hook.
        model.hooks.showLongReport = [this](std::u16string_view heading, std::u16string_view text) {
            dialogs.showLongMessage(heading, text, u"OK", u"", false);
        };
        // Prints the target and returns true, so the model sees a successful open without the
        // desktop being involved.
        model.hooks.openInDesktop = [](const std::u16string& what) {
            say("open: " + out(what));
            return true;
        };
    }

    PostedMessageQueue queue;
    HeadlessClientView view;
    ToolDialogs dialogs;
    MusicClient client;
    HeadlessProgressDialog progress;
    AutoTagsModel model;
    std::unique_ptr<AutoTagsPanel> panel;
    bool closed = false;

    // Row numbers are indexes into proposals(), the same ones run checks for mark, delete and
    // edit. Numbers printed before the list changed may name other rows afterwards.
    void show() const
    {
        const AutoTagsSettings& s = model.settings();
        const bool tags = model.mode() == AutoTagsMode::Tags;
        say("status: " + out(model.statusText()));
        std::string history;
        for (const std::u16string& p : tags ? s.tagPatternHistory : s.filePatternHistory)
            history += (history.empty() ? "" : " | ") + out(p);
        say("history: " + history);
        for (int row = 0; row < static_cast<int>(model.proposals().size()); ++row) {
            std::string line = std::to_string(row) + ": ";
            if (tags)
                line +=
                    std::string(model.proposals()[static_cast<size_t>(row)].checked ? "1" : "0") +
                    " | " + out(model.cellText(row, kColumnFile)) + " | " +
                    out(model.cellText(row, kColumnField)) + " | " +
                    out(model.cellText(row, kColumnOldValue)) + " | " +
                    out(model.cellText(row, kColumnNewValue));
            else
                line += out(model.cellText(row, kColumnOldFile)) + " | " +
                        out(model.cellText(row, kColumnNewFile));
            say(line);
        }
    }

    // Returns false for an unknown command or a bad argument, which the caller reports as an
    // error. Commands without an argument ignore any text after them.
    bool run(const std::string& command, const std::string& rest)
    {
        AutoTagsSettings& s = model.settings();
        const size_t rows = model.proposals().size();
        int row = 0;
        if (command == "pattern") {
            model.patternText = unescape(rest);
        } else if (command == "source") {
            model.sourceText = unescape(rest);
        } else if (command == "showsource") {
            return flag(rest, s.showSource);
        } else if (command == "ignorecase") {
            return flag(rest, s.ignoreCase);
        } else if (command == "ignorewhitespace") {
            return flag(rest, s.ignoreWhitespace);
        } else if (command == "removeempty") {
            return flag(rest, s.removeEmptyDirectories);
        } else if (command == "copy" || command == "move") {
            s.copyFiles = command == "copy";
        } else if (command == "applypattern") {
            model.applyPattern();
        } else if (command == "mark") {
            std::istringstream words(rest);
            std::string at, value;
            bool on = false;
            if (!(words >> at >> value) || !rowNumber(at, rows, row) || !flag(value, on))
                return false;
            model.setMark(row, on);
        } else if (command == "delete") {
            std::istringstream words(rest);
            std::vector<int> list;
            // push_back runs after the check, when row holds the number just parsed: "0 2" gives 0
            // and 2. One bad word returns before deleteRows, so no row is deleted.
            for (std::string word; words >> word; list.push_back(row))
                if (!rowNumber(word, rows, row))
                    return false;
            model.deleteRows(list);
        } else if (command == "edit") {
            // Only the first blank separates, so "2 My Song" edits row 2 to "My Song". Without a
            // blank the whole text is the row and the new value is empty.
            const size_t blank = rest.find(' ');
            if (!rowNumber(rest.substr(0, blank), rows, row))
                return false;
            model.editNewValue(row,
                               blank == std::string::npos ? u"" : unescape(rest.substr(blank + 1)));
        } else if (command == "sort") {
            // The caption must match exactly, and only the columns of the open mode are searched;
            // -1 means none matched.
            int column = -1;
            for (int c = 0; c < autoTagsColumnCount(model.mode()); ++c)
                if (wideToUtf8(autoTagsColumnCaption(model.mode(), c)) == rest)
                    column = c;
            if (column < 0)
                return false;
            model.sortByColumn(column);
        } else if (command == "show") {
            show();
        } else if (command == "help") {
            model.openHelp();
        } else if (command == "apply") {
            // Files mode refuses apply, so there changes are carried out by ok alone.
            if (model.mode() != AutoTagsMode::Tags)
                return false;
            model.applyChanges();
        } else if (command == "ok") {
            model.applyChanges();
            // Not final: if applyChanges opened the model again, the command loop clears this and
            // goes on.
            closed = true;
        } else if (command == "cancel") {
            closed = true;
        } else {
            return false;
        }
        return true;
    }
};

} // namespace

// Exits with 1 when the library can't be opened or saved and with 2 for a song that isn't in it.
// The early returns save nothing.
int runAutoTagTool(int argc, char** argv)
{
    ToolOptions options;
    const std::vector<std::string>& positional = options.positional;
    if (!parseToolOptions(argc, argv, options) || positional.size() < 3 ||
        (positional[1] != "tags" && positional[1] != "files"))
        return usage();
    const bool window = options.window;
    // Qt needs the application before any widget exists. Declared ahead of the skin, the dialogs
    // and the panel, it is also destroyed after them.
    const std::unique_ptr<QApplication> app = toolApplication(options);
    // the panel's skin and message dialog, for a run with windows
    std::unique_ptr<Skin> skin;
    std::unique_ptr<MessageDialog> messages;
    if (window) {
        skin = std::make_unique<Skin>();
        messages = std::make_unique<MessageDialog>(*skin);
    }

    // Comes after skin and messages because its panel holds on to both and has to go first.
    AutoTagTool tool;
    tool.dialogs.yes = options.yes;
    MusicClient& client = tool.client;
    client.setUiThread();
    loadToolPreferences(client);
    client.setLibraryPath(utf8ToWide(positional[0]));
    if (client.startUp() == OpenResult::Declined || !client.shownLibrary())
        return 1;
    Library& library = *client.shownLibrary();
    const AutoTagsMode mode = positional[1] == "tags" ? AutoTagsMode::Tags : AutoTagsMode::Files;
    std::vector<Song*> songs;
    std::vector<TagProposal> proposals;
    for (size_t i = 2; i < positional.size(); ++i) {
        Song* song = findSongByPath(library, utf8ToWide(positional[i]));
        if (!song) {
            std::fprintf(stderr, "vxdialogs: not in the library: %s\n", positional[i].c_str());
            return 2;
        }
        songs.push_back(song);
    }
    // Only files mode starts from proposals; for tags an empty list is passed to open.
    if (mode == AutoTagsMode::Files)
        proposals = currentPathProposals(library.analysisLock(), songs);
    if (window) {
        skin->applySkin(std::nullopt);
        tool.panel = std::make_unique<AutoTagsPanel>(*skin, *messages, tool.model);
        tool.panel->open(nullptr, songs, proposals, mode);
        // The retry panel opens without a loop of its own: the commands drive it.
        tool.model.hooks.reopen = [&tool](const std::vector<Song*>& failed,
                                          const std::vector<TagProposal>& retry) {
            tool.panel->open(nullptr, failed, retry, AutoTagsMode::Files);
        };
    } else {
        tool.model.open(songs, proposals, mode);
    }
    say("open");
    say(".");
    std::fflush(stdout);

    std::string line, command, rest;
    while (!tool.closed && readCommand(line, command, rest)) {
        // Taken before the command runs, so a reopening during run or during the drain below shows
        // as a changed count.
        const int opened = tool.model.openCount();
        const bool done = command.empty() || tool.run(command, rest);
        // After ok this is skipped even for a panel just reopened, since closed is cleared only
        // further down.
        if (tool.panel && !tool.closed)
            tool.panel->refreshList();
        // Drained ahead of the error and "." lines, so output from posted messages belongs to this
        // command's answer.
        tool.queue.drain();
        if (!done)
            say("error: " + out(utf8ToWide(line)));
        if (tool.model.openCount() != opened) {
            say("reopened");
            tool.closed = false;
        }
        say(".");
        std::fflush(stdout);
    }
    tool.queue.drain();
    // Cancel gets here too, so changes from an earlier apply are still written. Only the library's
    // save decides the exit code.
    const bool saved = library.saveReplacing();
    saveToolPreferences(client);
    return saved ? 0 : 1;
}
