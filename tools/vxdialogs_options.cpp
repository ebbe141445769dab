// vxdialogs options [--yes] [--window] CACHE: the options dialog's model over a library cache,
// one command a line. Its commands are kOptionsUsage below, part of vxdialogs's usage text.
#include "controller/AnalysisStart.h"
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/CommandLine.h"
#include "controller/Duplicates.h"
#include "controller/FolderWatchList.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/ProgressDialog.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/models/OptionsModel.h"
#include "jobs/JobSettings.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "platform/Text.h"
#include "server/ServerSettings.h"
#include "skin/Skin.h"
#include "tags/SongPictures.h"
#include "tags/TagSettings.h"
#include "tools/VxDialogsTool.h"
#include "web/HttpService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Works the options dialog's model by typed commands and prints what the model asks of its
// surroundings. runOptionsTool opens the library, makes sure services are registered and opens the
// model, or with a window the dialog over it. OptionsTool::run passes each command on, finding
// pages, controls, buttons and rows by caption or path, so the names that show prints are the ones
// the other commands take. A lone "." ends each answer, after the dialog has been synced and the
// posted messages drained. When input ends, a running server is stopped before the library and the
// preferences are saved.
const char sonavix::vxdialogs::kOptionsUsage[] =
    "options commands:\n"
    "  page CAPTION | set CAPTION|VALUE | press CAPTION | select LIST|ITEM|... |\n"
    "  dblclick LIST|ITEM | cell PATH|Scan|Monitor | answer PATH | show | settings |\n"
    "  grab FILE (with --window: a PNG of the dialog)\n"
    "  set takes a text for a field, 0/1 for a box, 1 for a radio, a position for a slider\n"
    "  and an item's text for a combo box. press takes a button of the shown page, or OK,\n"
    "  Cancel, Escape or Close box. LIST is available, selected or folders. answer gives the\n"
    "  next folder question its answer. The folder watcher only prints what it is asked\n"
    "  (\"watch: ...\"). The services are registered, so Start and Stop serve on the port for\n"
    "  real.\n";

namespace sonavix {

namespace {

using vxdialogs::out;
using vxdialogs::say;

// std::getline yields nothing after a final bar, so that empty part is added by hand: "a|" gives
// "a" and "", and "a||b" gives "a", "" and "b". An empty text gives no parts at all.
std::vector<std::string> splitBars(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    if (!text.empty() && text.back() == '|')
        parts.emplace_back();
    return parts;
}

std::string bit(bool on)
{
    return on ? "1" : "0";
}

// Prints each request before handing it to the base class, so the line comes ahead of anything the
// base call leads to.
class PrintingWatches : public FolderWatchList {
public:
    void addFolders(const std::vector<std::u16string>& paths) override
    {
        say("watch: add" + list(paths));
        FolderWatchList::addFolders(paths);
    }
    void stopAll() override
    {
        say("watch: stop-all");
        FolderWatchList::stopAll();
    }
    void replaceFolders(const std::vector<std::u16string>& stop,
                        const std::vector<std::u16string>& start) override
    {
        say("watch: replace stop" + list(stop) + " start" + list(start));
        FolderWatchList::replaceFolders(stop, start);
    }
    // Puts a blank before each path, so an empty list adds nothing. With nothing to stop and /m to
    // start, replaceFolders prints "watch: replace stop start /m".
    static std::string list(const std::vector<std::u16string>& paths)
    {
        std::string text;
        for (const std::u16string& path : paths)
            text += " " + out(path);
        return text;
    }
};

// Messages are printed and yes or no questions get the fixed answer from --yes, so no command
// waits for a user. The bool pointer of showMessage is left unwritten.
class PrintingDialogs : public HeadlessClientDialogs {
public:
    bool yes = false;
    void showMessage(std::u16string_view text, std::u16string_view, bool*) override
    {
        say("message: " + out(text));
    }
    bool askYesNo(std::u16string_view question) override
    {
        say("question: " + out(question));
        return yes;
    }
};

// Declaration order is construction order here: queue must precede client and progress, and both
// client and watches must precede the model that is built on them.
class OptionsTool {
public:
    OptionsTool() : client(queue), progress(queue), model(client, watches)
    {
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        // Returns true without opening anything, so the model goes on as if the page had been
        // shown.
        model.hooks.openPage = [](const std::u16string& address) {
            say("open: " + out(address));
            return true;
        };
        // Only reports the request. The preferences are written by runOptionsTool after its
        // command loop.
        model.hooks.savePreferences = [] { say("preferences saved"); };
    }

    PostedMessageQueue queue;
    HeadlessClientView view;
    PrintingDialogs dialogs;
    MusicClient client;
    HeadlessProgressDialog progress;
    PrintingWatches watches;
    OptionsModel model;

    // Looks at the shown page only, so a control on another page needs a page command first. The
    // first control with the caption wins, and null means there is none.
    const OptionControl* find(const std::string& caption) const
    {
        for (const OptionControl* c : model.pageControls(model.page()))
            if (out(c->caption) == caption)
                return c;
        return nullptr;
    }

    bool run(const std::string& command, const std::string& rest)
    {
        if (command == "settings")
            return printSettings();
        // The text is queued ahead of its question, so answer has to be sent before the command
        // that leads to the question.
        if (command == "answer") {
            dialogs.texts.push_back(utf8ToWide(rest));
            return true;
        }
        // The two commands above work without an open model, so settings can still be printed
        // after the dialog has been closed. The ones below fail then.
        if (!model.isOpen())
            return false;
        if (command == "page") {
            const auto& pages = model.chooserPages();
            for (size_t i = 0; i < pages.size(); ++i)
                if (out(optionsPageCaption(pages[i])) == rest) {
                    // Passes the position in the chooser and not the page's own number: with pages
                    // 0, 2 and 5 in the chooser, the caption of page 5 chooses position 2.
                    model.choosePage(static_cast<int>(i));
                    return true;
                }
            return false;
        }
        if (command == "set")
            return set(rest);
        if (command == "press")
            return press(rest);
        if (command == "select" || command == "dblclick")
            return select(rest, command == "dblclick");
        if (command == "cell") {
            const std::vector<std::string> parts = splitBars(rest);
            // Exactly two parts are needed, so a folder whose path contains a bar can't be named
            // here.
            if (parts.size() != 2 || (parts[1] != "Scan" && parts[1] != "Monitor"))
                return false;
            const auto& folders = model.folders();
            for (size_t i = 0; i < folders.size(); ++i)
                if (out(folders[i].path) == parts[0])
                    return model.clickFolderCell(i, parts[1] == "Scan" ? 0 : 1);
            return false;
        }
        if (command == "show")
            return show();
        return false;
    }

    // Splits at the first bar only, so the value may contain bars: "Name|a|b" gives "a|b". A bar
    // at the end gives an empty value, while no bar at all is an error.
    bool set(const std::string& rest)
    {
        const size_t bar = rest.find('|');
        if (bar == std::string::npos)
            return false;
        const OptionControl* c = find(rest.substr(0, bar));
        const std::string value = rest.substr(bar + 1);
        if (!c)
            return false;
        switch (c->kind) {
        case OptionKind::Field:
        case OptionKind::Password:
            return model.setText(c->id, utf8ToWide(value));
        case OptionKind::Check:
            if (value != "0" && value != "1")
                return false;
            // A click flips the box, so it is sent only when the state differs from the one
            // wanted. A box already right counts as done without a click.
            return (c->value != 0) == (value == "1") || model.click(c->id);
        case OptionKind::Radio:
            // A radio can only be turned on; "0" is an error, as another radio has to be chosen
            // instead.
            return value == "1" && model.click(c->id);
        case OptionKind::Slider:
            // At most five digits are let through, so std::stoi can't overflow and the largest
            // position passed on is 99999. A minus sign is refused with the other non-digits.
            return !value.empty() && value.size() < 6 &&
                   value.find_first_not_of("0123456789") == std::string::npos &&
                   model.setPosition(c->id, std::stoi(value));
        case OptionKind::Combo:
            for (size_t i = 0; i < c->items.size(); ++i)
                if (out(c->items[i]) == value)
                    return model.chooseItem(c->id, static_cast<int>(i));
            return false;
        // A line is plain text without a value, so there is nothing to set.
        case OptionKind::Line:
            return false;
        }
        return false;
    }

    bool press(const std::string& caption)
    {
        // Both ways of closing call the same escape() and count as done whatever it does. All
        // other captions must belong to a button of the shown page.
        if (caption == "Escape" || caption == "Close box") {
            model.escape();
            return true;
        }
        for (const int index : OptionsModel::pageButtons(model.page()))
            if (out(model.buttonCaption(index)) == caption)
                return model.press(index);
        return false;
    }

    bool select(const std::string& rest, bool doubleClick)
    {
        const std::vector<std::string> parts = splitBars(rest);
        if (parts.size() < 2)
            return false;
        const std::string& list = parts[0];
        if (list == "folders") {
            if (doubleClick)
                return false;
            // Every path is looked up before the model is called, so one unknown path leaves the
            // selection as it was. With folders /a, /b and /c, "folders|/c|/a" passes rows 2 and
            // 0.
            std::vector<size_t> rows;
            for (size_t p = 1; p < parts.size(); ++p) {
                const auto& folders = model.folders();
                size_t i = 0;
                while (i < folders.size() && out(folders[i].path) != parts[p])
                    ++i;
                if (i == folders.size())
                    return false;
                rows.push_back(i);
            }
            model.selectFolders(rows);
            return true;
        }
        if (parts.size() != 2 || (list != "available" && list != "selected"))
            return false;
        ColumnLists& columns = model.columns();
        const auto& items = list == "available" ? columns.available() : columns.selected();
        for (size_t i = 0; i < items.size(); ++i) {
            if (out(items[i].caption) != parts[1])
                continue;
            const int index = static_cast<int>(i);
            // A single selection is set straight on the column lists, while a double click goes
            // through the model. Only the first item with the caption is used.
            if (list == "available")
                doubleClick ? model.doubleClickAvailable(index) : columns.selectAvailable(index);
            else
                doubleClick ? model.doubleClickSelected(index) : columns.selectSelected(index);
            return true;
        }
        return false;
    }

    // Marks the selected entry with a star: "Title" and "Artist" with selection 1 give "Title,
    // Artist *". A selection of -1 marks none.
    static std::string captions(const std::vector<ColumnChoice>& list, int selection)
    {
        std::string text;
        for (size_t i = 0; i < list.size(); ++i)
            text += (i ? ", " : "") + out(list[i].caption) +
                    (static_cast<int>(i) == selection ? " *" : "");
        return text;
    }

    bool show()
    {
        const int page = model.page();
        say("page: " + out(optionsPageCaption(page)));
        std::string pages;
        for (const int p : model.chooserPages())
            pages += (pages.empty() ? "" : " | ") + out(optionsPageCaption(p));
        say("pages: " + pages);
        for (const OptionControl* c : model.pageControls(page)) {
            std::string value;
            switch (c->kind) {
            case OptionKind::Field:
                value = out(c->text);
                break;
            case OptionKind::Password:
                // One star for each unit of the text, so the output shows how long the password is
                // but not what it is.
                value = std::string(c->text.size(), '*');
                break;
            case OptionKind::Combo:
                // A negative value means that no item is chosen; it must not reach the index, so
                // it prints as empty.
                value = c->value >= 0 ? out(c->items[static_cast<size_t>(c->value)]) : "";
                break;
            case OptionKind::Line:
                say("text: " + out(c->caption));
                // Goes on to the next control of the loop, past the shared line below that prints
                // a value and the enabled state.
                continue;
            default:
                value = std::to_string(c->value);
            }
            std::string line = out(c->caption) + ": " + value + " | enabled " + bit(c->enabled);
            if (c->kind == OptionKind::Combo) {
                std::string items;
                for (const std::u16string& item : c->items)
                    items += (items.empty() ? "" : ", ") + out(item);
                line += " | items " + items;
            }
            say(line);
        }
        for (const int index : OptionsModel::pageButtons(page))
            say("button " + out(model.buttonCaption(index)) + ": enabled " +
                bit(model.buttonEnabled(index)));
        if (page == kPagePlaylistView) {
            say("available: " +
                captions(model.columns().available(), model.columns().availableSelection()));
            say("selected: " +
                captions(model.columns().selected(), model.columns().selectedSelection()));
        }
        // The selection is read with the folder's own index, so folderSelection() must have an
        // entry for every folder.
        if (page == kPageWatchFolders)
            for (size_t i = 0; i < model.folders().size(); ++i) {
                const MusicFolder& folder = model.folders()[i];
                say("folder: " + out(folder.path) + " | " + bit(folder.scan) + " " +
                    bit(folder.monitor) + (model.folderSelection()[i] ? " | selected" : ""));
            }
        return true;
    }

    // Reads the client's own settings and not the model's controls, so an edit shows here only
    // once the model has passed it on. Comparing this output before and after OK or Cancel tells
    // what was taken over.
    bool printSettings()
    {
        const MixSettings& mix = client.mixes().mix();
        auto number = [](int value) { return std::to_string(value); };
        say("mixSizeUnit=" + number(static_cast<int>(mix.sizeUnit.load())));
        say("mixSize=" + number(mix.size));
        say("mixStyle=" + number(mix.style));
        say("mixVariety=" + number(mix.variety));
        say("restrictMixToGenres=" + bit(mix.restrictToGenres));
        say("shuffleMode=" + number(static_cast<int>(mix.shape.load())));
        say("playerChoice=" + number(client.options().defaultPlayer));
        say("cratefulSource=" + number(client.recommendations().recommendSourceId()));
        std::string columns;
        // Captions are printed in the order the song list returns its columns, so a changed order
        // shows as well as a changed choice.
        for (const int kind : client.songList().columnKinds())
            columns += (columns.empty() ? "" : ",") + out(columnCaption(kind));
        say("songListColumns=" + columns);
        say("analysisPriority=" +
            number(static_cast<int>(client.settings.jobs.analysisPriority.load())));
        say("analysisThreadCount=" + number(client.settings.jobs.analysisThreads));
        const StoredLayout& layout = client.preferencesFile().preferences().layout;
        say("addM3uFilesAsPlaylists=" + bit(client.settings.library.addM3uPlaylists));
        say("checkForUpdatesAtStart=" + bit(layout.checkForUpdatesAtStart));
        say("checkModificationTime=" + bit(client.analysis().checkModificationTime()));
        say("showFolderImage=" + bit(client.settings.tags.showFolderImage));
        say("scanVbrForExactLength=" + bit(client.settings.tags.scanVbrExactLength));
        say("connectToServer=" + bit(client.settings.server.connectToServer));
        // The password is never printed.
        const ProxySettings proxy = client.settings.server.proxy();
        // All proxy lines come from the one copy taken above, so host, port and user belong to the
        // same state.
        say("proxyOn=" + bit(proxy.on));
        say("proxyHost=" + out(proxy.host));
        say("proxyPort=" + number(proxy.port));
        say("credentialsOn=" + bit(proxy.authorise));
        say("proxyUser=" + out(proxy.user));
        say("servicesPort=" + number(client.servicesServer().settings().servicesPort));
        for (HttpService* service : client.servicesServer().services())
            say("service." + out(service->name()) + "=" + bit(service->enabled));
        // The library may be null here. Both flags then print as 0 and the folder list stays
        // empty, so the set of lines is the same either way.
        const Library* library = client.mainLibrary();
        say("scanFoldersAtStartup=" + bit(library && library->scanAtStartup));
        say("monitorFoldersContinuously=" + bit(library && library->monitorContinuously));
        std::string folders;
        if (library)
            for (const MusicFolder& folder : library->musicFolders)
                folders += (folders.empty() ? "" : ", ") + out(folder.path) + " " +
                           bit(folder.scan) + " " + bit(folder.monitor);
        say("musicFolders=" + folders);
        say("currentOptionsPage=" + number(layout.currentOptionsPage));
        return true;
    }
};

} // namespace

// Returns 2 for bad arguments, 1 when the library can't be opened or saved, and 0 otherwise. The
// early returns leave the library and the preferences unsaved.
int runOptionsTool(const std::vector<std::string>& args)
{
    bool yes = false, window = false;
    std::vector<std::string> positional;
    // A lone "-" passes as a cache path because of the length test; any other unknown argument
    // that starts with a dash ends the run.
    for (const std::string& arg : args) {
        if (arg == "--yes")
            yes = true;
        else if (arg == "--window")
            window = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return 2;
        else
            positional.push_back(arg);
    }
    if (positional.size() != 1)
        return 2;

    // Must exist before the skin and the dialog are made, and being declared first it is destroyed
    // after them.
    const std::unique_ptr<QApplication> app =
        vxdialogs::toolApplication(vxdialogs::ToolOptions{yes, window, {}});

    // the dialog's skin, for a run with windows
    std::unique_ptr<Skin> skin;
    if (window)
        skin = std::make_unique<Skin>();
    // Stands between skin and dialog, so on return the dialog goes first, then the tool with the
    // model it shows, then the skin.
    auto tool = std::make_unique<OptionsTool>();
    tool->dialogs.yes = yes;
    MusicClient& client = tool->client;
    client.setUiThread();
    vxdialogs::loadToolPreferences(client);
    client.setLibraryPath(utf8ToWide(positional[0]));
    if (client.startUp() == OpenResult::Declined || !client.mainLibrary())
        return 1;
    // Skipped if services are already there, so none is registered twice. They get pointers into
    // client, which therefore has to outlive them.
    if (client.servicesServer().services().empty())
        client.servicesServer().registerServices(
            "/nonexistent/", {&client.mixes().mix(), &client.duplicates().settings(), &client});
    client.servicesServer().setLibrary(client.mainLibrary());
    std::unique_ptr<OptionsDialog> dialog;
    if (window) {
        skin->applySkin(std::nullopt);
        dialog = std::make_unique<OptionsDialog>(*skin, tool->model);
        dialog->open(nullptr);
    } else {
        tool->model.open();
    }
    say(".");
    std::fflush(stdout);

    std::string line, command, rest;
    // Ends when no more commands can be read and not when the dialog closes, so OK can be followed
    // by settings.
    while (vxdialogs::readCommand(line, command, rest)) {
        bool done = true;
        // Handled here because run has no access to the window. Without --window the command falls
        // through to run, which refuses it.
        if (command == "grab" && dialog) {
            // Lets pending layout and paint events run first, so the picture shows the state after
            // the last command. A file that can't be written makes save return false and prints an
            // error.
            QApplication::processEvents();
            done = dialog->grab().save(QString::fromStdString(rest), "PNG");
        } else if (!command.empty()) {
            done = tool->run(command, rest);
        }
        // Commands act on the model directly, so the widgets are brought into line after each one,
        // even a failed one.
        if (dialog)
            dialog->sync();
        tool->queue.drain();
        if (!done)
            say("error: " + out(utf8ToWide(line)));
        say(".");
        std::fflush(stdout);
    }
    tool->queue.drain();
    // The shared pointer keeps the server alive during the wait. The loop polls every 100 ms for
    // up to 100 rounds, about 10 seconds, and the save goes ahead even if the server is still
    // running then.
    if (const std::shared_ptr<SVServer> server = client.servicesServer().current()) {
        server->stop();
        for (int i = 0; i < 100 && server->running; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The exit code follows the library's save alone; the preferences are saved even when that
    // failed.
    const bool saved = client.mainLibrary()->saveReplacing();
    vxdialogs::saveToolPreferences(client);
    return saved ? 0 : 1;
}

} // namespace sonavix
