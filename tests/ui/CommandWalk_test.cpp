// Walks the command table in the real main window over a small library: every command that a
// button, a drop-down menu, a tool button's option menu, a pane's popup menu or a key offers
// is run the way the window runs it (the button pressed, the menu's chosen id, the key in its
// pane) and must change something that can be seen: the window, the controller's list, songs
// and playlists, a dialog the controller asked for, a program the desktop's opener was handed,
// a player's requests, or a window the host opened (the modal ones are written down instead of
// waiting for a person).
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/CommandLine.h"
#include "controller/Commands.h"
#include "controller/DeviceOps.h"
#include "controller/History.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/UpdateCheck.h"
#include "dialogs/AutoTagsPanel.h"
#include "dialogs/FilterEditor.h"
#include "dialogs/SearchPanel.h"
#include "jobs/JobQueue.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "players/OtherPrograms.h"
#include "skin/MessageDialog.h"
#include "tags/SongPictures.h"
#include "tests/library/SongMaker.h"
#include "tests/players/FakeAutomation.h"
#include "tests/players/FakePlayerServer.h"
#include "tests/players/RecordingOpener.h"
#include "tests/support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/MainMenus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <optional>

namespace sonavix::test {
namespace {

// The main window with the host's modal windows and its popup menus watched: a modal window
// is written down instead of opened, a popup menu answers the id the walk chose.
class WalkWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    using MainWindow::windowRightClicked;
    std::vector<std::string> opened;
    std::vector<MenuDescription> menus;
    int answer = 0;

    void showDropDownMenu(MainButton menuButton) override
    {
        opened.push_back("drop-down menu " + std::to_string(buttonIndex(menuButton)));
    }
    void closeWindow() override { opened.push_back("close"); }
    void showTipOfTheDay() override { opened.push_back("tip of the day"); }
    void showAbout() override { opened.push_back("about"); }
    void openSearchPanel(SearchKind kind) override
    {
        opened.push_back("search panel " + std::to_string(static_cast<int>(kind)));
    }
    bool editFilter(SongFilter& filter, FilterEdit mode) override
    {
        opened.push_back("filter editor " + wideToUtf8(filter.name) + " " +
                         std::to_string(static_cast<int>(mode)));
        return true;
    }
    void listCustomFilter() override { opened.push_back("custom filter"); }
    void editTags(const std::vector<Song*>& songs, bool advanced) override
    {
        opened.push_back("tag editor " + std::to_string(songs.size()) + (advanced ? " +" : ""));
    }
    void organiseFiles(const std::vector<Song*>& songs) override
    {
        opened.push_back("organise files " + std::to_string(songs.size()));
    }
    void editDeviceProperties(Library&) override { opened.push_back("device properties"); }

protected:
    int showPopupMenu(const MenuDescription& menu, QPoint) override
    {
        menus.push_back(menu);
        return answer;
    }
};

// The menu's item that runs the command under the id, if it has one.
const MenuEntry* entryOf(const MenuDescription& menu, Command command, int id)
{
    const MenuEntry* entry = findMenuEntry(menu, id);
    return entry && entry->command == command ? entry : nullptr;
}

// The drop-down menu that offers the command, built over a state in which every conditional
// entry is offered (analysis pending or not: its start and stop share the place).
std::optional<MenuDescription> dropDownOffering(const CommandRow& row, MainMenuState state)
{
    state.skinsPresent = true;
    state.languageCount = 2;
    state.albumsShown = true;
    state.selectionNeedsAnalysis = true;
    state.moods = {u"Calm"};
    const auto text = [](int id) { return u"item " + utf8ToWide(std::to_string(id)); };
    for (const bool pending : {false, true}) {
        state.analysisStartPending = pending;
        for (const MainButton button :
             {MainButton::FileMenu, MainButton::ViewMenu, MainButton::LibraryMenu,
              MainButton::SearchMenu, MainButton::MoodsMenu, MainButton::HelpMenu}) {
            MenuDescription menu = buildDropDownMenu(button, state, text);
            if (entryOf(menu, row.command, row.id))
                return menu;
        }
    }
    return std::nullopt;
}

// One run: a fresh library and window, everything that can be seen around them.
class Walk {
public:
    Walk() : progress(queue), client(queue)
    {
        auto made = std::make_unique<Library>();
        library = made.get();
        const struct {
            const char16_t* name;
            const char16_t* artist;
            const char16_t* album;
            const char16_t* genre;
            uint32_t flags;
        } drafts[] = {
            {u"a", u"Ann", u"Red", u"Rock", SongFlag::kAnalysed},
            {u"b", u"Ann", u"Red", u"Rock", SongFlag::kUnanalyzable},
            {u"c", u"Bob", u"Blue", u"Jazz", SongFlag::kAnalysed},
            {u"d", u"Ada", u"Red", u"Jazz", SongFlag::kAnalysed},
            {u"e", u"Ann", u"Red", u"Jazz", SongFlag::kAnalysed},
        };
        for (const auto& d : drafts) {
            // made as a scan makes it: records by name, the persons of each role (the first
            // song has one of each), then the album
            auto song = std::make_unique<FileSong>();
            song->setPath(music() + u"/" + d.artist + u"/" + d.name + u".mp3", *library);
            song->title = d.name;
            song->seconds = 200;
            song->flags = d.flags;
            song->genre = library->getGenre(d.genre);
            song->artist = library->getArtist(d.artist);
            if (songs.empty()) {
                const std::pair<int, const char16_t*> roles[] = {
                    {SongAttributeType::kComposer, u"Cole"},
                    {SongAttributeType::kConductor, u"Con"},
                    {SongAttributeType::kLyricist, u"Lyr"},
                    {SongAttributeType::kOrchestra, u"Orc"}};
                for (const auto& [role, name] : roles)
                    song->setRoleArtist(role, library->getArtist(name));
            }
            FileSong* added = library->appendSong(std::move(song));
            added->setAlbum(library->getAlbum(d.album, added));
            songs.push_back(added);
        }
        auto filter = std::make_unique<SongFilter>();
        filter->name = u"Rocks";
        library->addFilter(std::move(filter));
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = u"Trip";
        playlist->setPath(music() + u"/Trip.m3u");
        playlist->loaded = true;
        playlist->modified = true;
        playlist->addSong(songs[0]);
        library->addPlaylist(std::move(playlist));

        library->setCachePath(utf8ToWide((folder.path() / "library.cache").string()));
        client.setUiThread();
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        window =
            std::make_unique<WalkWindow>(skin, messages, client, layout, MainWindow::Options{});
        window->create(std::nullopt);
        // the tree's items are made anew each time the tree is built
        QObject::connect(window->treeView()->model(), &QAbstractItemModel::modelReset,
                         [this] { ++treeBuilds; });
        client.adoptLibrary(std::move(made));
        client.panes().showWholeLibrary();
        listEverySong();
        window->show();
        QApplication::processEvents();
        settle();
        // the maker's pages and the support address that the help commands open
        SettingsStore& settings = client.settings.store;
        settings.set(kWebSiteKey, "https://maker.invalid/");
        settings.set(kForumSiteKey, "https://forum.invalid/");
        settings.set(kSupportAddressKey, "help@maker.invalid");
        updates = std::make_unique<UpdateCheck>(client, [this](std::u16string&, std::u16string&) {
            ++updateChecks;
            return false;
        });
        setProgramUpdateCheck(client.options(), updates.get());
    }
    ~Walk()
    {
        setProgramUpdateCheck(client.options(), nullptr);
        updates.reset();
        // analysis that a command started ends before its library goes
        client.joinAnalysisThreads();
        client.jobs().stopProcessing();
        for (int round = 0; round < 3000 && client.jobs().isProcessing(); ++round)
            QTest::qWait(10);
        window.reset();
        QApplication::processEvents();
        // what a run made beyond its own objects goes with it: the devices, the mood
        for (const std::shared_ptr<DeviceThunk>& device :
             client.programDevices().registry.devices())
            device->remove(false);
        std::error_code error;
        std::filesystem::remove_all(wideToUtf8(client.moodsFolder()), error);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    std::u16string music() const { return utf8ToWide(folder.path().string()); }

    void listEverySong()
    {
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false,
                                    false); // every artist: every song listed
        settle();
    }
    // Selects the listed songs (those given, or the first one).
    void selectSongs(const std::vector<Song*>& chosen)
    {
        std::vector<int> rows;
        for (int row = 0; row < client.songList().songRowCount(); ++row)
            if (std::find(chosen.begin(), chosen.end(), client.songList().songAtRow(row)) !=
                chosen.end())
                rows.push_back(row);
        client.songList().selectSongRows(rows);
        settle();
    }
    int artistRow(std::u16string_view name) const
    {
        const auto& rows = client.panes().artistRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->name == name)
                return static_cast<int>(i) + 1;
        return -1;
    }
    int nodeNamed(std::u16string_view name) const
    {
        const auto& nodes = client.sourceTree().sourceNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->name(client) == name)
                return static_cast<int>(i);
        return -1;
    }
    // Lets posted messages, worker threads and the update check run out.
    void settle()
    {
        for (int round = 0; round < 200; ++round) {
            client.joinAnalysisThreads();
            queue.drain();
            QApplication::processEvents();
            if (!updateCheckRunning(client.options()))
                break;
            QTest::qWait(10);
        }
        OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() +
                                               std::chrono::seconds(30));
    }

    // Everything that a command may change, one item a line; with the popup menus shown (a
    // key's command may show one).
    std::vector<std::string> seen(bool withMenus)
    {
        std::vector<std::string> lines = window->uiStateLines();
        for (const std::string& o : window->opened)
            lines.push_back("opened " + o);
        if (withMenus)
            lines.push_back("menus " + std::to_string(window->menus.size()));
        for (const auto& call : dialogs.calls)
            lines.push_back("dialog " + call.operation + " " + wideToUtf8(call.text));
        lines.push_back("opener " + std::to_string(opener.calls().size()));
        lines.push_back("plays " + std::to_string(client.playing().playCount()));
        lines.push_back(
            "list " + std::to_string(reinterpret_cast<uintptr_t>(client.songList().listSource())));
        lines.push_back("pending " + std::to_string(client.analysis().analysisStartPending()));
        lines.push_back("view " + std::to_string(static_cast<int>(
                                      client.settings.library.artistViewMode.load())));
        lines.push_back("tree item " + std::to_string(client.sourceTree().selectedTreeItem()));
        lines.push_back("tree builds " + std::to_string(treeBuilds));
        lines.push_back("devices " +
                        std::to_string(client.programDevices().registry.devices().size()));
        lines.push_back("update checks " + std::to_string(updateChecks));
        std::error_code error;
        lines.push_back("cache " + std::to_string(std::filesystem::file_size(
                                       folder.path() / "library.cache", error)));
        if (audioTron)
            lines.push_back("audiotron " + std::to_string(audioTron->requests().size()));
        lines.push_back("itunes " + std::to_string(automation.calls.size()));
        // the library's songs as they are now (a refresh takes out those without a file)
        for (size_t i = 0; i < library->songCount(); ++i) {
            const Song* song = library->songAt(i);
            lines.push_back("song " + wideToUtf8(song->title) + " " + std::to_string(song->flags) +
                            " " +
                            std::to_string(song->attributeNumber(SongAttributeType::kRating)));
        }
        lines.push_back("filters " + std::to_string(library->filterCount()));
        for (size_t i = 0; i < library->playlistCount(); ++i) {
            const UserPlaylist* p = library->playlistAt(i);
            lines.push_back("playlist " + wideToUtf8(p->name) + " " + std::to_string(p->modified) +
                            std::to_string(p->relativePaths) + std::to_string(p->extended) +
                            std::to_string(p->shortNames));
        }
        return lines;
    }

    TempDir folder;
    PostedMessageQueue queue;
    HeadlessClientDialogs dialogs;
    HeadlessProgressDialog progress;
    MusicClient client;
    MainWindowLayout layout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<WalkWindow> window;
    Library* library = nullptr;
    std::vector<FileSong*> songs;
    RecordingOpener opener;
    FakeAutomation automation;
    std::optional<AutomationScope> automationScope;
    std::unique_ptr<FakePlayerServer> audioTron;
    std::unique_ptr<UpdateCheck> updates;
    int updateChecks = 0;
    int treeBuilds = 0;
};

// What a command needs to be offered and to show what it does, beyond the walk's library with
// every song listed and the first one selected.
using Setup = std::function<void(Walk&)>;

const std::map<Command, Setup>& setups()
{
    static const std::map<Command, Setup> table = [] {
        std::map<Command, Setup> s;
        const auto withHistory = [](Walk& w) {
            w.client.panes().showArtist(w.client.shownLibrary()->findArtist(u"Bob"));
            w.listEverySong();
        };
        s[Command::Back] = withHistory;
        s[Command::Forward] = [withHistory](Walk& w) {
            withHistory(w);
            w.client.history().goBack();
            w.settle();
        };
        s[Command::TogglePicture] = [](Walk& w) { w.window->showSourceTree(true); };
        s[Command::StopAnalysis] = [](Walk& w) {
            w.client.analysis().setAnalysisStartPending(true);
        };
        s[Command::Mood] = [](Walk& w) {
            std::filesystem::create_directories(wideToUtf8(w.client.moodsFolder()));
            std::ofstream(wideToUtf8(w.client.moodsFolder() + u"calm.m3u"))
                << wideToUtf8(w.songs[0]->fullPath()) << "\n"
                << wideToUtf8(w.songs[2]->fullPath()) << "\n";
        };
        const auto withAudioTron = [](Walk& w) {
            w.audioTron =
                std::make_unique<FakePlayerServer>("audiotron", std::vector<std::string>{});
            ASSERT_TRUE(w.audioTron->ready());
            auto player = std::make_unique<AudioTron>();
            player->host = "127.0.0.1";
            player->port = w.audioTron->port();
            player->credentials = "user:secret";
            player->pairs.push_back({wideToUtf8(w.music()), "\\\\player\\music"});
            w.client.options().audioTron = std::move(player);
        };
        s[Command::PlayOnAudioTron] = withAudioTron;
        s[Command::PlayAllOnAudioTron] = withAudioTron;
        s[Command::CopyToITunes] = [](Walk& w) {
            w.automationScope.emplace(w.client.playing().automation(), w.automation);
            w.client.options().iTunesAutomation = true;
        };
        const auto inAMix = [](Walk& w) {
            w.client.songList().showListSource(std::make_unique<MixListSource>(
                std::vector<Song*>{w.songs[0]},
                std::vector<Song*>{w.songs[0], w.songs[1], w.songs[2]}, 0, 0));
            w.settle();
            w.selectSongs({w.songs[2]});
        };
        for (Command c : {Command::MoreLikeThis, Command::LessLikeThis, Command::ReplaceSongs,
                          Command::ReplaceArtists})
            s[c] = inAMix;
        s[Command::IgnoreDuplicates] = [](Walk& w) {
            w.client.songList().showNamedList({w.songs[0], w.songs[3]}, false, u"Duplicate Songs",
                                              true);
            w.settle();
            w.selectSongs({w.songs[0]});
        };
        s[Command::ResetStatus] = [](Walk& w) { w.selectSongs({w.songs[1]}); };
        // each person in the artist view of the role, where the artist list holds them
        const std::pair<Command, int> views[] = {{Command::SelectComposer, 14},
                                                 {Command::SelectConductor, 15},
                                                 {Command::SelectLyricist, 17},
                                                 {Command::SelectOrchestra, 16}};
        for (const auto& [command, view] : views)
            s[command] = [view](Walk& w) {
                // the persons of the view take their songs' genres, and so their rows
                w.client.panes().setFilterMode(view);
                for (size_t i = 0; i < w.library->artistCount(); ++i)
                    w.library->artistAt(i)->rebuildGenres();
                w.client.panes().refreshAfterFilterChange();
                w.client.songList().showListSource(
                    std::make_unique<SongListSource>(u"Picked", std::vector<Song*>{w.songs[0]}));
                w.settle();
                w.selectSongs({w.songs[0]});
            };
        // the Rock genre chosen: Ann's and the album Red's Jazz song is left out
        const auto rockOnly = [](Walk& w) {
            const auto& genres = w.client.panes().genreRows();
            for (size_t i = 0; i < genres.size(); ++i)
                if (genres[i]->name == u"Rock")
                    w.client.panes().clickPaneRow(BrowsePane::Genres, static_cast<int>(i) + 1,
                                                  false, false);
            w.settle();
        };
        s[Command::ArtistAllGenres] = rockOnly;
        s[Command::AlbumSelectAll] = rockOnly;
        // a disk device, shown: its root offers its refresh and its closing (answered Yes)
        const auto withDevice = [](Walk& w) {
            const std::string device = (w.folder.path() / "stick").string();
            std::filesystem::create_directories(device);
            w.dialogs.texts.push_back(utf8ToWide(device));
            w.client.devices().newDevice();
            w.settle();
            w.dialogs.answers.push_back({true, {}, {}});
        };
        s[Command::CloseDevice] = withDevice;
        s[Command::SaveCache] = [](Walk& w) { w.library->dirty = true; };
        // typed text in the artist list, with two artists to step between
        const auto typed = [](Walk& w) {
            w.window->listView(ViewList::Artists)->setFocus();
            w.window->paneKey(NotifyPane::Artists, 'A', {});
            w.settle();
        };
        for (Command c : {Command::ClearTypeAhead, Command::TypeAheadBackspace, Command::NextMatch,
                          Command::PreviousMatch})
            s[c] = typed;
        s[Command::SelectAllRow] = rockOnly;
        // profiles of every artist and album: the similar ones are found
        const auto profiled = [](Walk& w) {
            Library& library = *w.library;
            for (size_t i = 0; i < library.artistCount(); ++i) {
                auto profile = std::make_unique<Profile>();
                profile->assign(6, {static_cast<double>(i)});
                library.artistAt(i)->setCurrentProfile(std::move(profile));
            }
            for (size_t i = 0; i < library.albumCount(); ++i) {
                auto profile = std::make_unique<Profile>();
                profile->assign(6, {static_cast<double>(i)});
                library.albumAt(i)->setProfile(std::move(profile));
            }
        };
        s[Command::SimilarArtists] = profiled;
        s[Command::SimilarAlbums] = profiled;
        return s;
    }();
    return table;
}

// The tree node a tree-menu command is for.
int treeNodeFor(Walk& w, Command command)
{
    switch (command) {
    case Command::EditFilter:
    case Command::DeleteFilter:
        return w.nodeNamed(u"Rocks");
    case Command::NewFilter:
    case Command::NewPlaylist:
    case Command::DeviceProperties:
        return w.nodeNamed(w.client.sourceTree().sourceNodes().front()->name(w.client));
    case Command::CloseDevice:
    case Command::RefreshShown: {
        const auto& nodes = w.client.sourceTree().sourceNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->isDeviceRoot())
                return static_cast<int>(i);
        return -1;
    }
    default:
        return w.nodeNamed(u"Trip*");
    }
}

// The pane a key of the command is pressed in: the first of its panes.
NotifyPane keyPane(const CommandKey& key)
{
    for (int p = 0; p <= static_cast<int>(NotifyPane::Tree); ++p)
        if (key.panes & paneBit(static_cast<NotifyPane>(p)))
            return static_cast<NotifyPane>(p);
    return NotifyPane::Songs;
}

bool isMenuPlace(unsigned place)
{
    return place != kPlaceButton && place != kPlaceDropDown && place != kPlaceOptionMenu &&
           place != kPlaceKey;
}

// The key of the command as the walk presses it, in its pane.
struct KeyPress {
    NotifyPane pane = NotifyPane::Songs;
    int key = 0;
    KeyModifiers modifiers;
};
KeyPress keyPressOf(const CommandRow& row)
{
    KeyPress press{keyPane(row.key), row.key.key, {}};
    // the typed text's list, and the song list's menu (the first song is selected there)
    if (row.command == Command::ClearTypeAhead || row.command == Command::TypeAheadBackspace ||
        row.command == Command::NextMatch || row.command == Command::PreviousMatch)
        press.pane = NotifyPane::Artists;
    else if (row.command == Command::Menu)
        press.pane = NotifyPane::Songs;
    press.modifiers.ctrl = row.key.ctrl == KeyNeed::Down;
    press.modifiers.shift = row.key.shift == KeyNeed::Down;
    press.modifiers.alt = row.key.alt == KeyNeed::Down;
    return press;
}

// What the place needs before it runs the command: the button enabled, the key's pane with the
// keyboard and its first row focused (the tree: a filter, the playlist for its commands), the
// tree menu's device.
void prepare(Walk& w, const CommandRow& row, unsigned place)
{
    WalkWindow& window = *w.window;
    if (place == kPlaceButton)
        window.buttons().setEnabled(buttonIndex(row.button), true);
    if (place == kPlaceTreeMenu && row.command == Command::RefreshShown)
        setups().at(Command::CloseDevice)(w);
    if (place != kPlaceKey)
        return;
    const KeyPress press = keyPressOf(row);
    if (press.pane == NotifyPane::Tree) {
        const int node =
            treeNodeFor(w, row.command == Command::DeleteTreeNode ? Command::DeleteFilter
                                                                  : Command::ShowInFolder);
        auto* model = static_cast<SourceTreeModel*>(window.treeView()->model());
        window.treeView()->setCurrentIndex(model->indexOfNode(node));
        window.treeView()->setFocus();
    } else {
        // the focused row: the first song, a browse list's first row after "All"
        OwnerDataView* list = window.listView(static_cast<ViewList>(press.pane));
        list->setFocus();
        list->selectionModel()->setCurrentIndex(
            list->model()->index(press.pane == NotifyPane::Songs ? 0 : 1, 0),
            QItemSelectionModel::NoUpdate);
    }
}

// Runs the command as the place runs it: the button pressed, the drop-down menu's or the
// option menu's choice, the pane's menu shown and answered (0: nothing chosen), the key pressed
// in its pane. False when the place's menu does not offer the command.
bool perform(Walk& w, const CommandRow& row, unsigned place, int answer)
{
    WalkWindow& window = *w.window;
    const QPoint at(20, 20);
    const auto answered = [&](auto show) {
        window.answer = answer;
        show();
        return !window.menus.empty() && entryOf(window.menus.back(), row.command, row.id);
    };
    switch (place) {
    case kPlaceButton:
        window.buttons().buttonCommand(buttonIndex(row.button));
        return true;
    case kPlaceDropDown: {
        const std::optional<MenuDescription> menu =
            dropDownOffering(row, mainMenuState(w.client, window.windowState()));
        if (!menu)
            return false;
        window.runMenuChoice(*menu, row.id);
        return true;
    }
    case kPlaceOptionMenu:
        // a choice each option command takes: the player slot, the shape, the filter, the
        // music source
        window.runOptionChoice(row.button, row.command == Command::RecommendFrom ? 0 : row.id);
        return true;
    case kPlaceTreeMenu:
        return answered([&] { window.showTreeMenu(treeNodeFor(w, row.command), at); });
    case kPlaceArtistMenu:
        return answered([&] { window.showArtistMenu(w.artistRow(u"Ann"), at); });
    case kPlaceAlbumMenu: {
        const auto& albums = w.client.panes().albumRows();
        int red = 1;
        for (size_t i = 0; i < albums.size(); ++i)
            if (albums[i]->name == u"Red")
                red = static_cast<int>(i) + 1;
        return answered([&] { window.showAlbumMenu(red, at); });
    }
    case kPlaceSongMenu:
        return answered([&] { window.showSongMenu(at); });
    case kPlaceArtistViewMenu:
        return answered([&] { window.windowRightClicked(MainPane::Artist, at); });
    case kPlacePictureMenu: {
        SongPicture picture;
        picture.bytes = {'P', 'N', 'G'};
        picture.mimeType = "image/png";
        picture.filePath = w.music() + u"/cover.png";
        picture.fromFile = true;
        return answered([&] { window.showPictureMenu(picture, at); });
    }
    case kPlaceKey: {
        prepare(w, row, place);
        const KeyPress press = keyPressOf(row);
        if (press.modifiers.alt)
            QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
        window.paneKey(press.pane, press.key, press.modifiers);
        if (press.modifiers.alt)
            QTest::keyRelease(&window, Qt::Key_Alt);
        return true;
    }
    default:
        return true;
    }
}

// Commands whose menu needs what a test cannot make here: they run as the menu's chosen item.
bool runAfterTheMenu(Walk& w, const CommandRow& row)
{
    if (row.command != Command::ViewWebPage)
        return false;
    // a recommended song with a store page: a song of the library has none, which the command
    // reports
    CommandTarget target;
    target.pane = NotifyPane::Songs;
    target.songs = {w.songs[0]};
    target.id = row.id;
    w.window->runCommand(row.command, std::move(target));
    return true;
}

TEST(CommandWalk, EveryCommandOfferedReachesItsAction)
{
    const auto places = {kPlaceButton,      kPlaceDropDown,  kPlaceOptionMenu, kPlaceTreeMenu,
                         kPlaceArtistMenu,  kPlaceAlbumMenu, kPlaceSongMenu,   kPlaceArtistViewMenu,
                         kPlacePictureMenu, kPlaceKey};
    int runs = 0;
    for (const CommandRow& row : commandTable()) {
        for (const CommandPlace place : places) {
            if (!row.offeredIn(place))
                continue;
            SCOPED_TRACE(std::string(row.name) + " at place " + std::to_string(place));
            ASSERT_NE(row.action, nullptr);
            Walk w;
            w.selectSongs({w.songs[0]});
            if (const auto setup = setups().find(row.command); setup != setups().end())
                setup->second(w);
            prepare(w, row, place);
            // a pane's menu shown with nothing chosen: what showing it changes is not the
            // command's doing
            const bool menu = isMenuPlace(place);
            if (menu)
                perform(w, row, place, 0);
            w.settle();
            const std::vector<std::string> before = w.seen(!menu);
            if (!runAfterTheMenu(w, row)) {
                EXPECT_TRUE(perform(w, row, place, row.id)) << "the menu does not offer it";
            }
            w.settle();
            EXPECT_NE(w.seen(!menu), before) << "nothing to be seen changed";
            ++runs;
        }
    }
    EXPECT_GT(runs, 100);
}

// The file commands by the window's own paths, keys as typed in the focused song list and the
// menus' entries as chosen: the opener gets the folder of the song, the playlist or the
// picture file (one argument each), F1 opens the manual's page of the maker's site, and
// Ctrl+M and the song menu's entry open the file-organising panel on the selected song.
TEST(CommandWalk, FileCommandsReachTheOpenerAndTheOrganisingPanel)
{
    const auto typed = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return [key, modifiers](Walk& w) {
            // the selected song is the focused row, as after a click on it
            OwnerDataView* list = w.window->listView(ViewList::Songs);
            int row = 0;
            while (row < w.client.songList().songRowCount() &&
                   w.client.songList().songAtRow(row) != w.songs[0])
                ++row;
            list->setFocus();
            list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                    QItemSelectionModel::NoUpdate);
            QTest::keyClick(list, key, modifiers);
        };
    };
    const auto chosen = [](int id, std::function<void(Walk&)> show) {
        return [id, show](Walk& w) {
            w.window->answer = id;
            show(w);
        };
    };
    const auto songMenu = [](Walk& w) { w.window->showSongMenu(QPoint(20, 20)); };
    struct Case {
        const char* name;
        std::function<void(Walk&)> run;
        std::function<std::vector<std::string>(Walk&)> opener; // the opener's arguments
        const char* opened;                                    // or the window the host opened
    };
    const auto folderOf = [](const char16_t* sub) {
        return [sub](Walk& w) { return std::vector<std::string>{wideToUtf8(w.music() + sub)}; };
    };
    const Case cases[] = {
        {"Ctrl+O", typed(Qt::Key_O, Qt::ControlModifier), folderOf(u"/Ann"), nullptr},
        {"song menu's location", chosen(commandRow(Command::ShowInFolder).id, songMenu),
         folderOf(u"/Ann"), nullptr},
        {"playlist menu's location",
         chosen(commandRow(Command::ShowInFolder).id,
                [](Walk& w) { w.window->showTreeMenu(w.nodeNamed(u"Trip*"), QPoint(20, 20)); }),
         folderOf(u""), nullptr},
        {"picture menu's location",
         chosen(commandRow(Command::ShowInFolder).id,
                [](Walk& w) {
                    SongPicture picture;
                    picture.bytes = {'P', 'N', 'G'};
                    picture.filePath = w.music() + u"/Ann/cover.png";
                    picture.fromFile = true;
                    w.window->showPictureMenu(picture, QPoint(20, 20));
                }),
         folderOf(u"/Ann"), nullptr},
        {"F1", typed(Qt::Key_F1, Qt::NoModifier),
         [](Walk&) {
             return std::vector<std::string>{"https://maker.invalid/4_help_usermanual.html"};
         },
         nullptr},
        {"Ctrl+M", typed(Qt::Key_M, Qt::ControlModifier), nullptr, "organise files 1"},
        {"song menu's organising", chosen(commandRow(Command::OrganiseFiles).id, songMenu), nullptr,
         "organise files 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w;
        w.selectSongs({w.songs[0]});
        c.run(w);
        w.settle();
        if (c.opener) {
            EXPECT_THAT(w.opener.calls(), testing::ElementsAre(c.opener(w)));
        } else {
            EXPECT_TRUE(w.opener.calls().empty());
            EXPECT_THAT(w.window->opened, testing::ElementsAre(c.opened));
        }
    }
}

// The open window of the type, if any.
template <typename W> W* openWindowOf()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<W*>(widget); window && window->isOpen())
            return window;
    return nullptr;
}

// The windows the main window opens offer what its options and panes allow: the filter editor
// "Artist Type" with -artisttype, the search panel its genre box and its Albums choice while
// the genre and the album panes are shown (hidden and shown again by their commands), the
// file-organising panel's menu the song's information.
TEST(CommandWalk, OpenedWindowsOfferWhatTheMainWindowAllows)
{
    // the texts of what the window offers, read while it is open and then closed
    using Offered = std::function<std::vector<std::string>(Walk&)>;
    const Offered filterFields = [](Walk& w) {
        std::vector<std::string> texts;
        QTimer::singleShot(0, [&texts] {
            FilterEditor* editor = openWindowOf<FilterEditor>();
            if (!editor)
                return;
            if (editor->rowControls().empty())
                editor->addCondition();
            const QComboBox* field = editor->rowControls().front().field;
            for (int i = 0; i < field->count(); ++i)
                texts.push_back(field->itemText(i).toStdString());
            editor->cancel();
        });
        SongFilter filter;
        w.window->MainWindow::editFilter(filter, FilterEdit::New);
        return texts;
    };
    const auto searchChoicesAfter = [](std::vector<Command> toggles) -> Offered {
        return [toggles](Walk& w) {
            SearchPanel panel(w.skin, w.window.get());
            w.window->setSearchPanel(&panel);
            w.window->MainWindow::openSearchPanel(SearchKind::Songs);
            for (const Command toggle : toggles)
                w.window->runCommand(toggle);
            QApplication::processEvents();
            std::vector<std::string> texts;
            if (panel.checkBox()->isVisible())
                texts.push_back(panel.checkBox()->text().toStdString());
            for (const SearchKind kind : {SearchKind::Artists, SearchKind::Albums})
                if (panel.radio(kind)->isVisible())
                    texts.push_back(panel.radio(kind)->text().toStdString());
            w.window->setSearchPanel(nullptr);
            return texts;
        };
    };
    // the menu of the first row after a pattern gave the selected song its row
    const Offered organisingMenu = [](Walk& w) {
        std::vector<std::string> texts;
        QTimer::singleShot(0, [&texts] {
            AutoTagsPanel* panel = openWindowOf<AutoTagsPanel>();
            if (!panel)
                return;
            panel->patternBox()->setEditText("%artist - %title");
            panel->applyPattern();
            QTimer::singleShot(0, [&texts, panel] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (const QAction* action : menu->actions())
                        texts.push_back(action->text().toStdString());
                    menu->close();
                }
                panel->cancel();
            });
            QTableView* list = panel->list();
            emit list->customContextMenuRequested(
                list->visualRect(list->model()->index(0, 0)).center());
        });
        w.window->MainWindow::organiseFiles({w.songs[0]});
        return texts;
    };
    struct Case {
        const char* name;
        bool artistType; // -artisttype
        Offered offered;
        const char* choice;
        bool shown;
    };
    const Case cases[] = {
        {"filter editor", false, filterFields, "Artist Type", false},
        {"filter editor, -artisttype", true, filterFields, "Artist Type", true},
        {"search panel", false, searchChoicesAfter({}), "Restrict search to selected genres", true},
        {"search panel, no genres", false, searchChoicesAfter({Command::ToggleGenres}),
         "Restrict search to selected genres", false},
        {"search panel, no albums", false, searchChoicesAfter({Command::ToggleAlbums}), "Albums",
         false},
        {"search panel, albums again", false,
         searchChoicesAfter({Command::ToggleAlbums, Command::ToggleAlbums}), "Albums", true},
        {"organising panel's menu", false, organisingMenu, "Song Information (Ctrl I)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w;
        w.selectSongs({w.songs[0]});
        w.client.options().artistType = c.artistType;
        const std::vector<std::string> offered = c.offered(w);
        EXPECT_FALSE(offered.empty()) << "the window did not open";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), c.choice), c.shown ? 1 : 0)
            << testing::PrintToString(offered);
    }
}

} // namespace
} // namespace sonavix::test
