// vxdialogs: a dialog's model over a library cache, driven one command a line from standard
// input, with a controller whose window has no screen. Its command line and commands are
// kUsage below and the dialogs' own lines in their files (kUsagePieces), which
// "vxdialogs --help" prints.
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/FilterEditor.h"
#include "dialogs/TagEditorPanel.h"
#include "dialogs/models/FilterEditorModel.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "platform/Text.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tools/ToolUsage.h"
#include "tools/VxDialogsTool.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::vxdialogs;

namespace sonavix {
// Runs a dialog's model from text commands on standard input. main passes autotag, options and the
// list dialogs to their own runners, and handles tag-edit and filter-edit itself through Tool,
// which holds the controller and both models. Each round of the loop reads a line, lets the model
// act on it, drains the message queue and ends the reply with a dot, so a driving process knows
// when to go on. With --window a real panel or editor works over the same model and is brought up
// to date after accepted commands. When the loop ends, the library and the preferences are saved.
int runOptionsTool(const std::vector<std::string>& args);
} // namespace sonavix

namespace {

constexpr char kUsage[] =
    "usage: vxdialogs tag-edit [--yes] [--window] CACHE FILE...\n"
    "       vxdialogs filter-edit [--yes] [--window] CACHE new NAME | edit NAME | custom\n"
    "       vxdialogs autotag [--yes] [--window] CACHE tags|files FILE...\n"
    "       vxdialogs options [--yes] [--window] CACHE\n"
    "       vxdialogs search [--yes] [--window] CACHE\n"
    "       vxdialogs chooser [--window] CURRENT PROMPT ITEM...\n"
    "       vxdialogs message-list [--window] PROMPT LINE...\n"
    "A dialog's model over a library cache, driven one command a line from standard input,\n"
    "with a controller whose window has no screen. A TEXT argument is the rest of the line\n"
    "after one blank; \"\\\\\", \"\\n\" and \"\\r\" stand for a backslash, a line feed and a\n"
    "carriage return. Every command's output ends with a line \".\" and is flushed, so that\n"
    "the tool serves as a coprocess. Messages and questions print as \"message: TEXT\" and\n"
    "\"question: TEXT\" (line feeds as \\n); questions are answered Yes with --yes, else No.\n"
    "--window shows the real dialog over the same model; \"grab FILE\" writes a PNG of it. At\n"
    "the end, after any refresh the dialog started, a changed library is saved in place of\n"
    "the cache. Wrong usage exits with 2; a bad command prints \"error: ...\".\n"
    "tag-edit commands:\n"
    "  select ROW... | tab N | tick FIELD | type FIELD TEXT | show | apply | ok | cancel\n"
    "  (FIELD: title track artist album genre year composer lyricist orchestra conductor\n"
    "  lyrics)\n"
    "filter-edit commands:\n"
    "  name TEXT | match all|any | mixmenu 0|1 | add | clear | remove ROW |\n"
    "  row ROW FIELD | OPERATOR | VALUE | VALUE2 | show | ok | cancel\n";

// The whole usage text: this file's, then the lines of each dialog's own file.
constexpr const char* kUsagePieces[] = {kUsage, kAutoTagUsage, kOptionsUsage, kListDialogsUsage};

// Holds what a tag-edit or filter-edit run works with. The order of the members matters: they are
// destroyed in reverse, so the panels go before the models they show, the models before the
// client, and the client before its queue. runTag and runFilter return false for a command they
// refuse, which main prints as an error.
class Tool {
public:
    Tool() : client(queue), progress(queue), tags(client), filters(client)
    {
        // Handed over here, before main calls startUp, so that start-up already runs with the
        // tool's own view, dialogs and progress window.
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        // The lambda keeps this, so a Tool has to stay at the address where it was built; main
        // holds it as a local for the whole run.
        tags.hooks.showLongReport = [this](std::u16string_view heading, std::u16string_view text) {
            dialogs.showLongMessage(heading, text, u"OK", u"", false);
        };
    }

    PostedMessageQueue queue;
    HeadlessClientView view;
    ToolDialogs dialogs;
    MusicClient client;
    HeadlessProgressDialog progress;
    TagEditorModel tags;
    FilterEditorModel filters;
    std::unique_ptr<TagEditorPanel> tagPanel;
    std::unique_ptr<FilterEditor> filterDialog;
    // Opened for custom mode in place of a filter from the library; as a member it stays alive
    // while the commands run.
    SongFilter custom;
    // Set by ok and cancel, and by main when the tag editor does not open. It ends the command
    // loop.
    bool closed = false;

    // Checks a command's arguments before it calls the model, so a refused command leaves the
    // model as it was and skips the panel update at the end.
    bool runTag(const std::string& command, const std::string& rest)
    {
        std::istringstream words(rest);
        if (command == "select") {
            std::vector<int> rows;
            std::string word;
            while (words >> word) {
                int row = 0;
                // The cast also turns down negative rows: -1 becomes a huge unsigned number and
                // fails the comparison.
                if (!parseInt(word, row) || static_cast<size_t>(row) >= tags.songCount())
                    return false;
                rows.push_back(row);
            }
            // Rows are gathered first and selected together, so one bad number cannot leave half a
            // selection. With no numbers the list is empty.
            tags.selectRows(rows);
        } else if (command == "tab") {
            int tab = 0;
            if (!parseInt(trim(rest), tab) || tab > 2)
                return false;
            tags.setTab(tab);
        } else if (command == "tick") {
            const int field = tagFieldByName(utf8ToWide(trim(rest)));
            // The check box test comes first, so box is not asked about a field that has none.
            if (!tagFieldHasCheckBox(field) ||
                tags.box(field).check == TagEditorModel::Check::Hidden)
                return false;
            tags.toggleCheck(field);
        } else if (command == "type") {
            // Only the first blank separates, so "title A B" types "A B" into title. Without a
            // blank, substr(0, npos) takes the whole line as the field name and the typed text is
            // empty.
            const size_t blank = rest.find(' ');
            const int field = tagFieldByName(utf8ToWide(rest.substr(0, blank)));
            // An unknown name gives a negative number, which has to be caught before it is used to
            // look up a box.
            if (field < 0 || !tags.box(field).enabled)
                return false;
            tags.typeText(field,
                          blank == std::string::npos ? u"" : unescape(rest.substr(blank + 1)));
        } else if (command == "show") {
            say("info: " + out(tags.infoLine()));
            for (int f = 0; f < kTagFieldCount; ++f) {
                const TagEditorModel::Box& box = tags.box(f);
                const char* check = box.check == TagEditorModel::Check::Hidden  ? "hidden"
                                    : box.check == TagEditorModel::Check::Shown ? "shown"
                                                                                : "ticked";
                say(wideToUtf8(tagFieldName(f)) + ": " + out(box.text) + " | enabled " +
                    (box.enabled ? "1" : "0") + " | check " + check);
            }
            say(std::string("apply: ") + (tags.applyEnabled() ? "1" : "0"));
        } else if (command == "apply") {
            tags.applyChanges();
        } else if (command == "ok") {
            tags.applyChanges();
            closed = true;
        } else if (command == "cancel") {
            closed = true;
        } else {
            return false;
        }
        // The command changed the model and not the panel's widgets, so an open panel has to be
        // synced to show it.
        if (tagPanel) {
            if (closed) {
                tagPanel->hide();
            } else {
                tagPanel->sync();
            }
        }
        return true;
    }

    // Compares with the same shortened caption that show prints, and only among the fields offered
    // at the moment. The match is exact, including case.
    std::optional<int> fieldByCaption(const std::string& caption) const
    {
        for (const int field : filters.offeredFields())
            if (wideToUtf8(LocalizedTextCaption(field)) == caption)
                return field;
        return std::nullopt;
    }
    // Cuts the unit hint from a caption, so that "Length (sec)" would become "Length". Only fields
    // with a unitHintId are cut, so brackets in other captions stay. If " (" is not found, hint is
    // npos and substr returns the whole caption.
    static std::u16string LocalizedTextCaption(int field)
    {
        const std::u16string caption = filterFieldCaption(field);
        const size_t hint = caption.find(u" (");
        const SongFieldRow* row = songFieldRow(field);
        return row && row->unitHintId ? caption.substr(0, hint) : caption;
    }

    // Applies one filter-edit command. Unlike runTag it does not touch the window; main opens the
    // editor again after a command that was accepted.
    bool runFilter(const std::string& command, const std::string& rest)
    {
        if (command == "name") {
            filters.name = unescape(rest);
        } else if (command == "match") {
            if (rest != "all" && rest != "any")
                return false;
            filters.matchAll = rest == "all";
        } else if (command == "mixmenu") {
            if (rest != "0" && rest != "1")
                return false;
            filters.showOnMixMenu = rest == "1";
        } else if (command == "add") {
            if (!filters.canAdd())
                return false;
            filters.addCondition();
        } else if (command == "clear") {
            filters.clearConditions();
        } else if (command == "remove") {
            int row = 0;
            if (!parseInt(trim(rest), row) || row >= filters.rowCount())
                return false;
            filters.removeCondition(row);
        } else if (command == "row") {
            return setRow(rest);
        } else if (command == "show") {
            for (int i = 0; i < filters.rowCount(); ++i) {
                const auto& row = filters.rows()[static_cast<size_t>(i)];
                say(std::to_string(i) + ": " + out(LocalizedTextCaption(row.field)) + " | " +
                    out(filterOperatorCaption(row.field, row.op)) + " | " + out(row.value) + " | " +
                    out(row.value2));
            }
            // The offered captions come from the list that fieldByCaption searches, so they show
            // which fields a row command can name.
            std::string offered, referable;
            for (const int field : filters.offeredFields())
                offered += (offered.empty() ? "" : ", ") + out(LocalizedTextCaption(field));
            for (const std::u16string& name : filters.referableFilters())
                referable += (referable.empty() ? "" : ", ") + out(name);
            say("offered: " + offered);
            say("referable: " + referable);
            say(std::string("add: ") + (filters.canAdd() ? "1" : "0"));
        } else if (command == "ok") {
            filters.accept();
            // The songs are read after accept, and only in custom mode; for a new or edited filter
            // ok prints no songs.
            if (filters.mode() == FilterEditMode::Custom)
                for (const Song* song : filters.listedSongs())
                    say("song: " + out(song->fullPath()));
            closed = true;
        } else if (command == "cancel") {
            filters.cancel();
            closed = true;
        } else {
            return false;
        }
        return true;
    }

    // Takes "ROW FIELD | OPERATOR | VALUE | VALUE2", where the parts after FIELD may be left out,
    // and applies them from left to right. The field has to be set first because it decides which
    // operators exist. Parts already applied stay when a later one is refused: a known field with
    // an unknown operator changes the field and still returns false.
    bool setRow(const std::string& rest)
    {
        const size_t blank = rest.find(' ');
        int row = 0;
        if (blank == std::string::npos || !parseInt(rest.substr(0, blank), row) ||
            row >= filters.rowCount())
            return false;
        std::vector<std::string> parts;
        std::istringstream in(rest.substr(blank + 1));
        std::string part;
        // "Artist | is | Blue" gives Artist, is and Blue, with the blanks around each part
        // removed. A line that ends right at a bar yields no empty last part, so "Artist | is |"
        // leaves the value alone instead of clearing it.
        while (std::getline(in, part, '|'))
            parts.push_back(trim(part));
        if (parts.empty() || parts.size() > 4)
            return false;
        const std::optional<int> field = fieldByCaption(parts[0]);
        if (!field)
            return false;
        // Naming the row's present field again makes no call unless its keep flag is set, so a
        // command can change just the operator or the value.
        if (filters.rows()[static_cast<size_t>(row)].field != *field ||
            filters.rows()[static_cast<size_t>(row)].keep)
            filters.setField(row, *field);
        if (parts.size() > 1) {
            const SongFieldKind kind = songFieldKind(*field);
            // Captions are compared within the operators of this field's kind, whose number
            // varies; -1 remains when none matches.
            int op = -1;
            for (int o = 0; o < FilterOperator::count(kind); ++o)
                if (wideToUtf8(filterOperatorCaption(*field, o)) == parts[1])
                    op = o;
            if (op < 0 || !filters.setOperator(row, op))
                return false;
        }
        if (parts.size() > 2) {
            // A row that refers to another filter takes a filter's name, which the model can
            // refuse; other values are passed on without a check here.
            if (filters.isFilterReferenceRow(row)) {
                if (!filters.setFilterName(row, unescape(parts[2])))
                    return false;
            } else {
                filters.setValue(row, unescape(parts[2]));
            }
        }
        if (parts.size() > 3)
            filters.setValue2(row, unescape(parts[3]));
        return true;
    }
};

} // namespace

// Returns the exit status along with printing the text, so callers can return its result directly.
int sonavix::vxdialogs::usage()
{
    return tools::wrongUsage(kUsagePieces);
}

// The automatic tagging panel's commands live in their own source file.
int runAutoTagTool(int argc, char** argv);

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsagePieces);
    if (argc >= 2 && std::string(argv[1]) == "autotag")
        return runAutoTagTool(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "options") {
        // The braces build the argument list from a pair of pointers, leaving out the program name
        // and the word options.
        const int status = runOptionsTool({argv + 2, argv + argc});
        return status == 2 ? usage() : status;
    }
    if (argc < 3)
        return usage();
    const std::string dialog = argv[1];
    if (dialog == "search" || dialog == "chooser" || dialog == "message-list")
        return runListDialogs(dialog, argc, argv) == 2 ? usage() : 0;
    if (dialog != "tag-edit" && dialog != "filter-edit")
        return usage();
    ToolOptions options;
    // The two are the cache and, after it, the first file for tag-edit or the word new, edit or
    // custom for filter-edit.
    if (!parseToolOptions(argc, argv, options) || options.positional.size() < 2)
        return usage();
    const bool yes = options.yes, window = options.window;
    const std::vector<std::string>& positional = options.positional;
    // Qt needs its application object before a widget or pixmap is created. Declared ahead of the
    // skin, the dialogs and the tool, it is also destroyed after them.
    const std::unique_ptr<QApplication> app = toolApplication(options);
    // the windows' skin and message dialog, for a run with windows
    std::unique_ptr<Skin> skin;
    std::unique_ptr<MessageDialog> messages;
    if (window) {
        skin = std::make_unique<Skin>();
        messages = std::make_unique<MessageDialog>(*skin);
    }

    // Declared after skin and messages so that it is destroyed before them, since its panels are
    // built over both.
    Tool tool;
    tool.dialogs.yes = yes;
    MusicClient& client = tool.client;
    // Called from the thread that later drains the queue in the command loop, and before start-up.
    client.setUiThread();
    loadToolPreferences(client);
    client.setLibraryPath(utf8ToWide(positional[0]));
    // Both cases end the run here, because the reference below needs a library that is really
    // there.
    if (client.startUp() == OpenResult::Declined || !client.shownLibrary())
        return 1;
    Library& library = *client.shownLibrary();
    if (skin)
        skin->applySkin(std::nullopt);

    if (dialog == "tag-edit") {
        std::vector<Song*> songs;
        for (size_t i = 1; i < positional.size(); ++i) {
            const std::u16string path = utf8ToWide(positional[i]);
            // The path is split as typed, without normalising: /music/a.mp3 is looked up as /music
            // and a.mp3. A bare file name has no folder to search in and counts as not found.
            const size_t slash = path.rfind(u'/');
            Song* song =
                slash == std::u16string::npos
                    ? nullptr
                    : library.findSongByFile(path.substr(0, slash), path.substr(slash + 1));
            // One unknown file ends the run before the dialog opens and before anything is saved.
            if (!song) {
                std::fprintf(stderr, "vxdialogs: not in the library: %s\n", positional[i].c_str());
                return 2;
            }
            songs.push_back(song);
        }
        bool opened = false;
        if (window) {
            tool.tagPanel = std::make_unique<TagEditorPanel>(*skin, *messages, tool.tags);
            opened = tool.tagPanel->open(nullptr, songs, false);
        } else {
            opened = tool.tags.open(songs, false);
        }
        // This reply comes before the first command is read, so a driving process has to read it
        // first. filter-edit prints nothing at this point.
        say(opened ? "open" : "not open");
        say(".");
        std::fflush(stdout);
        // If the dialog did not open, the loop is skipped, but the last drain and the save still
        // run.
        tool.closed = !opened;
    } else {
        const std::string how = positional[1];
        if (how == "new" && positional.size() == 3) {
            auto filter = std::make_unique<SongFilter>();
            // The name in use is the one this call returns, which may differ from the argument.
            filter->name = uniqueFilterName(library, utf8ToWide(positional[2]), nullptr);
            // Ownership of a new filter passes to the model, while edit below opens one that the
            // library already holds.
            tool.filters.openNew(std::move(filter));
        } else if (how == "edit" && positional.size() == 3) {
            SongFilter* filter = library.findFilter(utf8ToWide(positional[2]));
            if (!filter) {
                std::fprintf(stderr, "vxdialogs: no filter %s\n", positional[2].c_str());
                return 2;
            }
            tool.filters.open(*filter, FilterEditMode::Edit);
        } else if (how == "custom" && positional.size() == 2) {
            tool.filters.open(tool.custom, FilterEditMode::Custom);
        } else {
            return usage();
        }
        if (window) {
            tool.filterDialog = std::make_unique<FilterEditor>(*skin, tool.filters);
            tool.filterDialog->open(nullptr);
        }
    }

    std::string line, command, rest;
    // closed is tested first, so no further input is read after ok or cancel.
    while (!tool.closed && readCommand(line, command, rest)) {
        bool done = true;
        if (command == "grab" && window) {
            // The two windows have different types, so both are cast to QWidget to give the
            // conditional a common one.
            QWidget* shown = tool.tagPanel ? static_cast<QWidget*>(tool.tagPanel.get())
                                           : static_cast<QWidget*>(tool.filterDialog.get());
            // Lets waiting layout and paint events run, so the picture shows the state after the
            // last command.
            QApplication::processEvents();
            done = shown && shown->grab().save(QString::fromStdString(rest), "PNG");
        } else if (!command.empty()) {
            // Without --window grab also arrives here and is refused as an unknown command. An
            // empty line does not, and gets just the dot as its reply.
            done =
                dialog == "tag-edit" ? tool.runTag(command, rest) : tool.runFilter(command, rest);
            if (done && tool.filterDialog && dialog == "filter-edit" && !tool.closed)
                tool.filterDialog->open(nullptr);
        }
        // Messages posted by the command are handled before the dot is printed, so what they print
        // belongs to this command's reply.
        tool.queue.drain();
        if (!done)
            say("error: " + out(utf8ToWide(line)));
        say(".");
        std::fflush(stdout);
    }
    // Handles what is still queued before the library is written; if the loop never ran, this is
    // the first drain.
    tool.queue.drain();
    // Reached after cancel and at the end of input as well as after ok. A failed save gives status
    // 1, but the preferences are still saved.
    const bool saved = library.saveReplacing();
    saveToolPreferences(client);
    return saved ? 0 : 1;
}
