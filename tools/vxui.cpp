// vxui: looks into skins and shows the skinned window pieces, for people and for the window
// tests. Its commands and options are kUsage below, which "vxui --help" prints.
#include "controller/PostedMessageQueue.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/QtClientDialogs.h"
#include "library/Library.h"
#include "library/core/DataInput.h"
#include "platform/Path.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/ProgressWindow.h"
#include "skin/Skin.h"
#include "skin/SkinnedWindow.h"
#include "skin/rules/SkinElements.h"
#include "skin/rules/SkinSettings.h"
#include "tools/ToolUsage.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sonavix;

namespace {

void say(const std::string& line)
{
    // The line and its line feed go out in one call, because the progress worker and the window's
    // thread both print and two calls could mix their lines. The flush lets a test waiting on a
    // pipe see each line at once.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

constexpr char kUsage[] =
    "usage: vxui skin [DIR]\n"
    "          the skin's \"skin.ini\": \"version N\" (or \"defaults REASON\" when the defaults\n"
    "          were taken), then every field in file order as \"name value...\" (booleans 0/1,\n"
    "          colours #rrggbb); another version prints \"unsupported version N\" and exits\n"
    "          with 3. Without DIR: the built-in skin.\n"
    "       vxui elements [DIR] [--lang XX]\n"
    "          every element in table order: \"name WIDTHxHEIGHT SOURCE\" (the file used,\n"
    "          builtin, fallback OTHER, none)\n"
    "       vxui frame [--skin DIR] [--disable I,...]\n"
    "          a skinned window \"vxui\", 600 x 480 at (100, 100), with the main window's\n"
    "          frame and buttons 0-13. Prints \"shown X Y W H\", \"button I L T R B\" per\n"
    "          button, \"activated I\" per activation, \"menu I\" when a menu button's\n"
    "          stand-in menu opens and \"closed\" at the close box (exit 0).\n"
    "       vxui show KIND [--skin DIR] [options]\n"
    "          a skinned host window \"vxui\", 600 x 480 at (100, 100), standing in for the\n"
    "          main window, with a dialog opened centred over it. Prints \"shown X Y W H\" once\n"
    "          the dialog is open, \"line I TEXT\" per text line as drawn, and at the end\n"
    "          \"result R flag F choice C\". Kinds and options:\n"
    "   message --lines A|B --buttons Y|N|C [--check TEXT --flag 0|1] [--picture FILE]\n"
    "   text --heading H --text T --buttons OK[|NO]\n"
    "   ask --lines A|B --radio R1|R2|... --choice N [--picture FILE]\n"
    "   info --lines A|B [--check TEXT --flag 0|1]\n"
    "   progress --lines A|B --kind K --total N --steps S --step-ms MS [--close-first]\n"
    "          a worker sets line 0 to \"step I of S\" each step, polls the stop flag, prints\n"
    "          \"worker stopped at I\" or \"worker finished\" and closes with 7 (at once:\n"
    "          --close-first); \"stop hook\" when Stop, Esc or the close box ask it to stop;\n"
    "          the flag printed is the stop flag\n"
    "   about --cache FILE\n"
    "          the counts of that library cache\n"
    "Wrong usage: exit status 2.\n";

int usage()
{
    return tools::wrongUsage(kUsage);
}

std::string hexColour(ColorRef c)
{
    // Exactly "#", six digits and the terminating zero. Red 255, green 128 and blue 0 give
    // "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c));
    return text;
}

std::string withSlash(std::string folder)
{
    // The callers append file names directly, so the slash has to be there, but a folder that
    // already ends in one is not given a second.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Returns the exit status: 3 for an unsupported version, before any field is printed, otherwise 0,
// also when the defaults were taken.
int showSettings(const std::optional<std::string>& dir)
{
    const std::string folder = dir ? withSlash(*dir) : withSlash(programFolder()) + "skin/";
    std::vector<std::string> names;
    listFolder(folder, names);
    // The folder is listed and searched because file names here are case-sensitive: a skin may
    // bring its file as "Skin.ini" and the name opened has to be the one on disk.
    const std::string ini = findFileIgnoringCase(names, "skin.ini");
    SkinSettings settings;
    SkinIniResult result;
    FileDataInput in;
    // When the file is not there or cannot be opened, settings keeps its constructed values and
    // result its initial status; only the reason is filled in.
    if (!ini.empty() && in.open(utf8ToWide(folder + ini)))
        result = readSkinSettings(in, settings);
    else
        result.reason = "missing";
    switch (result.status) {
    case SkinIniResult::Status::Unsupported:
        say("unsupported version " + std::to_string(result.version));
        return 3;
    case SkinIniResult::Status::Defaults:
        say("defaults " + result.reason);
        break;
    case SkinIniResult::Status::Read:
        say("version " + std::to_string(result.version));
        break;
    }
    // The table drives the output: each entry names a field, its kind and a pointer to the member
    // of SkinSettings that holds it. The switch reads only the pointer that belongs to the kind,
    // so a new kind needs a case here.
    for (const SkinIniField& f : skinIniFields()) {
        std::string line = f.name;
        switch (f.kind) {
        case SkinIniField::Kind::Colour:
            line += " " + hexColour(settings.*f.colour);
            break;
        case SkinIniField::Kind::Flag:
            line += settings.*f.flag ? " 1" : " 0";
            break;
        case SkinIniField::Kind::Number:
            line += " " + std::to_string(settings.*f.number);
            break;
        case SkinIniField::Kind::Numbers4:
            // Kinds with several values put them all on the field's one line, separated by spaces.
            for (int v : settings.*f.numbers)
                line += " " + std::to_string(v);
            break;
        case SkinIniField::Kind::Colours3:
            for (ColorRef c : settings.*f.colours)
                line += " " + hexColour(c);
            break;
        }
        say(line);
    }
    return 0;
}

void applyGiven(Skin& skin, const std::optional<std::string>& dir)
{
    // A missing folder is passed on as nullopt, which stands for the built-in skin.
    if (dir)
        skin.applySkinFolder(*dir);
    else
        skin.applySkin(std::nullopt);
}

int showElements(Skin& skin, const std::optional<std::string>& dir, const std::string& language)
{
    // The language is set before the skin is applied, so that it is already in place when the
    // skin's pictures are looked for.
    skin.setLanguageCode(language);
    applyGiven(skin, dir);
    // The same index addresses the name table, the size and the source, so the output follows the
    // order of skinElementNames. A line looks like "name 24x16 builtin".
    for (int i = 0; i < skinElementCount; ++i) {
        const Size size = skin.getBitmapSize(i);
        say(std::string(skinElementNames[static_cast<size_t>(i)].name) + " " +
            std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
            skin.pictureSource(i));
    }
    return 0;
}

class FrameWindow : public SkinnedWindow {
public:
    explicit FrameWindow(Skin& skin) : SkinnedWindow(skin, true, true) { setWindowTitle("vxui"); }

protected:
    void closeBoxClicked() override
    {
        // Leaving the event loop with 0 makes exec return 0 in showFrame, which becomes the exit
        // status.
        say("closed");
        QApplication::exit(0);
    }
    void showEvent(QShowEvent*) override
    {
        // A window can get several show events, for instance when it is shown again after being
        // hidden. Only the first is reported.
        if (shown_)
            return;
        shown_ = true;
        const QRect g = geometry();
        say("shown " + std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
            std::to_string(g.width()) + " " + std::to_string(g.height()));
    }

private:
    bool shown_ = false;
};

int showFrame(Skin& skin, const std::optional<std::string>& dir, const std::vector<int>& disabled)
{
    // Applied before the settings are read, because the layout below copies the margins and band
    // heights of the skin in use.
    applyGiven(skin, dir);
    const SkinSettings& s = skin.settings();
    // The button board is given this object's address, so it is declared before the window and
    // outlives it.
    MainWindowLayout layout;
    layout.clientWidth = 600;
    layout.clientHeight = 480;
    layout.margin = s.margin;
    layout.captionBandHeight = s.captionBandHeight;
    layout.buttonBandHeight = s.buttonBandHeight;
    layout.statusBandHeight = s.statusBandHeight;
    // The browse area ends a third of the way down plus the margin: with a margin of 4 that is 160
    // + 4 = 164.
    layout.browseBottom = 480 / 3 + s.margin;
    layout.browseListsShown = true;
    layout.sourceTreeShown = false;
    layout.historyButtonsLeft = s.historyButtonsLeft;
    layout.audioTron = false;
    layout.cratefulOffered = true;
    // Called after the other fields are set, and before the layout is handed to the board that
    // works out button places from it.
    measureMenuCaptions(layout, skin);

    FrameWindow window(skin);
    window.setGeometry(100, 100, 600, 480);
    ButtonBoard& board = window.buttons();
    board.setMainWindowLayout(&layout);
    for (int i = 0; i < kMainButtonCount; ++i) {
        // The index is captured by value, since the loop variable changes. The board is captured
        // by reference, which holds because it belongs to the window and the actions run inside
        // the exec call below.
        board.setAction(i, [&board, i] {
            say("activated " + std::to_string(i));
            if (!isMenuButton(i))
                return;
            // The menu is local to the action, so it exists only until runDropDownMenu has
            // returned.
            QMenu menu;
            menu.addAction("Stand-in item");
            menu.addAction("Another stand-in item");
            say("menu " + std::to_string(i));
            board.runDropDownMenu(i, menu);
        });
        board.create(i, &window);
        // The rectangle comes from the board's geometry, so it is printed before the window is
        // shown: the "button" lines come ahead of the "shown" line. Right and bottom are edges,
        // not a width and height.
        const Rect r = getButtonRect(i, board.geometry());
        say("button " + std::to_string(i) + " " + std::to_string(r.left) + " " +
            std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
    }
    // Done after the loop, when each button has been created. The indices were already limited by
    // indexList.
    for (int i : disabled)
        board.setEnabled(i, false);
    window.show();
    return QApplication::exec();
}

// Options of "show": --name value, and --close-first alone.
using Options = std::map<std::string, std::string>;

std::string option(const Options& options, const std::string& name, std::string fallback = {})
{
    const auto it = options.find(name);
    // The fallback is for a name that was not given. An option given with an empty value returns
    // that empty value.
    return it == options.end() ? fallback : it->second;
}

std::vector<std::u16string> splitBars(const std::string& text)
{
    std::vector<std::u16string> parts;
    // An empty text gives no parts at all, not one empty part, so a dialog without --lines gets an
    // empty list.
    if (text.empty())
        return parts;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        // With no further bar the length is npos, which makes substr take the rest. Empty parts
        // are kept: "A||B" gives three and "A|" gives two.
        parts.push_back(
            utf8ToWide(text.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

// Reports the dialog's place and lines each time it is shown.
class ShownReporter : public QObject {
public:
    // The lines are passed as a function and not as a list, because they are fetched when the
    // dialog is shown, after it has been filled. The reporter is declared after its dialog and so
    // is destroyed first.
    ShownReporter(QWidget* dialog, std::function<std::vector<std::u16string>()> lines)
        : lines_(std::move(lines))
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        // The cast holds because the filter is installed on the dialog alone, which is a widget.
        const QRect g = static_cast<QWidget*>(watched)->geometry();
        say("shown " + std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
            std::to_string(g.width()) + " " + std::to_string(g.height()));
        const std::vector<std::u16string> lines = lines_();
        for (size_t i = 0; i < lines.size(); ++i)
            say("line " + std::to_string(i) + " " + wideToUtf8(lines[i]));
        // False lets the event go on to the dialog; true would swallow it.
        return false;
    }

private:
    std::function<std::vector<std::u16string>()> lines_;
};

// What the "result" line prints. The flag is the check box or, for "progress", the stop flag. A
// kind that has no such value leaves its 0.
struct ShowOutcome {
    int result = 0;
    int flag = 0;
    int choice = 0;
};

ShowOutcome showMessageKind(Skin& skin, const std::string& kind, const Options& o, QWidget* host)
{
    ShowOutcome out;
    MessageDialog dialog(skin);
    ShownReporter reporter(&dialog, [&dialog] { return dialog.lines(); });
    // The dialog writes to flag and choice through pointers while it is open, so they start with
    // the values from the command line and are copied to the outcome only after it has closed.
    bool flag = option(o, "--flag", "0") == "1";
    int choice = std::atoi(option(o, "--choice", "0").c_str());
    const std::vector<std::u16string> buttons = splitBars(option(o, "--buttons", "Yes|No"));
    // A caption that was not given becomes an empty text, so "--buttons OK" leaves the second and
    // third empty without reading past the list.
    const auto caption = [&](size_t i) { return i < buttons.size() ? buttons[i] : u""; };
    if (kind == "message") {
        MessageDialog::Lines form;
        form.lines = splitBars(option(o, "--lines"));
        form.format = 1;
        // The box depends on --check being given. Without it the dialog gets no target, and the
        // flag printed at the end is the one from --flag.
        if (o.count("--check")) {
            form.checkText = utf8ToWide(option(o, "--check"));
            form.checkTarget = &flag;
        }
        form.captions = {caption(0), caption(1), caption(2)};
        // The number of captions decides: "Y|N|C" gives a third button, "Y|N" does not.
        form.thirdButton = buttons.size() >= 3;
        form.picturePath = utf8ToWide(option(o, "--picture"));
        out.result = dialog.showLines(host, form);
    } else if (kind == "text") {
        out.result =
            dialog.showText(host, utf8ToWide(option(o, "--heading")),
                            utf8ToWide(option(o, "--text")), caption(0), caption(1), false);
    } else {
        // choice is passed by address: it brings in the radio button selected at first and takes
        // back the user's.
        out.result =
            dialog.ask(host, splitBars(option(o, "--lines")), splitBars(option(o, "--radio")),
                       &choice, false, utf8ToWide(option(o, "--picture")));
    }
    out.flag = flag ? 1 : 0;
    out.choice = choice;
    return out;
}

ShowOutcome showProgressKind(Skin& skin, const std::string& kind, const Options& o, QWidget* host)
{
    // The queue is declared before the window that holds on to it, so it is destroyed after it. It
    // is tied to Qt's event loop before the window can post to it.
    PostedMessageQueue queue;
    drainOnQtEventLoop(queue);
    ProgressWindow window(skin, queue, host);
    ShownReporter reporter(&window, [&window] { return window.lines(); });
    ShowOutcome out;
    const std::vector<std::u16string> lines = splitBars(option(o, "--lines"));
    if (kind == "info") {
        bool flag = option(o, "--flag", "0") == "1";
        std::optional<std::u16string> check;
        if (o.count("--check"))
            check = utf8ToWide(option(o, "--check"));
        // The flag's address is passed only along with a check text, so without --check the window
        // is given no place to write to.
        out.result = window.showMessage(lines, 1, 0, 0, check, check ? &flag : nullptr);
        out.flag = flag ? 1 : 0;
        return out;
    }
    const int steps = std::atoi(option(o, "--steps", "0").c_str());
    const int stepMs = std::atoi(option(o, "--step-ms", "100").c_str());
    const bool closeFirst = o.count("--close-first") > 0;
    // A refused start is reported as "busy" with result -1 and returns before a worker exists, so
    // there is nothing to join.
    if (!window.begin(lines, static_cast<ProgressKind>(std::atoi(option(o, "--kind", "1").c_str())),
                      std::atoi(option(o, "--total", "0").c_str()))) {
        say("busy");
        out.result = -1;
        return out;
    }
    window.setStopHook([] { say("stop hook"); });
    // The worker uses the window by reference, so it has to be joined before this function returns
    // and the window is destroyed.
    std::thread worker([&window, steps, stepMs, closeFirst] {
        if (!closeFirst) {
            int i = 1;
            // The stop flag is polled once a step, before the line is set, so a stop takes effect
            // only after the running step's sleep, up to stepMs later.
            for (; i <= steps && !window.stopRequested(); ++i) {
                window.setLine(u"step " + utf8ToWide(std::to_string(i)) + u" of " +
                                   utf8ToWide(std::to_string(steps)),
                               0, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
            }
            // i tells how the loop ended. With 5 steps, a stop seen before the third leaves i at 3
            // and prints "worker stopped at 3"; a full run leaves it at 6. A stop during the last
            // sleep therefore still prints "worker finished", with the flag printed as 1.
            say(i <= steps ? "worker stopped at " + std::to_string(i) : "worker finished");
        }
        window.close(7);
    });
    if (closeFirst) {
        // the worker is done before the window opens
        worker.join();
    }
    out.result = window.runModal();
    // With --close-first the worker has already been joined, and joining it again would throw. In
    // the other case it must be joined here, as destroying a running std::thread ends the program.
    if (worker.joinable())
        worker.join();
    window.setStopHook({});
    // Read after the join, when the worker has finished with the window.
    out.flag = window.stopRequested() ? 1 : 0;
    return out;
}

ShowOutcome showAboutKind(Skin& skin, const Options& o, QWidget* host)
{
    // Without --cache the box shows the counts as they are constructed.
    LibraryCounts counts;
    if (o.count("--cache")) {
        Library::LoadAnswer answer;
        std::unique_ptr<Library> library = Library::load(utf8ToWide(option(o, "--cache")), false,
                                                         LibrarySettings::defaults(), 0, &answer);
        if (!library) {
            std::fprintf(stderr, "vxui: cannot load the library cache: %s\n",
                         answer.reason.c_str());
            // The outcome has no place for an error, and returning would open the box and print a
            // "result" line, so the program ends here.
            std::exit(1);
        }
        // The library is freed at the end of this block; the box works from the counts alone.
        counts = countSongs(*library);
    }
    AboutDialog box(skin);
    ShownReporter reporter(&box, [&box] { return box.lines(); });
    ShowOutcome out;
    out.result = box.show(host, counts, {});
    return out;
}

// Unlike FrameWindow this one prints nothing, so the "shown" lines of "show" are the dialog's.
class HostWindow : public SkinnedWindow {
public:
    explicit HostWindow(Skin& skin) : SkinnedWindow(skin, true, true) { setWindowTitle("vxui"); }
};

int showDialog(Skin& skin, const std::string& kind, const std::optional<std::string>& dir,
               const Options& o)
{
    applyGiven(skin, dir);
    HostWindow host(skin);
    host.setGeometry(100, 100, 600, 480);
    host.show();
    int status = 0;
    // The dialog is opened from inside the event loop, because QApplication::exit has no effect
    // before exec is running. The captured locals stay valid, as this function does not return
    // until exec does.
    QTimer::singleShot(0, [&] {
        ShowOutcome out;
        if (kind == "message" || kind == "text" || kind == "ask")
            out = showMessageKind(skin, kind, o, &host);
        else if (kind == "info" || kind == "progress")
            out = showProgressKind(skin, kind, o, &host);
        else if (kind == "about")
            out = showAboutKind(skin, o, &host);
        else
            status = usage();
        // An unknown kind has put the status of wrong usage here, and then no "result" line is
        // printed.
        if (status == 0)
            say("result " + std::to_string(out.result) + " flag " + std::to_string(out.flag) +
                " choice " + std::to_string(out.choice));
        QApplication::exit(status);
    });
    return QApplication::exec();
}

std::vector<int> indexList(const std::string& text)
{
    std::vector<int> indices;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int i = std::atoi(item.c_str());
        // Numbers outside the main window's buttons are dropped without a message, so the board is
        // only asked for buttons that exist: "3,99,5" disables 3 and 5.
        if (i >= 0 && i <= buttonIndex(MainButton::Analysis))
            indices.push_back(i);
    }
    return indices;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::optional<std::string> dir;
    std::string language;
    std::vector<int> disabled;
    std::string kind;
    Options options;
    int first = 2;
    // "show" has its kind as a fixed third word, so its options start one word later.
    if (command == "show") {
        if (argc < 3)
            return usage();
        kind = argv[2];
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // These three are tested before the general case of "show" below, so "show KIND --skin
        // DIR" sets the folder and does not end up among the dialog's options.
        if ((arg == "--lang" || arg == "--skin" || arg == "--disable") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--lang")
                language = value;
            else if (arg == "--skin")
                dir = value;
            else
                disabled = indexList(value);
        } else if (command == "show" && arg == "--close-first") {
            // The one option of "show" without a value. It has to be tested before the next
            // branch, which would take the following word as its value.
            options[arg] = "1";
        } else if (command == "show" && arg.rfind("--", 0) == 0 && i + 1 < argc) {
            // Names are stored unchecked, and the kinds look up only those they know.
            options[arg] = argv[++i];
        } else if (arg.rfind("--", 0) != 0 && !dir && command != "show") {
            // A bare word is the skin folder, once; a second one, or any with "show", is wrong
            // usage.
            dir = arg;
        } else {
            return usage();
        }
    }
    // Reads only a settings file, so it is done before a Qt application is made and works without
    // a screen.
    if (command == "skin")
        return showSettings(dir);
    if (command != "elements" && command != "frame" && command != "show")
        return usage();
    // pictures and fonts need a Qt application; listing them needs no screen
    if (command == "elements" && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Built after the platform has been chosen above, since Qt reads that variable when the
    // application is constructed. It is declared before the skin, whose pictures are then released
    // while the application still exists.
    QApplication app(argc, argv);
    Skin skin;
    if (command == "elements")
        return showElements(skin, dir, language);
    if (command == "show")
        return showDialog(skin, kind, dir, options);
    return showFrame(skin, dir, disabled);
}
