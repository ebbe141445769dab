// vxdialogs search | chooser | message-list: the search panel over a cache with a controller
// whose window has no screen, and the two list dialogs on their own. Their commands are
// kListDialogsUsage below, part of vxdialogs's usage text.
#include "controller/BrowsePanes.h"
#include "controller/ClientView.h"
#include "controller/LibrarySearch.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/ChooserDialog.h"
#include "dialogs/MessageListDialog.h"
#include "dialogs/SearchPanel.h"
#include "library/Album.h"
#include "library/Library.h"
#include "skin/Skin.h"
#include "tools/VxDialogsTool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTableView>
#include <iostream>
#include <memory>
#include <sstream>

namespace sonavix::vxdialogs {

// The search words are taken apart in SearchTool::run, the other two groups in the command lambdas
// of runChooser and runMessageList. Nothing ties this text to those comparisons, so a command
// changed there has to be changed here too. The two grab commands are refused unless the tool was
// started with --window.
const char kListDialogsUsage[] =
    "search commands:\n"
    "  screen W H | main L T R B | multiscreen 0|1 | place L T R B | move L T |\n"
    "  kind artists|albums|songs | text TEXT | restrict 0|1 | search | select ROW... |\n"
    "  ctrl 0|1 (held at the next click) | add | replace | more ROW | less ROW |\n"
    "  similar artist|album NAME | hide-albums | close | show\n"
    "  show prints open, rect (L T R B), dock (SIDE DX DY), kind, text, rows, one \"ROW: TEXT\"\n"
    "  line a row, more, less and buttons (Add and Replace enabled, 0/1).\n"
    "chooser commands:\n"
    "  select ROW | dblclick ROW | ok | cancel | escape | closebox | show | grab FILE\n"
    "message-list commands:\n"
    "  type TEXT | enter | ok | cancel | escape | closebox | show | grab FILE\n"
    "A command that ends a list dialog prints \"chosen:\"/\"choice:\" or \"accepted:\"/\"text:\"\n"
    "and ends the tool.\n";

namespace {

// The controller's questions print; its search side is the panel's.
class PanelDialogs : public HeadlessClientDialogs {
public:
    // Must point at the panel before the controller asks for anything here, as the overrides below
    // use it without a test. The constructor of SearchTool sets it before it hands these dialogs
    // to the client.
    SearchPanel* panel = nullptr;
    // The one answer to whatever askYesNo is asked. runSearch sets it before start-up, since
    // opening the library may already ask.
    bool yes = false;
    // The unnamed bool is not written, so the caller's variable keeps the value it had.
    void showMessage(std::u16string_view text, std::u16string_view, bool*) override
    {
        say("message: " + out(text));
    }
    // Answers at once from yes and reads no input, so a question cannot swallow a line meant as
    // the next command.
    bool askYesNo(std::u16string_view question) override
    {
        say("question: " + out(question));
        return yes;
    }
    // The way back from controller to panel: the actions set in SearchTool carry requests from the
    // panel to the client, and the client's answers and queries reach the panel through these
    // overrides.
    void showSearchResults(const SearchResults& results) override
    {
        panel->showSearchResults(results);
    }
    void removeSearchResult(const Song* song) override { panel->removeSearchResult(song); }
    void removeSearchResult(const Album* album) override { panel->removeSearchResult(album); }
    void removeSearchResult(const Artist* artist) override { panel->removeSearchResult(artist); }
    std::u16string searchText() const override { return panel->searchText(); }
    SearchKind searchKind() const override { return panel->searchKind(); }
    bool restrictSearchToGenres() const override { return panel->restrictSearchToGenres(); }
    SearchResults selectedSearchResults() const override { return panel->selectedSearchResults(); }
};

// Splits at white space and keeps a value for each word even when one does not parse, so the size
// is the word count and ok tells whether the values may be used. "10 -20" gives {10, -20}; an
// empty text gives an empty list with ok true.
std::vector<int> numbers(const std::string& text, bool& ok)
{
    std::vector<int> values;
    std::istringstream words(text);
    std::string word;
    ok = true;
    while (words >> word) {
        // The sign is cut off here and put back below. A lone "-" has nothing after it, so it goes
        // to parseInt as it is.
        const bool negative = word.size() > 1 && word[0] == '-';
        int value = 0;
        if (!parseInt(negative ? word.substr(1) : word, value))
            ok = false;
        values.push_back(negative ? -value : value);
    }
    return values;
}

const char* kindWord(SearchKind kind)
{
    return kind == SearchKind::Artists  ? "artists"
           : kind == SearchKind::Albums ? "albums"
                                        : "songs";
}

// sendEvent delivers before it returns and does not take the event over, which is why an event on
// the stack will do. The widget gets the key whether or not it has the focus.
void sendKey(QWidget* to, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// Clicks the middle of the box, which is in the widget's own coordinates.
void clickAt(QWidget* to, const Rect& box)
{
    const QPointF at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // The second button argument is the state after the event: the left button is down after the
    // press, and none is after the release.
    QMouseEvent press(QEvent::MouseButtonPress, at, to->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, to->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
    // what a click chooses runs once its event is done, from a zero-time timer that the first
    // pass over the events may only start
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Worked out anew for each click from the window's present width, so the box is found after the
// window has changed its size.
Rect closeBox(const SkinnedWindow* window)
{
    return getCloseBoxRect(window->width(), window->skin().settings().closeBoxMetrics);
}

// Reads commands until the input ends or run says the dialog ended.
template <class Run> void commandLoop(Run run, PostedMessageQueue* queue = nullptr)
{
    // The protocol of the tool: a command's output is followed by a line with a single ".", which
    // tells a driving program that the answer is complete. A blank command counts as done and gets
    // just the ".".
    std::string line, command, rest;
    bool ended = false;
    // ended is tested first, so no further line is read once a dialog has ended.
    while (!ended && readCommand(line, command, rest)) {
        const bool done = command.empty() || run(command, rest, ended);
        // Work the command posted is run before the "." is printed; otherwise its output would
        // land in the answer to a later command.
        if (queue)
            queue->drain();
        QCoreApplication::processEvents();
        if (!done)
            say("error: " + out(utf8ToWide(line)));
        say(".");
        // Output to a pipe is held back in a buffer, and a program waiting for the "." before it
        // sends more would wait forever.
        std::fflush(stdout);
    }
}

// Joins a client and a search panel without a main window. A command acts on the panel, the
// panel's actions call the client, and the client reaches the panel again through dialogs. The
// lambdas and pointers set in the constructor refer to this object, so it must stay where it was
// made.
class SearchTool {
public:
    explicit SearchTool(Skin& skin) : client(queue), progress(queue), panel(skin)
    {
        dialogs.panel = &panel;
        client.setView(&view);
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        // Read at the time of the call, so the panel sees the rectangle of the latest "main"
        // command.
        panel.mainInnerRect = [this] { return mainRect; };
        // Asking uses the key up: after "ctrl 1" the first question gets true and the next gets
        // false, until another "ctrl 1".
        panel.ctrlHeld = [this] { return std::exchange(ctrl, false); };
        panel.actions.runSearch = [this](bool restrict) { client.search().runSearch(restrict); };
        panel.actions.showSelection = [this] { client.search().showSearchSelection(); };
        panel.actions.showSelectionOnly = [this] { client.search().showSearchSelectionOnly(); };
        panel.actions.similarArtists = [this](ProfileMeasure& m) {
            client.panes().showSimilarArtistsInPanel(m);
        };
        panel.actions.similarAlbums = [this](ProfileMeasure& m) {
            client.panes().showSimilarAlbumsInPanel(m);
        };
    }

    // False means an unknown word or unusable arguments, which commandLoop reports as an error.
    // The numbers are parsed up front for all commands, but ok counts just in the branches that
    // test it: "text hello" sets it to false and still works.
    bool run(const std::string& command, const std::string& rest)
    {
        bool ok = true;
        const std::vector<int> n = numbers(rest, ok);
        if (command == "screen" && ok && n.size() == 2) {
            // The two numbers are copied into the lambda, because n is gone when this call returns
            // while the panel keeps the lambda.
            panel.screenSize = [w = n[0], h = n[1]] { return Size{w, h}; };
        } else if (command == "main" && ok && n.size() == 4) {
            // Stored before the panel is told, so that mainInnerRect already gives the new
            // rectangle if the panel asks for it while following.
            mainRect = {n[0], n[1], n[2], n[3]};
            panel.followMainWindow(mainRect);
        } else if (command == "multiscreen" && (rest == "0" || rest == "1")) {
            panel.multiscreen = rest == "1";
        } else if (command == "place" && ok && n.size() == 4) {
            panel.placeAt({n[0], n[1], n[2], n[3]}, true);
        } else if (command == "move" && ok && n.size() == 2) {
            // Keeps the size: a panel of 300 by 200 with "move 10 20" is placed at {10, 20, 310,
            // 220}.
            panel.placeAt({n[0], n[1], n[0] + panel.width(), n[1] + panel.height()}, false);
        } else if (command == "kind") {
            // Last stands for a word that is none of the three. It is sorted out before radio() is
            // asked for a button.
            const SearchKind kind = rest == "artists"  ? SearchKind::Artists
                                    : rest == "albums" ? SearchKind::Albums
                                    : rest == "songs"  ? SearchKind::Songs
                                                       : SearchKind::Last;
            // isVisible is also false while the window around the button is hidden, so a kind
            // cannot be chosen then.
            if (kind == SearchKind::Last || !panel.radio(kind)->isVisible())
                return false;
            panel.chooseKind(kind);
        } else if (command == "text") {
            panel.searchBox()->setText(QString::fromStdU16String(unescape(rest)));
        } else if (command == "restrict" && (rest == "0" || rest == "1")) {
            // The panel can just be toggled, so the wanted state is compared first; "restrict 1"
            // given twice leaves it on.
            if ((rest == "1") != panel.restrictToGenres())
                panel.toggleRestrict();
        } else if (command == "search") {
            // Goes through the panel's button handling instead of calling the search directly, so
            // what the button does is exercised too.
            panel.buttons().buttonCommand(14);
        } else if (command == "select" && ok) {
            // The rows are checked before the selection is touched: "select 0 9" with five rows
            // fails and leaves the old selection. No rows at all passes an empty list on.
            for (const int row : n)
                if (row < 0 || row >= panel.resultsView()->model()->rowCount())
                    return false;
            panel.selectRows(n);
        } else if (command == "ctrl" && (rest == "0" || rest == "1")) {
            ctrl = rest == "1";
        } else if (command == "add" || command == "replace") {
            panel.buttons().buttonCommand(command == "add" ? 15 : 16);
        } else if ((command == "more" || command == "less") && ok && n.size() == 1) {
            // Refused without a context, and for a row outside the model, before likeThis is
            // reached.
            if (!panel.model().hasContext() || n[0] < 0 || n[0] >= panel.model().rowCount())
                return false;
            panel.likeThis(n[0], command == "more");
        } else if (command == "similar") {
            return similar(rest);
        } else if (command == "hide-albums") {
            panel.setAlbumChoiceVisible(false);
        } else if (command == "close") {
            panel.close(1);
        } else if (command == "show") {
            show();
        } else {
            return false;
        }
        return true;
    }

    // Splits at the first blank, so a name may hold blanks itself: "album Blue Sky" looks for
    // "Blue Sky". The word alone, without a blank, is refused.
    bool similar(const std::string& rest)
    {
        const size_t blank = rest.find(' ');
        if (blank == std::string::npos || !client.shownLibrary())
            return false;
        const std::string what = rest.substr(0, blank);
        const std::u16string name = unescape(rest.substr(blank + 1));
        Library& library = *client.shownLibrary();
        if (what == "artist") {
            Artist* artist = library.findArtist(name);
            if (!artist)
                return false;
            client.panes().showSimilarArtists(artist);
            return true;
        }
        if (what != "album")
            return false;
        // Albums are compared by exact name in index order; of several with the same name the
        // first is used.
        for (size_t i = 0; i < library.albumCount(); ++i)
            if (library.albumAt(i)->name == name) {
                client.panes().showSimilarAlbums(library.albumAt(i));
                return true;
            }
        return false;
    }

    void show()
    {
        const QRect g = panel.geometry();
        say(std::string("open: ") + (panel.isVisible() ? "1" : "0"));
        // Right and bottom are added up because QRect::right() is one less than left plus width.
        // Left 100 and width 300 print 400, in the same form that "place" takes.
        say("rect: " + std::to_string(g.left()) + " " + std::to_string(g.top()) + " " +
            std::to_string(g.left() + g.width()) + " " + std::to_string(g.top() + g.height()));
        say("dock: " + std::to_string(static_cast<int>(panel.dock().side)) + " " +
            std::to_string(panel.dock().dx) + " " + std::to_string(panel.dock().dy));
        say(std::string("kind: ") + kindWord(panel.getSearchKind()));
        say("text: " + out(panel.getSearchText()));
        // The count comes from the view's model and the texts from the panel's own model, so both
        // have to describe the same rows.
        const int rows = panel.resultsView()->model()->rowCount();
        say("rows: " + std::to_string(rows));
        for (int row = 0; row < rows; ++row)
            say(std::to_string(row) + ": " + out(panel.model().rowText(row)));
        const auto joined = [](const std::vector<std::u16string>& texts) {
            std::string line;
            for (const std::u16string& text : texts)
                line += (line.empty() ? "" : ", ") + out(text);
            return line;
        };
        say("more: " + joined(panel.model().markTexts(true)));
        say("less: " + joined(panel.model().markTexts(false)));
        say(std::string("buttons: ") + (panel.addEnabled() ? "1" : "0") + " " +
            (panel.replaceEnabled() ? "1" : "0"));
    }

    // The order of these members matters. The client and the progress dialog are built on the
    // queue, so it comes first; the view and the dialogs precede the client and so outlive it.
    PostedMessageQueue queue;
    HeadlessClientView view;
    PanelDialogs dialogs;
    MusicClient client;
    HeadlessProgressDialog progress;
    SearchPanel panel;
    Rect mainRect{0, 0, 0, 0};
    bool ctrl = false;
};

// Returns 2 for wrong arguments, 1 when the library does not open or cannot be saved, and 0
// otherwise. "open" is printed after a successful start, so a driving program can tell a failed
// start by its absence.
int runSearch(Skin& skin, const std::vector<std::string>& positional, bool yes)
{
    if (positional.size() != 1)
        return 2;
    SearchTool tool(skin);
    tool.dialogs.yes = yes;
    MusicClient& client = tool.client;
    client.setUiThread();
    loadToolPreferences(client);
    // Set after the preferences are loaded, so that the path of the command line is the one
    // startUp sees.
    client.setLibraryPath(utf8ToWide(positional[0]));
    if (client.startUp() == OpenResult::Declined || !client.shownLibrary())
        return 1;
    tool.panel.open(SearchKind::Artists, nullptr, true);
    say("open");
    say(".");
    std::fflush(stdout);
    // The lambda leaves ended alone, so the session lasts until the input ends; after "close" the
    // panel can still be asked with "show".
    commandLoop([&](const std::string& command, const std::string& rest,
                    bool&) { return tool.run(command, rest); },
                &tool.queue);
    // The last processEvents of the loop may have posted more work, which has to be done before
    // the library is saved.
    tool.queue.drain();
    const bool saved = client.shownLibrary()->saveReplacing();
    // Saved even when the library was not; the exit status reports the library alone.
    saveToolPreferences(client);
    return saved ? 0 : 1;
}

// "grab FILE": a PNG of the dialog as it is drawn now.
bool grabWindow(QWidget& dialog, const std::string& file)
{
    // Handles waiting events first, so that pending layout and paint work shows in the picture. A
    // failed save makes the command an error.
    QApplication::processEvents();
    return dialog.grab().save(QString::fromStdString(file), "PNG");
}

// The first two arguments go to open as its texts and the rest are the rows. Without rows the
// dialog still opens, and "select" and "dblclick" are refused.
int runChooser(Skin& skin, const std::vector<std::string>& positional, bool window)
{
    if (positional.size() < 2)
        return 2;
    std::vector<std::u16string> items;
    for (size_t i = 2; i < positional.size(); ++i)
        items.push_back(unescape(positional[i]));
    ChooserDialog chooser(skin);
    chooser.open(nullptr, items, unescape(positional[0]), unescape(positional[1]));
    say("open");
    say(".");
    std::fflush(stdout);
    commandLoop([&](const std::string& command, const std::string& rest, bool& ended) {
        bool ok = true;
        const std::vector<int> n = numbers(rest, ok);
        const bool row =
            ok && n.size() == 1 && n[0] >= 0 && static_cast<size_t>(n[0]) < items.size();
        if (command == "select" && row) {
            chooser.selectRow(n[0]);
        } else if (command == "dblclick" && row) {
            chooser.selectRow(n[0]);
            // The signal is emitted directly, as no mouse events are made for it. The row is
            // selected beforehand, as the first click of a real double click would do.
            emit chooser.list()->doubleClicked(chooser.list()->model()->index(n[0], 0));
        } else if (command == "ok" || command == "cancel") {
            chooser.buttons().buttonCommand(command == "ok" ? 50 : 51);
        } else if (command == "escape") {
            sendKey(chooser.list(), QEvent::KeyPress, Qt::Key_Escape);
        } else if (command == "closebox") {
            clickAt(&chooser, closeBox(&chooser));
        } else if (command == "grab" && window) {
            return grabWindow(chooser, rest);
        } else if (command == "show") {
            const int selected = chooser.selectedRow();
            say("selected: " + (selected < 0 ? std::string("none") : std::to_string(selected)));
        } else {
            return false;
        }
        // One test after the command covers the different ways to end the dialog. It relies on the
        // dialog being closed by now, which is why clickAt runs the events before it returns.
        if (!chooser.isOpen()) {
            say(std::string("chosen: ") + (chooser.chosen() ? "1" : "0"));
            say("choice: " + out(chooser.getChoice()));
            ended = true;
        }
        return true;
    });
    // A cancelled dialog also gives 0, as does input that ends while the dialog is open; the
    // outcome is in the printed lines.
    return 0;
}

// Needs just the first argument; the others become the lines of the list.
int runMessageList(Skin& skin, const std::vector<std::string>& positional, bool window)
{
    if (positional.empty())
        return 2;
    std::vector<std::u16string> lines;
    for (size_t i = 1; i < positional.size(); ++i)
        lines.push_back(unescape(positional[i]));
    MessageListDialog dialog(skin);
    dialog.open(nullptr, unescape(positional[0]), lines);
    say("open");
    say(".");
    std::fflush(stdout);
    commandLoop([&](const std::string& command, const std::string& rest, bool& ended) {
        if (command == "type") {
            // Inserts at the cursor instead of replacing the text, so several "type" commands
            // build up one text.
            dialog.textBox()->insert(QString::fromStdU16String(unescape(rest)));
        } else if (command == "enter") {
            // Return is sent as press and release, so the dialog gets the whole keystroke.
            sendKey(dialog.textBox(), QEvent::KeyPress, Qt::Key_Return);
            sendKey(dialog.textBox(), QEvent::KeyRelease, Qt::Key_Return);
        } else if (command == "ok" || command == "cancel") {
            dialog.buttons().buttonCommand(command == "ok" ? 52 : 53);
        } else if (command == "escape") {
            sendKey(dialog.textBox(), QEvent::KeyPress, Qt::Key_Escape);
        } else if (command == "closebox") {
            clickAt(&dialog, closeBox(&dialog));
        } else if (command == "grab" && window) {
            return grabWindow(dialog, rest);
        } else if (command == "show") {
            say("size: " + std::to_string(dialog.getWidth()) + " " +
                std::to_string(dialog.getHeight()));
        } else {
            return false;
        }
        if (!dialog.isOpen()) {
            say(std::string("accepted: ") + (dialog.accepted() ? "1" : "0"));
            say("text: " + out(dialog.enteredText()));
            ended = true;
        }
        return true;
    });
    return 0;
}

} // namespace

// Returns the exit status. A name other than "search" and "chooser" runs the message list, so the
// caller has to check the word first.
int runListDialogs(const std::string& dialog, int argc, char** argv)
{
    bool yes = false, window = false;
    std::vector<std::string> positional;
    // Starts behind the program's name and the dialog's name.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--yes")
            yes = true;
        else if (arg == "--window")
            window = true;
        else if (arg.size() > 1 && arg.rfind("--", 0) == 0 && positional.empty())
            return 2;
        else
            positional.push_back(arg);
    }
    // Has to come before the QApplication, which picks its platform while it is constructed.
    if (!window)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to the count and the array, so they must outlive it. Qt gets a
    // list of its own and does not see the tool's arguments.
    static int qtArgc = 1;
    static char name[] = "vxdialogs";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    Skin skin;
    skin.applySkin(std::nullopt);
    if (dialog == "search")
        return runSearch(skin, positional, yes);
    if (dialog == "chooser")
        return runChooser(skin, positional, window);
    return runMessageList(skin, positional, window);
}

} // namespace sonavix::vxdialogs
