// vxui: looks into skins and shows the skinned window pieces, for people and for the window
// tests.
//
//   vxui skin [DIR]                    the skin's "skin.ini": "version N" (or "defaults
//                                      REASON" when the defaults were taken), then every field
//                                      in file order as "name value..." (booleans 0/1, colours
//                                      #rrggbb); another version prints "unsupported version
//                                      N" and exits with 3. Without DIR: the built-in skin.
//   vxui elements [DIR] [--lang XX]    every element in table order: "name WIDTHxHEIGHT
//                                      SOURCE" (the file used, builtin, fallback OTHER, none)
//   vxui frame [--skin DIR] [--disable I,...]
//                                      a skinned window "vxui", 600 x 480 at (100, 100), with
//                                      the main window's frame and buttons 0-13. Prints
//                                      "shown X Y W H", "button I L T R B" per button,
//                                      "activated I" per activation, "menu I" when a menu
//                                      button's stand-in menu opens and "closed" at the
//                                      close box (exit 0).
#include "library/core/DataInput.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "ui/ButtonCommand.h"
#include "ui/CustomButton.h"
#include "ui/Skin.h"
#include "ui/SkinnedWindow.h"
#include "ui/core/SkinElements.h"
#include "ui/core/SkinSettings.h"

#include <QApplication>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace sonavix;

namespace {

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: vxui skin [DIR]\n"
                         "       vxui elements [DIR] [--lang XX]\n"
                         "       vxui frame [--skin DIR] [--disable I,...]\n");
    return 2;
}

std::string hexColour(ColorRef c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c));
    return text;
}

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

int showSettings(const std::optional<std::string>& dir)
{
    const std::string folder =
        dir ? withSlash(*dir) : withSlash(currentSkin().programFolder()) + "skin/";
    std::vector<std::string> names;
    listFolder(folder, names);
    const std::string ini = findFileIgnoringCase(names, "skin.ini");
    SkinSettings settings;
    SkinIniResult result;
    FileDataInput in;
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

void applyGiven(const std::optional<std::string>& dir)
{
    if (dir)
        currentSkin().applySkinFolder(*dir);
    else
        currentSkin().applySkin(std::nullopt);
}

int showElements(const std::optional<std::string>& dir, const std::string& language)
{
    Skin& skin = currentSkin();
    skin.setLanguageCode(language);
    applyGiven(dir);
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
    FrameWindow() : SkinnedWindow(true, true) { setWindowTitle("vxui"); }

protected:
    void closeBoxClicked() override
    {
        say("closed");
        QApplication::exit(0);
    }
    void showEvent(QShowEvent*) override
    {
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

int showFrame(const std::optional<std::string>& dir, const std::vector<int>& disabled)
{
    applyGiven(dir);
    const SkinSettings& s = currentSkin().settings();
    MainWindowLayout& layout = mainWindowLayout;
    layout.clientWidth = 600;
    layout.clientHeight = 480;
    layout.margin = s.margin;
    layout.captionBandHeight = s.captionBandHeight;
    layout.buttonBandHeight = s.buttonBandHeight;
    layout.statusBandHeight = s.statusBandHeight;
    layout.browseBottom = 480 / 3 + s.margin;
    layout.browseListsShown = true;
    layout.sourceTreeShown = false;
    layout.historyButtonsLeft = s.historyButtonsLeft;
    layout.audioTron = false;
    layout.cratefulOffered = true;
    measureMenuCaptions(layout);

    FrameWindow window;
    window.setGeometry(100, 100, 600, 480);
    for (int i = 0; i <= LastMainButton; ++i) {
        CustomButton::create(i, &window);
        const Rect r = getButtonRect(i, currentButtonGeometry());
        say("button " + std::to_string(i) + " " + std::to_string(r.left) + " " +
            std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
    }
    for (int i : disabled)
        CustomButton::setEnabled(i, false);
    setButtonCommandHandler([](int index) {
        say("activated " + std::to_string(index));
        if (!isMenuButton(index))
            return;
        QMenu menu;
        menu.addAction("Stand-in item");
        menu.addAction("Another stand-in item");
        say("menu " + std::to_string(index));
        runDropDownMenu(index, menu);
    });
    window.show();
    return QApplication::exec();
}

std::vector<int> indexList(const std::string& text)
{
    std::vector<int> indices;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int i = std::atoi(item.c_str());
        if (i >= 0 && i <= LastMainButton)
            indices.push_back(i);
    }
    return indices;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::optional<std::string> dir;
    std::string language;
    std::vector<int> disabled;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--lang" || arg == "--skin" || arg == "--disable") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--lang")
                language = value;
            else if (arg == "--skin")
                dir = value;
            else
                disabled = indexList(value);
        } else if (arg.rfind("--", 0) != 0 && !dir) {
            dir = arg;
        } else {
            return usage();
        }
    }
    if (command == "skin")
        return showSettings(dir);
    if (command != "elements" && command != "frame")
        return usage();
    // pictures and fonts need a Qt application; listing them needs no screen
    if (command == "elements" && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (command == "elements")
        return showElements(dir, language);
    return showFrame(dir, disabled);
}
