// The main window's button and menu commands: the tool buttons, the drop-down and option
// menus, the menu commands and the Alt keys.
#include "ui/MainCommands.h"

#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/MusicClient.h"
#include "controller/UpdateCheck.h"
#include "dialogs/AboutDialog.h"
#include "jobs/JobQueue.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/SongFilter.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/records/MusicSource.h"
#include "library/text/StringTable.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "skin/ButtonCommand.h"
#include "skin/CustomButton.h"
#include "skin/MenuShow.h"
#include "skin/Skin.h"
#include "ui/MainDialogHooks.h"
#include "ui/MainWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <ctime>
#include <optional>

namespace sonavix {

// One table for the whole program, made at the first call. Its entries start empty and are filled
// by installMainCommandHooks, so users test an entry before calling it.
MainDialogHooks& mainDialogHooks()
{
    static MainDialogHooks hooks;
    return hooks;
}

// The same pattern for the controller's operations: fillMainCommandOperations sets the entries,
// and the commands below call them through this table, so replacing one entry changes each command
// that uses it.
MainCommandOperations& mainCommandOperations()
{
    static MainCommandOperations operations;
    return operations;
}

namespace {

// The prefix is the same for all callers, including option menus and tool buttons, so the text
// itself must say what failed.
void logCommand(std::u16string_view text)
{
    writeLog(std::time(nullptr), std::u16string(u"menuItemCommand: ") + std::u16string(text));
}

// Calls the hook when it is filled; logs that it is missing otherwise.
template <typename Hook, typename... Args>
void callOrLog(const Hook& hook, std::u16string_view name, Args&&... args)
{
    // An empty hook is not an error: with name "playSongs" the log gets "menuItemCommand:
    // playSongs is not available" and the command ends.
    if (hook)
        hook(std::forward<Args>(args)...);
    else
        logCommand(std::u16string(name) + u" is not available");
}

MenuTextSource menuTexts()
{
    // Texts are looked up while a menu is being built, not stored beforehand, so a menu built
    // after a language change asks for its strings again.
    return [](int id) { return loadString(id); };
}

bool ctrlHeld()
{
    // This is the modifier state Qt knew at its last event, so it is read at once, while the click
    // is being handled.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

// A page of the maker's site (a setting); none set: logged, nothing opens.
void openMakerPage(std::string_view key, std::u16string_view page, bool throughPlayer)
{
    const std::optional<std::string> site = SettingsStore::global().get(key);
    if (!site || site->empty()) {
        logCommand(utf8ToWide(std::string(key)) + u" is not set");
        return;
    }
    std::u16string address = utf8ToWide(*site);
    if (!page.empty()) {
        // The page begins with its own slash, so slashes at the end of the setting are removed
        // first: "site//" and "/moods.html" give "site/moods.html". Without a page the setting is
        // used exactly as stored.
        while (!address.empty() && address.back() == u'/')
            address.pop_back();
        address += page;
    }
    // The two openers differ only in who shows the page; both get a default PlayerChoice, and both
    // report failure as false, which is logged below.
    const bool opened = throughPlayer ? openWithPlayer(address, PlayerChoice{})
                                      : execute(address, u".html", PlayerChoice{});
    if (!opened)
        logCommand(u"could not open " + address);
}

// A new mail to the support address (a setting) in the desktop's mail program.
void contactSupport()
{
    const std::optional<std::string> address = SettingsStore::global().get(kSupportAddressKey);
    if (!address || address->empty()) {
        logCommand(u"SupportAddress is not set");
        return;
    }
    // The address reaches the opener as one argument of a "mailto:" URI: nothing in it may
    // add headers or leave the URI.
    for (const char c : *address)
        if (static_cast<unsigned char>(c) < 0x21 || c == '?' || c == '&' || c == '#' || c == '%' ||
            c == 0x7F) {
            // One such byte ends the command before a mail program is started. A space is 0x20 and
            // so below 0x21. The cast to unsigned char in the test keeps bytes from 0x80 up from
            // counting as negative, and so as below that limit, where char is signed.
            logCommand(u"SupportAddress is not a mail address");
            return;
        }
    if (!openWithDesktop("mailto:" + *address + "?subject=Windows%20Feedback"))
        logCommand(u"could not start a mail message");
}

// Cancelling, or picking the skin already in use, leaves everything as it is, so the skin is not
// loaded again for nothing.
void chooseSkin(MainWindow& window)
{
    MusicClient& client = window.client();
    const std::optional<std::u16string>& name = currentSkin().skinName();
    // The built-in skin has no name; null stands for it here, and the result is the entry the
    // chooser marks as current.
    const std::u16string current = currentSkinChoice(name ? &*name : nullptr);
    if (!client.dialogs())
        return;
    const std::optional<std::u16string> chosen =
        client.dialogs()->chooseFromList(loadString(40131), skinChoices(listSkins()), current);
    if (!chosen || *chosen == current)
        return;
    // The built-in skin is an entry of the list like the others, but applySkin knows it as "no
    // name", so its list text must not be passed on as a skin's name.
    if (*chosen == kBuiltinSkinName)
        applySkin(std::nullopt);
    else
        applySkin(*chosen);
}

// Offers the language names and then hands changeLanguage a set of steps. The steps only describe
// the work; changeLanguage runs them and decides their order.
void chooseLanguage(MainWindow& window)
{
    MusicClient& client = window.client();
    // The chooser returns a name while the change needs an id, so the pairs are kept beside the
    // plain names for changeLanguage to look the choice up.
    std::vector<std::pair<int, std::u16string>> languages;
    std::vector<std::u16string> names;
    std::u16string current;
    const int currentId = currentLanguage();
    for (const LanguageEntry& language : availableLanguages()) {
        languages.emplace_back(language.id, language.name);
        names.push_back(language.name);
        // If the language in use is not among the available ones, current stays empty and the
        // chooser is opened with an empty current entry.
        if (language.id == currentId)
            current = language.name;
    }
    if (!client.dialogs())
        return;
    const std::optional<std::u16string> chosen =
        client.dialogs()->chooseFromList(loadString(40372), names, current);
    if (!chosen || *chosen == current)
        return;
    LanguageChangeSteps steps;
    steps.setLanguageId = [](int id) { setCurrentLanguage(static_cast<uint16_t>(id)); };
    // Hidden while texts and bitmaps are exchanged, so that a half-changed window is not seen;
    // showWindow below brings it back.
    steps.hideWindow = [&window] { window.hide(); };
    steps.dropPaintCache = [&window] { window.discardPaintCache(); };
    steps.clearFilterEditorTexts = [] {
        if (const auto& clear = mainDialogHooks().clearFilterEditorTexts)
            clear();
    };
    steps.loadLanguage = [](int id) { loadLanguage(static_cast<uint16_t>(id)); };
    steps.loadSkinBitmaps = [] { currentSkin().loadSkinBitmaps(); };
    // The minimum may be larger after the change. The window is only widened here: at 800 wide
    // with a minimum of 860 it becomes 860, while a wider one keeps its size.
    steps.keepMinimumWidth = [&window] {
        if (window.width() < window.getMinimumWidth())
            window.resize(window.getMinimumWidth(), window.height());
    };
    // The tree comes first and the panes follow from genres over artists to albums, with the song
    // list after them, in the direction in which one narrows the next.
    steps.refreshControllerViews = [&client] {
        client.uniqueListName();
        client.updateListStatus();
        client.buildSourceTree();
        client.fillGenrePane(true);
        client.fillArtistPane();
        client.fillAlbumPane();
        client.resetSongListItems();
        client.measureColumnTitles();
    };
    steps.setSongListCaption = [&client] {
        // Without a list source there is no title to show, and the caption is left alone.
        if (const ListSource* source = client.listSource())
            client.setListCaption(source->title(), client.formatDuration(client.songRows()));
    };
    steps.showWindow = [&window] {
        // The children are laid out once the window is shown again, so their places fit the new
        // texts and the width set above.
        window.show();
        window.layoutChildren();
    };
    changeLanguage(languages, currentId, *chosen, steps);
}

// When the tree is about to be hidden while a filter is active, the selection first goes to the
// library's own item, since the user could not change it in a hidden tree.
void toggleSourceTree(MainWindow& window)
{
    MusicClient& client = window.client();
    // Read once before the selection changes, so that the toggle works from the state the command
    // found.
    const bool shown = mainWindowLayout.sourceTreeShown;
    const Library* library = client.shownLibrary();
    if (shown && library && library->activeFilter() &&
        client.selectedTreeItem() != client.libraryTreeItem())
        client.selectTreeItem(client.libraryTreeItem(), false);
    window.showSourceTree(!shown);
}

// Carries out one command. menuOperation turns the id into an operation; where a group of ids
// shares an operation (views, searches, moods), the id itself is used again to tell them apart.
// Operations that come from the tables go through callOrLog.
void runMenuCommand(MainWindow& window, int id)
{
    MusicClient& client = window.client();
    MainCommandOperations& ops = mainCommandOperations();
    MainDialogHooks& dialogs = mainDialogHooks();
    // A reference to the live layout, not a copy, so the toggles below negate what is shown at
    // this moment.
    const MainWindowLayout& m = mainWindowLayout;
    using Op = MenuOperation;
    switch (menuOperation(id)) {
    case Op::None:
        break;
    case Op::About:
        AboutDialog::show(&window, countSongs(client));
        break;
    case Op::Exit:
        window.requestClose();
        break;
    case Op::ArtistView:
        client.setFilterMode(artistViewOfCommand(id));
        break;
    case Op::OpenPlaylist:
        client.openPlaylist();
        break;
    case Op::SaveAsPlaylist:
        client.saveAsPlaylist();
        break;
    case Op::Options:
        client.showOptions();
        break;
    case Op::SaveCache:
        client.startSaveCache();
        break;
    case Op::NewDevice:
        client.newDevice();
        break;
    case Op::AddSongs:
        callOrLog(ops.addSongsFromFolder, u"addSongsFromFolder");
        break;
    case Op::RefreshSongs:
        client.refreshShownSource(false);
        break;
    case Op::DeleteSongs:
        callOrLog(ops.deleteSelectedSongs, u"deleteSelectedSongs");
        break;
    case Op::ListDuplicates:
        callOrLog(ops.startListDuplicates, u"startListDuplicates");
        break;
    case Op::ListUnanalyzable:
        callOrLog(ops.listUnanalyzable, u"listUnanalyzable");
        break;
    case Op::Search:
        // The search commands have consecutive ids, and the distance from the first is the panel's
        // kind: kCmdSearchArtists gives 0, the next id 1.
        callOrLog(dialogs.openSearchPanel, u"the search panel", &window, id - kCmdSearchArtists);
        break;
    case Op::ContactSupport:
        contactSupport();
        break;
    case Op::WebSite:
        openMakerPage(kWebSiteKey, {}, false);
        break;
    case Op::MoodOverview:
        openMakerPage(kWebSiteKey, u"/moods.html", true);
        break;
    case Op::Forums:
        openMakerPage(kForumSiteKey, {}, false);
        break;
    case Op::SaveAsMood:
        client.saveAsMood();
        break;
    case Op::ChooseSkin:
        chooseSkin(window);
        break;
    case Op::Report:
        client.saveReport();
        break;
    case Op::StartAnalysis:
        client.startAnalysisPrompt(false, false, false);
        break;
    case Op::StopAnalysis:
        client.stopAnalysisAsync();
        break;
    case Op::AnalyseSelected:
        client.startAnalysisPrompt(true, false, false);
        break;
    case Op::Morph:
        client.startMorphPlaylist();
        break;
    case Op::CustomFilter:
        editCustomFilter(window);
        break;
    case Op::ToggleTree:
        toggleSourceTree(window);
        break;
    case Op::ChooseLanguage:
        chooseLanguage(window);
        break;
    case Op::NewPlaylist:
        client.newPlaylist();
        break;
    case Op::UpdateCheck:
        // The argument is the quiet flag: a check asked for from the menu is not a quiet one.
        callOrLog(ops.startUpdateCheck, u"startUpdateCheck", false);
        break;
    case Op::TipOfTheDay:
        window.showTipOfTheDay();
        break;
    case Op::TogglePicture:
        window.showSongPicture(!m.songPictureShown);
        break;
    case Op::ToggleGenres:
        window.showGenreList(!m.genreListShown);
        break;
    case Op::ToggleAlbums:
        window.showAlbumList(!m.albumListShown);
        break;
    case Op::ScanDevices:
        client.rescanDevices();
        break;
    case Op::Mood: {
        // The id holds only a position, so the list is read again and must have the order that
        // mainMenuState gave the menu: kCmdMoodFirst + 2 loads moods[2]. A position past the end
        // does nothing.
        const std::vector<std::u16string> moods = client.listMoods();
        const auto position = static_cast<size_t>(id - kCmdMoodFirst);
        if (position < moods.size())
            client.loadMood(moods[position]);
        break;
    }
    }
}

// Puts a value back when the scope ends, also when it ends by an exception.
class PlayerRestore {
public:
    explicit PlayerRestore(int previous) : previous_(previous) {}
    ~PlayerRestore()
    {
        // The setter is looked up again here, as the entry may be empty by now. It must not throw:
        // a destructor is noexcept by default, so an exception leaving it would end the program.
        if (const auto& set = mainCommandOperations().setPlayerIndex)
            set(previous_);
    }
    // Not copyable, so that the old value is put back exactly once, at the end of one scope.
    PlayerRestore(const PlayerRestore&) = delete;
    PlayerRestore& operator=(const PlayerRestore&) = delete;

private:
    int previous_;
};

// The right-button counterpart of runButton for buttons 0 to 4: the same action, but with the
// choice from the option menu in place of the current setting. The meaning of choice depends on
// the button.
void runOptionChoice(MainWindow& window, int button, int choice)
{
    MusicClient& client = window.client();
    MainCommandOperations& ops = mainCommandOperations();
    switch (button) {
    case 0:
        // Tested before anything else, because this value is not a player slot and must not reach
        // setPlayerIndex.
        if (choice == kPlayAllChoice) {
            callOrLog(ops.playSongs, u"playSongs", true);
        } else if (ops.playerIndex && ops.setPlayerIndex) {
            // The old player is read before the new one is set. With player 2 as default and
            // choice 4, the songs are played with 4 and the default is 2 again when the block
            // ends. playSongs must therefore read the default before it returns.
            const PlayerRestore restore(ops.playerIndex());
            ops.setPlayerIndex(choice);
            callOrLog(ops.playSongs, u"playSongs", false);
        } else {
            logCommand(u"the player choice is not available");
        }
        break;
    case 1:
        client.shuffleList(static_cast<MixShape>(choice));
        break;
    case 2: {
        Library* library = client.shownLibrary();
        if (!library || choice < 0)
            break;
        // Choices below the count are filter positions, and the one equal to the count is a mix
        // without a filter: with three filters, 0 to 2 pick a filter and 3 passes null. Larger
        // numbers do nothing.
        const auto count = library->filterCount();
        if (static_cast<size_t>(choice) == count)
            client.makeMix(client.mix.restrictToGenres.load(), nullptr, true);
        else if (static_cast<size_t>(choice) < count)
            client.makeMix(client.mix.restrictToGenres.load(),
                           library->filterAt(static_cast<size_t>(choice)), true);
        break;
    }
    case 3:
        if (choice == 0)
            callOrLog(ops.playAudioTron, u"playAudioTron", true);
        break;
    case 4:
        // The choice is passed on as the source itself, not as a position in a list.
        callOrLog(ops.startRecommend, u"startRecommend", choice);
        break;
    default:
        break;
    }
}

// Runs a tool button by its number: 0 to 4 act at once with the current settings, 5 to 10 open a
// drop-down menu, 11 and 12 go back and forward, 13 starts or stops the analysis, and other
// numbers are offered to the open dialogs.
void runButton(MainWindow& window, int index)
{
    MusicClient& client = window.client();
    MainCommandOperations& ops = mainCommandOperations();
    switch (index) {
    case 0:
        // Ctrl with the click does what the "play all" entry of this button's option menu does:
        // both pass true.
        callOrLog(ops.playSongs, u"playSongs", ctrlHeld());
        break;
    case 1:
        client.shuffleList(client.mix.shape.load());
        break;
    case 2:
        client.makeMix(client.mix.restrictToGenres.load(), nullptr, false);
        break;
    case 3:
        callOrLog(ops.playAudioTron, u"playAudioTron", false);
        break;
    case 4:
        callOrLog(ops.startRecommend, u"startRecommend",
                  static_cast<int>(client.recommendSourceId));
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: {
        const int id =
            showDropDownMenu(index, buildDropDownMenu(index, mainMenuState(window), menuTexts()));
        // 0 means that nothing was picked. An id goes through menuItemCommand, so a drop-down
        // entry takes the same path as a menu command, including its exception handling.
        if (id != 0)
            menuItemCommand(window, id);
        break;
    }
    case 11:
        client.goBack();
        break;
    case 12:
        client.goForward();
        break;
    case 13:
        if (isProcessing()) {
            // Disabled before the stop is requested: the stop is asynchronous, and a second click
            // while the workers finish would otherwise request it again.
            CustomButton::setEnabled(13, false);
            client.stopAnalysisAsync();
        } else {
            client.startAnalysisPrompt(false, false, false);
        }
        break;
    default:
        // The hook returns whether an open dialog took the button. A false is logged; an empty
        // hook is passed over silently.
        if (const auto& dialogButton = mainDialogHooks().dialogButton; dialogButton) {
            if (!dialogButton(index))
                writeLog(std::time(nullptr), u"buttonCommand: no open dialog has button " +
                                                 utf8ToWide(std::to_string(index)));
        }
        break;
    }
}

// Opens the option menu of tool buttons 0-4 on a right-button press.
class OptionMenuFilter : public QObject {
public:
    OptionMenuFilter(MainWindow& window, QObject* parent) : QObject(parent), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        // Null when the watched object is not a CustomButton; the event then goes on as usual.
        const auto* button = dynamic_cast<CustomButton*>(watched);
        if (press->button() != Qt::RightButton || !button)
            return false;
        // The position is relative to the button, which is what showButtonOptionsMenu expects; it
        // converts to screen coordinates itself.
        const QPoint at = press->position().toPoint();
        showButtonOptionsMenu(window_, button->index(), at.x(), at.y());
        // The press is used up even when no menu appears, for instance on a disabled button, so
        // the button does not see right presses.
        return true;
    }

private:
    MainWindow& window_;
};

} // namespace

// Gathers in one snapshot what a drop-down menu needs to know, so that building the menu works on
// plain values. It is taken anew for each menu that runButton opens.
MainMenuState mainMenuState(MainWindow& window)
{
    MusicClient& client = window.client();
    const MainWindowLayout& m = mainWindowLayout;
    MainMenuState s;
    const Library* shown = client.shownLibrary();
    s.mainLibraryShown = shown == client.mainLibrary();
    // The shared pointer keeps the device alive while it is asked. If the shown library belongs to
    // no device, the field keeps its default.
    if (const std::shared_ptr<DeviceThunk> device = client.findDevice(shown))
        s.deviceOffersPlaylists = device->supportsPlaylists();
    s.songsListed = client.songRowCount() > 0;
    s.songSelected = !client.selectedSongRows().empty();
    s.treeShown = m.sourceTreeShown;
    s.genresShown = m.genreListShown;
    s.albumsShown = m.albumListShown;
    s.picturesShown = m.songPictureShown;
    s.artistView = static_cast<int>(client.settings.library.artistViewMode.load());
    s.skinsPresent = !listSkins().empty();
    s.languageCount = static_cast<int>(availableLanguages().size());
    s.analysisStartPending = client.analysisStartPending.load();
    s.workersRunning = isProcessing();
    s.selectionNeedsAnalysis = client.selectionNeedsAnalysis();
    s.anyListedAnalysed = client.anyListedSongAnalysed();
    // runMenuCommand counts mood commands from this same list, so the order must not be changed
    // here.
    s.moods = client.listMoods();
    if (const auto& running = mainCommandOperations().updateCheckRunning)
        s.updateCheckRunning = running();
    return s;
}

// The same kind of snapshot for the option menus of buttons 0 to 4: one state serves them all, and
// buildOptionMenu takes what its button needs.
OptionMenuState optionMenuState(MainWindow& window)
{
    MusicClient& client = window.client();
    OptionMenuState s;
    if (const auto& players = mainCommandOperations().installedPlayers)
        s.players = players();
    s.treeShown = mainWindowLayout.sourceTreeShown;
    if (const Library* library = client.shownLibrary()) {
        for (size_t i = 0; i < library->filterCount(); ++i) {
            const SongFilter* filter = library->filterAt(i);
            // Each filter goes in with its showOnMixMenu flag instead of being left out, so that a
            // place in this list stays equal to the index runOptionChoice gives to filterAt.
            s.filters.emplace_back(filter->name, filter->showOnMixMenu);
            // Compared by address, so the active filter must be the library's own object; an equal
            // copy would not be found.
            if (filter == library->activeFilter())
                s.activeFilter = static_cast<int>(i);
        }
    }
    for (const MusicSource& source : musicSources())
        s.cratefulSources.emplace_back(source.id, source.name);
    return s;
}

void menuItemCommand(MainWindow& window, int id)
{
    try {
        // Only the low 16 bits are the command: 0x10005 runs command 5. An exception is logged and
        // stopped here, because Qt does not support exceptions leaving an event handler.
        runMenuCommand(window, id & 0xFFFF);
    } catch (...) {
        logTrappedException(u"menuItemCommand");
    }
}

void optionMenuCommand(MainWindow& window, int button, int choice)
{
    try {
        runOptionChoice(window, button, choice);
    } catch (...) {
        logTrappedException(u"menuItemCommand");
    }
}

void showButtonOptionsMenu(MainWindow& window, int button, int x, int y)
{
    // The range is tested before the array is indexed, and a disabled button offers no options
    // either.
    if (button < 0 || button > 4 || !customButtons[static_cast<size_t>(button)].enabled)
        return;
    CustomButton* owner = customButtons[static_cast<size_t>(button)].window;
    if (!owner)
        return;
    const MenuDescription menu = buildOptionMenu(button, optionMenuState(window), menuTexts());
    // An optional, because 0 is a real choice here (the first filter or player slot), unlike in
    // the drop-down menus, where 0 means nothing was picked.
    if (const std::optional<int> choice =
            showMenuChoice(owner, owner->mapToGlobal(QPoint(x, y)), menu))
        optionMenuCommand(window, button, *choice);
}

void handleAltKey(MainWindow& /*window*/, int key)
{
    // Keys without Alt are left alone. altKeyButton gives a negative number for a key that has no
    // button, and that must be caught before it is used as an index.
    if (!QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier))
        return;
    const int button = altKeyButton(key);
    if (button < 0)
        return;
    if (CustomButton* target = customButtons[static_cast<size_t>(button)].window)
        target->hotKey();
}

// Returns the editor's result, or 0 when no editor hook is filled. Because the filter object is
// kept, what was entered stays for the next call.
int editCustomFilter(MainWindow& window)
{
    // made once and kept for the whole run, like the editor's other filters
    static SongFilter* const customFilter = new SongFilter;
    const auto& edit = mainDialogHooks().editFilter;
    if (!edit) {
        logCommand(u"the filter editor is not available");
        return 0;
    }
    return edit(&window, *customFilter, 2, false);
}

// The controller's operations behind the commands; tests replace single entries after this.
void fillMainCommandOperations(MusicClient& client)
{
    MainCommandOperations& ops = mainCommandOperations();
    ops.playSongs = [&client](bool all) { client.playSongs(all); };
    ops.playAudioTron = [&client](bool all) { client.playAudioTron(all); };
    ops.startRecommend = [&client](int source) { client.startRecommend(source); };
    ops.playerIndex = [] { return programOptions().defaultPlayer; };
    // Writes the program-wide default player and not a copy, so whatever reads the option sees the
    // new slot until PlayerRestore puts the old one back.
    ops.setPlayerIndex = [](int slot) { programOptions().defaultPlayer = slot; };
    ops.installedPlayers = [] {
        std::vector<std::pair<int, std::u16string>> players;
        const ProgramOptions& options = programOptions();
        for (int slot = 0; slot < kPlayerSlotCount; ++slot)
            if (options.playerPresent[static_cast<size_t>(slot)])
                players.emplace_back(slot,
                                     std::u16string(playerSlots()[static_cast<size_t>(slot)].name));
        return players;
    };
    ops.addSongsFromFolder = [&client] { client.addSongsFromFolder(); };
    ops.deleteSelectedSongs = [&client] { client.deleteSelectedSongs(); };
    ops.startListDuplicates = [&client] { client.startListDuplicates(); };
    ops.listUnanalyzable = [&client] { client.listUnanalyzable(); };
    ops.startUpdateCheck = [](bool quiet) { startUpdateCheck(quiet); };
    ops.updateCheckRunning = [] { return updateCheckRunning(); };
}

// The element shown in a browse pane's row: row 0 is "All", row n + 1 shows element n.
template <typename T> T* rowElement(const std::vector<T*>& rows, int row)
{
    // Rows count from 1 here, so a row equal to the size is the last element: with five elements,
    // rows 1 to 5 are valid, while 0 and 6 give null.
    if (row < 1 || static_cast<size_t>(row) > rows.size())
        return nullptr;
    return rows[static_cast<size_t>(row - 1)];
}

// A double click on a list row plays what the row stands for; the tree's double click (and
// any other pane's) stays with the hook that was there before.
void installPaneDoubleClicks(MainWindow& window)
{
    // Copied into the new hook before it is replaced, so the earlier handler lives on inside it.
    auto previous = window.paneHooks.doubleClicked;
    window.paneHooks.doubleClicked = [&window, previous](NotifyPane pane, int row) {
        MusicClient& client = window.client();
        // Genres and artists collect here and share the steps after the switch; the other panes
        // play or pass the click on themselves and return. Row 0 collects nothing, so a double
        // click on "All" plays nothing.
        std::vector<Song*> songs;
        switch (pane) {
        case NotifyPane::Genres:
            if (Genre* genre = rowElement(client.genreRows(), row))
                client.collectGenreSongs(genre, songs);
            break;
        case NotifyPane::Artists:
            if (Artist* artist = rowElement(client.artistRows(), row)) {
                const GenreSetFilter everyGenre;
                int total = 0;
                artist->gatherSongs(songs, &everyGenre, total);
            }
            break;
        case NotifyPane::Albums:
            // the album's own songs, in track order, without mixing
            if (Album* album = rowElement(client.albumRows(), row))
                client.sendToPlayer(album->songs());
            return;
        case NotifyPane::Songs: {
            // The first selected row is played, not the row handed to the hook; without a
            // selection nothing happens.
            const std::vector<int> rows = client.selectedSongRows();
            if (!rows.empty())
                client.playRow(rows.front());
            return;
        }
        case NotifyPane::Tree:
            if (previous)
                previous(pane, row);
            return;
        }
        if (songs.empty())
            return;
        // Duplicates go before the shuffle, so that the mix is arranged from the songs that will
        // really be played.
        MusicClient::dropDuplicatePrints(songs);
        client.shuffle(songs, client.mix.shape.load());
        client.sendToPlayer(songs);
    };
}

// Connects the window's keys, buttons and panes to the functions above. The handlers hold the
// window by reference, so it must outlive them. The operations are filled first, so no handler
// installed here meets an empty table.
void installMainCommands(MainWindow& window)
{
    fillMainCommandOperations(window.client());
    installPaneDoubleClicks(window);
    window.keyHooks.removeFromList = [&window] { window.client().removeSelectedFromList(); };
    window.keyHooks.deleteSongs = [&window] { window.client().deleteSelectedSongs(); };
    setButtonCommandHandler([&window](int index) { runButton(window, index); });
    window.keyHooks.altKey = [&window](int key) { handleAltKey(window, key); };
    // A child of the window, so it is deleted with it; one filter serves all five buttons and
    // tells them apart by their index.
    auto* filter = new OptionMenuFilter(window, &window);
    // Only buttons that already exist get the filter, so the tool buttons must be made before this
    // call; a null one is skipped and would have no option menu on a right press.
    for (int i = 0; i <= 4; ++i)
        if (CustomButton* button = customButtons[static_cast<size_t>(i)].window)
            button->installEventFilter(filter);
}

} // namespace sonavix
