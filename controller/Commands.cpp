// The command table: every command the main window offers, with its id, text, key, enabled rule
// and action, and the lookups that the buttons, menus, keys and vxclient dispatch through.
#include "controller/Commands.h"

#include "controller/AddSongs.h"
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/CommandHost.h"
#include "controller/CommandLine.h"
#include "controller/DeviceOps.h"
#include "controller/Duplicates.h"
#include "controller/History.h"
#include "controller/LibraryReport.h"
#include "controller/LibraryUpkeep.h"
#include "controller/ListSource.h"
#include "controller/Mixes.h"
#include "controller/Moods.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/Playlists.h"
#include "controller/Recommendations.h"
#include "controller/SaveImage.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/SpecialLists.h"
#include "controller/StoreSources.h"
#include "controller/UpdateCheck.h"
#include "jobs/JobQueue.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "players/PlayerAutomation.h"
#include "tags/SongPictures.h"

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>
#include <memory>

namespace sonavix {

namespace {

// Holds the program's commands as one constant table and carries them out. A caller finds a row by
// button, option choice, key or tool word, fills a CommandContext with what was clicked and hands
// both to runCommand. The actions take their node, song, artist or album from that target first
// and fall back to the focused row or the selection, then pass the work to a part of the
// controller or to the window. The enabled rules read nothing but a CommandState snapshot. Neither
// the lookups nor runCommand ask those rules, so a caller that wants them kept has to test them
// itself.
const LocalizedText closeDeviceQuestion(46451);
const LocalizedText browserError(46281);
const LocalizedText pageAddressNotSet(48522);
const LocalizedText mailAddressNotSet(48523);

void logCommand(std::u16string_view text)
{
    writeLog(std::time(nullptr), std::u16string(u"menuItemCommand: ") + std::u16string(text));
}

// ---- shared steps ----

// Tells the user that the setting a command needs is not set, and where to set it.
void tellAddressNotSet(MusicClient& client, const LocalizedText& text, std::string_view key)
{
    logCommand(utf8ToWide(std::string(key)) + u" is not set");
    // The text is filled in two passes, the settings key first and the settings store's path
    // second, so a translation has to keep its two places in that order.
    client.showMessage(formatLocalized(formatLocalized(text, utf8ToWide(std::string(key))),
                                       utf8ToWide(client.settings.store.path())));
}

// A page of the maker's site (a setting); none set: the user is told where to set it.
void openMakerPage(MusicClient& client, std::string_view key, std::u16string_view page,
                   bool throughPlayer)
{
    // A key that is missing and one that is stored empty are treated alike: the user gets the
    // message and nothing is opened.
    const std::optional<std::string> site = client.settings.store.get(key);
    if (!site || site->empty()) {
        tellAddressNotSet(client, pageAddressNotSet, key);
        return;
    }
    std::u16string address = utf8ToWide(*site);
    // Trailing slashes go before the page is added, because the pages begin with one: a site
    // ending in "/" and "/moods.html" join with a single slash. Without a page the address is used
    // exactly as set.
    if (!page.empty()) {
        while (!address.empty() && address.back() == u'/')
            address.pop_back();
        address += page;
    }
    // Both ways get a default PlayerChoice instead of the one chosenPlayer would give, so the
    // user's choice of music player has no say in how a page opens.
    const bool opened = throughPlayer ? openWithPlayer(address, PlayerChoice{})
                                      : execute(address, u".html", PlayerChoice{});
    if (!opened)
        logCommand(u"could not open " + address);
}

// The file manager on a file's folder; an empty path shows nothing.
void showFileInFolder(const std::u16string& path)
{
    // The order matters: the empty path is sorted out first, so it is not logged as a failure.
    if (!path.empty() && !showInFileManager(path))
        logCommand(u"could not show " + path);
}

// Turns a borrowed device pointer into the registry's own shared one. Building a new shared_ptr
// from the raw pointer would create a second owner and delete the device twice. A device that is
// no longer listed gives null.
std::shared_ptr<DeviceThunk> sharedDevice(const MusicClient& client, const DeviceThunk* device)
{
    if (!device)
        return nullptr;
    for (auto& listed : client.programDevices().registry.devices()) {
        if (listed.get() == device)
            return listed;
    }
    return nullptr;
}

const SourceNode* nodeAt(const MusicClient& client, int index)
{
    // Bound by reference so that the list is not copied; the node returned still belongs to the
    // source tree.
    const auto& nodes = client.sourceTree().sourceNodes();
    return index >= 0 && static_cast<size_t>(index) < nodes.size()
               ? nodes[static_cast<size_t>(index)].get()
               : nullptr;
}

// The node a command acts on: the tree menu's, else (a key) the selected one.
const SourceNode* targetNode(const CommandContext& x)
{
    // A node index from the menu is final: one past the end gives null and does not fall back to
    // the selected node, which could be a different playlist.
    if (x.target.node >= 0)
        return nodeAt(x.client, x.target.node);
    return x.client.sourceTree().nodeOfItem(x.client.sourceTree().selectedTreeItem());
}

// The songs a command acts on: the song menu's, else the selected ones.
std::vector<Song*> targetSongs(const CommandContext& x)
{
    // Returned by value, so an action may change the selection or rebuild the list while it walks
    // through the songs.
    return x.target.songs.empty() ? x.client.songList().collectSelectedSongs() : x.target.songs;
}

// The one song a command acts on: the focused row's (a key), else the first of the menu's.
Song* targetSong(const CommandContext& x)
{
    // A row of 0 or more takes precedence over the songs of the target; without either the result
    // is null, which the actions test for.
    if (x.target.row >= 0)
        return x.client.songList().songAtRow(x.target.row);
    return x.target.songs.empty() ? nullptr : x.target.songs.front();
}

// The element a browse pane's row shows: row 0 is "All", row n + 1 shows element n.
template <typename T> T* rowElement(const std::vector<T*>& rows, int row)
{
    // With three elements, rows 1 to 3 give elements 0 to 2, while row 0 and row 4 give null. The
    // test for row < 1 comes first, so the cast never sees a negative number.
    if (row < 1 || static_cast<size_t>(row) > rows.size())
        return nullptr;
    return rows[static_cast<size_t>(row - 1)];
}

// Callers come here only after a flag or rating has really changed, so an action that finds
// nothing to do leaves the library untouched.
void touchLibraryOf(MusicClient& client)
{
    if (Library* library = client.shownLibrary())
        library->touch(true);
}

// A mix command works on a copy of the shown mix and ends by mixing it again.
template <typename Change> void changeMix(MusicClient& client, Change change)
{
    MixListSource* mix = shownMix(client);
    // Without a shown mix the change is not run at all. An action with something to do outside a
    // mix, such as hideGenre, has to test for that itself.
    if (!mix)
        return;
    // The shown mix stays as it is while the change runs, so a change may compare the copy with
    // it. The cast below relies on the clone of a mix being a mix again.
    std::unique_ptr<ListSource> copy = mix->clone();
    auto& copied = static_cast<MixListSource&>(*copy);
    change(copied);
    // The copy belongs to this function and is destroyed on return, after remix has come back.
    client.mixes().remix(copied);
}

// Whether a song of the mix may be liked or disliked: neither recommended nor a seed.
bool mixSong(const MixListSource* mix, const Song* song)
{
    // Without a mix only the recommended flag counts, as there are no seeds to compare with.
    return !isRecommended(*song) && !(mix && mix->isSeedSong(song));
}

// Puts a value back when the scope ends, also when it ends by an exception.
class PlayerRestore {
public:
    // Both values are taken at construction, so the object has to exist before either is changed.
    // The slot and the desktop program's id are kept together because they jointly decide the
    // player.
    explicit PlayerRestore(ProgramOptions& options)
        : options_(options), previous_(options.defaultPlayer), previousId_(options.desktopPlayerId)
    {
    }
    ~PlayerRestore()
    {
        options_.defaultPlayer = previous_;
        options_.desktopPlayerId = previousId_;
    }
    // A copy would write the old values back a second time, perhaps over a choice made since.
    PlayerRestore(const PlayerRestore&) = delete;
    PlayerRestore& operator=(const PlayerRestore&) = delete;

private:
    // Held by reference: the options have to outlive this object, whose destructor writes to them.
    ProgramOptions& options_;
    int previous_;
    std::string previousId_;
};

// ---- the actions ----

// main buttons
void play(CommandContext& x)
{
    // With Ctrl held the button passes the same argument as the "play all" choice of its menu.
    x.client.playing().playSongs(x.target.ctrl);
}
void shuffle(CommandContext& x)
{
    // Uses the shape stored with the mix settings; shuffleWith passes the one picked in the menu
    // and leaves the stored one alone here.
    x.client.mixes().shuffleList(x.client.mixes().mix().shape.load());
}
void newMix(CommandContext& x)
{
    // Mixes without a filter of its own choosing: the null filter and the false tell this apart
    // from mixWithFilter, which passes true even for the whole library.
    x.client.mixes().makeMix(x.client.mixes().mix().restrictToGenres.load(), nullptr, false);
}
void playOnAudioTron(CommandContext& x)
{
    x.client.playing().playAudioTron(false);
}
void recommend(CommandContext& x)
{
    x.client.recommendations().startRecommend(x.client.recommendations().recommendSourceId());
}
// The menu is a template argument so that each instance is a plain function without captures,
// which is what the action field of a constant table row can hold.
template <MainButton menu> void dropDownMenu(CommandContext& x)
{
    x.host.showDropDownMenu(menu);
}
void back(CommandContext& x)
{
    x.client.history().goBack();
}
void forward(CommandContext& x)
{
    x.client.history().goForward();
}
void analysis(CommandContext& x)
{
    // One button both starts and stops, depending on whether jobs run at the moment of the press.
    if (x.client.jobs().isProcessing()) {
        // Greyed before the stop is requested, so the button does not invite a second press while
        // the workers wind down.
        x.host.setButtonEnabled(MainButton::Analysis, false);
        x.client.analysis().stopAnalysisAsync();
    } else {
        x.client.analysis().startAnalysisPrompt(false, false, false);
    }
}

// option menus
void playAll(CommandContext& x)
{
    x.client.playing().playSongs(true);
}
void playWith(CommandContext& x)
{
    ProgramOptions& options = x.client.options();
    // Must stand before the two assignments below, or it would store the temporary player as the
    // one to go back to. The old choice returns when playSongs comes back or throws.
    const PlayerRestore restore(options);
    options.defaultPlayer = x.target.id;
    // An installed program chosen earlier would otherwise still take part in the choice of player
    // beside the slot set above.
    options.desktopPlayerId.clear();
    x.client.playing().playSongs(false);
}
void shuffleWith(CommandContext& x)
{
    // The id is cast without a test; the table row admits 0 to 3, so a caller has to keep to that
    // range.
    x.client.mixes().shuffleList(static_cast<MixShape>(x.target.id));
}
void mixWithFilter(CommandContext& x)
{
    Library* library = x.client.shownLibrary();
    // Negative ids are turned away before the cast to size_t, which would make huge numbers of
    // them.
    if (!library || x.target.id < 0)
        return;
    // With three filters, choices 0 to 2 name a filter, 3 mixes from the whole library and 4 or
    // more does nothing, as when a filter has gone since the menu was opened.
    const auto choice = static_cast<size_t>(x.target.id);
    const bool restrict = x.client.mixes().mix().restrictToGenres.load();
    // one past the filters is the whole library
    if (choice == library->filterCount())
        x.client.mixes().makeMix(restrict, nullptr, true);
    else if (choice < library->filterCount())
        x.client.mixes().makeMix(restrict, library->filterAt(choice), true);
}
void playAllOnAudioTron(CommandContext& x)
{
    x.client.playing().playAudioTron(true);
}
void recommendFrom(CommandContext& x)
{
    // The id is passed on untested, negative ones included: the table row accepts the full int
    // range as source numbers.
    x.client.recommendations().startRecommend(x.target.id);
}

// drop-down menus
void newPlaylist(CommandContext& x)
{
    x.client.sourceTree().newPlaylist();
}
void openPlaylist(CommandContext& x)
{
    x.client.playlists().openPlaylist();
}
void saveAsPlaylist(CommandContext& x)
{
    x.client.playlists().saveAsPlaylist();
}
void options(CommandContext& x)
{
    x.host.openOptions();
}
void saveCache(CommandContext& x)
{
    x.client.upkeep().startSaveCache();
}
void scanDevices(CommandContext& x)
{
    x.client.devices().rescanDevices();
}
void newDevice(CommandContext& x)
{
    x.client.devices().newDevice();
}
void exitProgram(CommandContext& x)
{
    x.host.closeWindow();
}
void toggleTree(CommandContext& x)
{
    MusicClient& client = x.client;
    // Read once before the selection moves, so that the test below and the final toggle work from
    // the same state.
    const bool shown = x.host.windowState().treeShown;
    // an active filter's node gives way to the library's before the tree goes
    const Library* library = client.shownLibrary();
    // Nothing is reselected when the library's own item is already selected or no filter is
    // active; the tree is then simply hidden or shown.
    if (shown && library && library->activeFilter() &&
        client.sourceTree().selectedTreeItem() != client.sourceTree().libraryTreeItem())
        client.sourceTree().selectTreeItem(client.sourceTree().libraryTreeItem(), false);
    x.host.showPane(WindowPane::Tree, !shown);
}
void toggleGenres(CommandContext& x)
{
    // The pane toggles keep no state of their own. They ask the window and request the opposite,
    // so they stay right when a pane was switched by other means.
    x.host.showPane(WindowPane::Genres, !x.host.windowState().genresShown);
}
void toggleAlbums(CommandContext& x)
{
    x.host.showPane(WindowPane::Albums, !x.host.windowState().albumsShown);
}
void togglePicture(CommandContext& x)
{
    x.host.showPane(WindowPane::Picture, !x.host.windowState().picturesShown);
}
void artistView(CommandContext& x)
{
    // 0 stands for an id outside the row's range and is ignored. The "any view" mode -1 is not
    // zero and therefore passes.
    if (const int view = artistViewOfCommand(x.target.id))
        x.client.panes().setFilterMode(view);
}
void chooseSkin(CommandContext& x)
{
    x.host.chooseSkin();
}
void chooseLanguage(CommandContext& x)
{
    x.host.chooseLanguage();
}
void addSongs(CommandContext& x)
{
    x.client.adding().addSongsFromFolder();
}
void refreshShown(CommandContext& x)
{
    x.client.analysis().refreshShownSource(x.target.ctrl);
}
void deleteSongs(CommandContext& x)
{
    x.client.specialLists().deleteSelectedSongs();
}
void startAnalysis(CommandContext& x)
{
    // The same call as the analysis button makes when idle, but without the choice to stop; the
    // workersIdle rule on the row covers that case.
    x.client.analysis().startAnalysisPrompt(false, false, false);
}
void stopAnalysis(CommandContext& x)
{
    x.client.analysis().stopAnalysisAsync();
}
void analyseSelected(CommandContext& x)
{
    // The first argument restricts the start to the selected songs, which is the one difference
    // from startAnalysis.
    x.client.analysis().startAnalysisPrompt(true, false, false);
}
void listDuplicates(CommandContext& x)
{
    x.client.duplicates().startListDuplicates();
}
void listUnanalyzable(CommandContext& x)
{
    x.client.specialLists().listUnanalyzable();
}
void customFilter(CommandContext& x)
{
    x.host.listCustomFilter();
}
void report(CommandContext& x)
{
    x.client.report().saveReport();
}
void morph(CommandContext& x)
{
    x.client.storeSources().startMorphPlaylist();
}
template <SearchKind kind> void search(CommandContext& x)
{
    x.host.openSearchPanel(kind);
}
void mood(CommandContext& x)
{
    // a mood named (the tools name it) or the menu's entry by its position
    if (!x.target.name.empty()) {
        // A name takes precedence over the id and is handed on without a check against the list.
        x.client.moods().loadMood(x.target.name);
        return;
    }
    const std::vector<std::u16string> moods = x.client.moods().listMoods();
    // The ids of the menu entries count from 30000: 30002 is position 2, the third mood. The list
    // is fetched anew, so the position is checked against the moods that exist now.
    const int position = x.target.id - 30000;
    if (position >= 0 && static_cast<size_t>(position) < moods.size())
        x.client.moods().loadMood(moods[static_cast<size_t>(position)]);
}
void saveAsMood(CommandContext& x)
{
    x.client.moods().saveAsMood();
}
void moodOverview(CommandContext& x)
{
    openMakerPage(x.client, kWebSiteKey, u"/moods.html", true);
}
void webSite(CommandContext& x)
{
    openMakerPage(x.client, kWebSiteKey, {}, false);
}
void forums(CommandContext& x)
{
    openMakerPage(x.client, kForumSiteKey, {}, false);
}
// A new mail to the support address (a setting) in the desktop's mail program.
void contactSupport(CommandContext& x)
{
    // Missing and empty count as not set, as with the site addresses, and lead to the same kind of
    // message.
    const std::optional<std::string> address = x.client.settings.store.get(kSupportAddressKey);
    if (!address || address->empty()) {
        tellAddressNotSet(x.client, mailAddressNotSet, kSupportAddressKey);
        return;
    }
    // The address reaches the opener as one argument of a "mailto:" URI: nothing in it may
    // add headers or leave the URI.
    for (const char ch : *address)
        if (static_cast<unsigned char>(ch) < 0x21 || ch == '?' || ch == '&' || ch == '#' ||
            ch == '%' || ch == 0x7F) {
            // One such character refuses the whole address instead of being escaped. The log names
            // the setting but not its value.
            logCommand(u"SupportAddress is not a mail address");
            return;
        }
    // The subject is already escaped, with %20 for the space; the address needs no escaping since
    // "%" and the other separators were refused above.
    if (!openWithDesktop("mailto:" + *address + "?subject=Windows%20Feedback"))
        logCommand(u"could not start a mail message");
}
void updateCheck(CommandContext& x)
{
    startUpdateCheck(x.client.options(), false);
}
void tipOfTheDay(CommandContext& x)
{
    x.host.showTipOfTheDay();
}
void about(CommandContext& x)
{
    x.host.showAbout();
}

// the tree menu (and the tree's keys)
void showInFolder(CommandContext& x)
{
    // A picture in the target settles the matter: one that does not come from a file shows
    // nothing, rather than falling through to the folder of the song it belongs to.
    if (const SongPicture* picture = x.target.picture) {
        if (picture->fromFile)
            showFileInFolder(picture->filePath);
        return;
    }
    // The key is shared by the tree and the song list, so the pane decides whose file is meant. A
    // library or filter node has no playlist and shows nothing.
    if (x.target.pane == NotifyPane::Tree) {
        const SourceNode* node = targetNode(x);
        if (const UserPlaylist* playlist = node ? node->playlist() : nullptr)
            showFileInFolder(playlist->path);
        return;
    }
    if (const Song* song = targetSong(x))
        showFileInFolder(song->fullPath());
}
void newFilter(CommandContext& x)
{
    MusicClient& client = x.client;
    Library* library = client.shownLibrary();
    if (!library)
        return;
    // Owned here until the user confirms. On cancel the pointer simply deletes the filter and the
    // library has never seen it.
    auto created = std::make_unique<SongFilter>();
    // The proposed name is checked against the names in the source tree and not just the library's
    // filters, so it does not collide with a playlist either.
    created->name = newFilterName(
        static_cast<int>(library->filterCount()),
        [&client](std::u16string_view name) { return isPlaylistNameFree(client, name); });
    // The editor works on the filter; a filter confirmed with OK joins the library here.
    if (x.host.editFilter(*created, FilterEdit::New)) {
        // The lock is taken only after the editor has closed, so the analysis is not held up while
        // the dialog is open. It covers both the touch and the insertion and ends with this block,
        // before the tree is rebuilt.
        AnalysisLockGuard lock(library->analysisLock());
        library->touch(false);
        // Moves the filter into the library; created is empty afterwards and must not be used
        // again.
        library->addFilter(std::move(created));
    }
    // Runs after a cancel as well, so the tree is rebuilt on either outcome.
    client.sourceTree().buildSourceTree();
}
void editFilter(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    // The editor works directly on the library's filter, and its result is not needed here. The
    // tree is rebuilt in any case because the filter's name is part of it.
    if (SongFilter* filter = node ? node->filter() : nullptr)
        x.host.editFilter(*filter, FilterEdit::Edit);
    x.client.sourceTree().buildSourceTree();
}
void deleteFilter(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    if (SongFilter* filter = node ? node->filter() : nullptr)
        x.client.sourceTree().deleteFilter(filter);
}
void deletePlaylist(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    // The device goes along as a shared pointer and so stays alive during the call; a playlist
    // without a device passes null.
    if (UserPlaylist* playlist = node ? node->playlist() : nullptr)
        x.client.sourceTree().deletePlaylist(playlist, sharedDevice(x.client, node->device()));
}
void savePlaylist(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    if (UserPlaylist* playlist = node ? node->playlist() : nullptr)
        x.client.sourceTree().savePlaylistFile(playlist, sharedDevice(x.client, node->device()));
}
void revertPlaylist(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    if (UserPlaylist* playlist = node ? node->playlist() : nullptr)
        x.client.sourceTree().showPlaylist(playlist, sharedDevice(x.client, node->device()));
}
void copyToITunes(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    // Whether the player is present and its automation allowed is not asked here; treeMenuState
    // works that out for the menu entry.
    if (UserPlaylist* playlist = node ? node->playlist() : nullptr)
        x.client.playing().automation().sendSongs(*playlist, x.client.shownLibrary(), x.client);
}
void closeDevice(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    // This reference keeps the device alive through remove and the rebuild that follows, even if
    // the registry lets go of it meanwhile.
    const std::shared_ptr<DeviceThunk> device =
        sharedDevice(x.client, node ? node->device() : nullptr);
    // Without a device no question is asked: the short circuit also keeps displayName from being
    // called on null.
    if (!device || !x.client.askYesNo(formatLocalized(closeDeviceQuestion, device->displayName())))
        return;
    device->remove(true);
    // The tree is rebuilt after the removal, so that the closed device's node is gone before the
    // listener is told.
    x.client.sourceTree().buildSourceTree();
    x.client.sourceTree().libraryListener(0);
}
// The playlist switches: the file then differs from what is written.
template <typename Flip> void flipPlaylist(CommandContext& x, Flip flip)
{
    const SourceNode* node = targetNode(x);
    UserPlaylist* playlist = node ? node->playlist() : nullptr;
    if (!playlist)
        return;
    // The flip receives the playlist itself and only switches one setting; marking and redrawing
    // follow here for the three switches alike.
    flip(*playlist);
    // Set here and not left to the flips, since shortNames is a bare assignment that would leave
    // no mark of the change.
    playlist->modified = true;
    // A playlist without a node in the tree has no mark to redraw.
    if (x.client.sourceTree().findPlaylistNode(playlist))
        x.client.sourceTree().redrawWatchListNode();
}
void relativePaths(CommandContext& x)
{
    flipPlaylist(x, [](UserPlaylist& p) { p.setRelativePaths(!p.relativePaths, true); });
}
void extendedM3u(CommandContext& x)
{
    flipPlaylist(x, [](UserPlaylist& p) { p.setExtended(!p.extended, true); });
}
void shortNames(CommandContext& x)
{
    // This switch is a plain field, while the other two go through setters of the playlist.
    flipPlaylist(x, [](UserPlaylist& p) { p.shortNames = !p.shortNames; });
}
void deviceProperties(CommandContext& x)
{
    if (Library* library = x.client.shownLibrary())
        x.host.editDeviceProperties(*library);
}

// the artist and album menus (and their keys)
Artist* targetArtist(CommandContext& x)
{
    // The menu supplies the artist itself, a key only the focused row. Row 0, "All", yields null
    // there, and the actions below then do nothing.
    return x.target.artist ? x.target.artist
                           : rowElement(x.client.panes().artistRows(), x.target.row);
}
Album* targetAlbum(CommandContext& x)
{
    return x.target.album ? x.target.album : rowElement(x.client.panes().albumRows(), x.target.row);
}
void similarArtists(CommandContext& x)
{
    if (Artist* artist = targetArtist(x))
        x.client.panes().showSimilarArtists(artist);
}
void artistAllGenres(CommandContext& x)
{
    if (Artist* artist = targetArtist(x))
        x.client.panes().showArtistGenres(artist);
}
void viewSelectedArtists(CommandContext& x)
{
    // Works on the selection of the pane, so the clicked artist in the target plays no part.
    x.client.panes().searchSelectedArtists();
}
void similarAlbums(CommandContext& x)
{
    if (Album* album = targetAlbum(x))
        x.client.panes().showSimilarAlbums(album);
}
void albumSelectAll(CommandContext& x)
{
    if (Album* album = targetAlbum(x))
        x.client.panes().showAlbum(album);
}
void viewSelectedAlbums(CommandContext& x)
{
    x.client.panes().searchSelectedAlbums();
}

// the song menu (and the song list's keys)
void songProperties(CommandContext& x)
{
    if (const Song* song = targetSong(x))
        x.client.upkeep().showSongProperties(*song);
}
// The song's artist (role 0) or the artist of one of its roles (an attribute type).
template <int role> void selectPerson(CommandContext& x)
{
    // Role 0 is not an attribute type here but the mark for the song's main artist. A song may
    // lack the role and pass null; the menu avoids that, as offeredPersons drops candidates
    // without a name.
    if (Song* song = targetSong(x))
        x.client.panes().showArtist(role == 0 ? song->artist : song->roleArtist(role));
}
void selectAlbum(CommandContext& x)
{
    // A song without an album passes null on; songMenuState fills in the album entry only when
    // there is one.
    if (Song* song = targetSong(x))
        x.client.panes().showAlbum(song->album());
}
void resetStatus(CommandContext& x)
{
    MusicClient& client = x.client;
    // Becomes true when at least one song loses kUnanalyzable. Clearing kNoResources alone touches
    // the library but starts nothing.
    bool requeued = false;
    // Fetched once for the loop; it can be null, which the queueing below tests.
    Library* library = client.shownLibrary();
    for (Song* song : targetSongs(x)) {
        if (song->flags & SongFlag::kNoResources) {
            song->flags &= ~SongFlag::kNoResources;
            touchLibraryOf(client);
        }
        if (song->flags & SongFlag::kUnanalyzable) {
            song->flags &= ~SongFlag::kUnanalyzable;
            touchLibraryOf(client);
            requeued = true;
            // While the workers run, each song joins their queue directly. When they are idle the
            // songs wait for the single start after the loop.
            if (library && client.jobs().isProcessing())
                client.jobs().putJob(*library, song);
        }
    }
    // The status and the list are refreshed even when no flag was set, since the loop does not
    // record every change.
    client.songList().updateListStatus();
    client.songList().redrawSongList();
    // One start serves all the songs reset above: with five songs and idle workers there is one
    // call, not five. The "-noauto" option leaves the songs reset but unstarted.
    if (requeued && !client.jobs().isProcessing() && !client.options().noAuto)
        client.analysis().startAnalysisPrompt(false, true, false);
}
void hideGenre(CommandContext& x)
{
    MusicClient& client = x.client;
    // A reference to the genres gathered for the menu, so the entry acts on the same set it was
    // offered for.
    const std::vector<Genre*>& genres = x.target.genres;
    // In a mix the selection is changed from inside changeMix, so that the remix comes after it
    // and sees the new genres. The copied mix itself is not altered.
    if (shownMix(client))
        changeMix(client, [&](MixListSource&) { client.panes().selectGenresOfList(genres); });
    else
        client.panes().selectGenresOfList(genres);
}
void viewWebPage(CommandContext& x)
{
    const Song* song = targetSong(x);
    // No song, a song that is not recommended and one without a store page all end in an empty
    // link and so in the same message as a page that failed to open.
    const std::u16string link =
        song ? storeLinkOf(x.client.settings.library, *song) : std::u16string();
    if (link.empty() || !openPage(link))
        x.client.showMessage(browserError.text());
}
void moreLikeThis(CommandContext& x)
{
    // Gathered before the remix, which may replace the list that the selection refers to.
    const std::vector<Song*> songs = targetSongs(x);
    // The shown mix serves for the seed test in the loop. It is still valid there, because
    // changeMix runs the change before it mixes again.
    const MixListSource* mix = shownMix(x.client);
    changeMix(x.client, [&](MixListSource& copy) {
        // Decided once, before any song is added. With two seeds in the mix the new songs become
        // seeds too; with one seed they all go to the included songs, however many are added.
        const bool asSeeds = copy.seeds.size() > 1;
        for (Song* song : songs) {
            // Recommended songs, seeds and songs already included are passed over, so choosing the
            // command twice does not add a song again.
            if (!mixSong(mix, song) || copy.isIncludedSong(song))
                continue;
            if (asSeeds)
                copy.addSeedSong(song);
            else
                copy.addIncludedSong(song);
        }
    });
}
// The shown mix made again without the target songs that it holds, each taken out by exclude.
void excludeFromMix(CommandContext& x, void (MixListSource::*exclude)(Song*))
{
    const std::vector<Song*> songs = targetSongs(x);
    const MixListSource* mix = shownMix(x.client);
    // The two commands that come here differ only in the member function applied to the copy;
    // seeds and recommended songs are spared for both.
    changeMix(x.client, [&](MixListSource& copy) {
        for (Song* song : songs) {
            if (mixSong(mix, song))
                (copy.*exclude)(song);
        }
    });
}
void lessLikeThis(CommandContext& x)
{
    excludeFromMix(x, &MixListSource::excludeSong);
}
void replaceSongs(CommandContext& x)
{
    excludeFromMix(x, &MixListSource::excludeAlbumSong);
}
void replaceArtists(CommandContext& x)
{
    const std::vector<Song*> songs = targetSongs(x);
    changeMix(x.client, [&](MixListSource& copy) {
        for (Song* song : songs) {
            // A song without an artist has no others to take out and is skipped, itself included.
            if (!song->artist)
                continue;
            // Covers the artist's other songs as well as the one selected: selecting one song of
            // an artist with twelve excludes all twelve from the copy.
            std::vector<Song*> ofArtist;
            song->artist->songs(ofArtist);
            for (Song* other : ofArtist)
                copy.excludeAlbumSong(other);
        }
    });
}
void ignoreDuplicates(CommandContext& x)
{
    bool changed = false;
    for (Song* song : targetSongs(x)) {
        // Songs that already carry the flag do not count as a change. If that holds for the whole
        // selection, neither the library nor the list is touched.
        if (!(song->flags & SongFlag::kIgnoreDuplicate)) {
            song->flags |= SongFlag::kIgnoreDuplicate;
            changed = true;
        }
    }
    if (changed) {
        touchLibraryOf(x.client);
        // Runs after the flags are set and takes the selected rows off the list, including any
        // song that was flagged before.
        x.client.specialLists().removeSelectedFromList();
    }
}
void editTagsOf(CommandContext& x, bool advanced)
{
    const std::vector<Song*> songs = targetSongs(x);
    // An empty selection opens no editor; a key can reach this point without any song.
    if (!songs.empty())
        x.host.editTags(songs, advanced);
}
void editTags(CommandContext& x)
{
    editTagsOf(x, false);
}
void editTagsAdvanced(CommandContext& x)
{
    editTagsOf(x, true);
}
void organiseFiles(CommandContext& x)
{
    const std::vector<Song*> songs = targetSongs(x);
    if (!songs.empty())
        x.host.organiseFiles(songs);
}
void archiveAnalysis(CommandContext& x)
{
    x.client.upkeep().startStoreData(targetSongs(x));
}
void rate(CommandContext& x)
{
    // Ids outside the row's range give no value and end the action. A value of 0 is valid and has
    // to pass, which is why an optional is tested here and not the number.
    const std::optional<int> rating = ratingOfCommand(x.target.id);
    if (!rating)
        return;
    bool changed = false;
    for (Song* song : targetSongs(x)) {
        // Only a rating that differs is written, so giving four stars to songs that all have four
        // leaves the library untouched; the list is still redrawn.
        if (song->attributeNumber(SongAttributeType::kRating) != *rating) {
            song->setAttributeNumber(SongAttributeType::kRating, *rating);
            changed = true;
        }
    }
    if (changed)
        touchLibraryOf(x.client);
    x.client.songList().redrawSongList();
}

// the picture menu
void saveImage(CommandContext& x)
{
    // The picture is passed by reference, so the null test has to come first.
    if (x.target.picture)
        saveImageAs(x.client, *x.target.picture);
}

// the keys
template <TypeAheadStep step> void typeAhead(CommandContext& x)
{
    x.host.typeAhead(x.target.pane, step);
}
template <bool backwards> void tab(CommandContext& x)
{
    x.host.moveFocus(x.target.pane, backwards);
}
// Escape in the genre list goes through the click on row 0 instead of setting a selection, so it
// has the same effect as choosing "All" with the mouse.
void selectAllRow(CommandContext& x)
{
    // the genre list's "All"
    x.client.panes().clickPaneRow(BrowsePane::Genres, 0, false, false);
}
template <RowSelection which> void selectRows(CommandContext& x)
{
    x.host.selectRows(x.target.pane, which);
}
void removeFromList(CommandContext& x)
{
    x.client.specialLists().removeSelectedFromList();
}
void deleteTreeNode(CommandContext& x)
{
    const SourceNode* node = targetNode(x);
    // No selection in the tree means nothing to delete. A library or device root passes this test
    // but has neither filter nor playlist, so the key leaves it alone.
    if (!node)
        return;
    if (node->filter())
        x.client.sourceTree().deleteFilter(node->filter());
    else if (node->playlist())
        x.client.sourceTree().deletePlaylist(node->playlist(),
                                             x.client.devices().findDevice(node->deviceLibrary()));
}
void paneMenu(CommandContext& x)
{
    x.host.showPaneMenu(x.target.pane, x.target.row);
}
void manual(CommandContext& x)
{
    openMakerPage(x.client, kWebSiteKey, kManualPage, true);
}

// the tools' own
void remix(CommandContext& x)
{
    // Mixes the shown source itself again. changeMix and its copy are not needed, as nothing is
    // altered beforehand.
    if (MixListSource* mix = shownMix(x.client))
        x.client.mixes().remix(*mix);
}

// ---- the enabled rules ----

template <MainButton button> bool buttonEnabled(const CommandState& s)
{
    // The snapshot's array is filled by position in mainButtonStates, so buttonIndex has to give
    // the same position for a button.
    return s.buttons[static_cast<size_t>(buttonIndex(button))];
}
bool deviceOffersPlaylists(const CommandState& s)
{
    return s.menus.deviceOffersPlaylists;
}
bool mainLibraryShown(const CommandState& s)
{
    return s.menus.mainLibraryShown;
}
bool savableAsPlaylist(const CommandState& s)
{
    // Needs both: an empty list has nothing to save, and with a device's library shown the command
    // stays disabled even when songs are listed.
    return s.menus.songsListed && s.menus.mainLibraryShown;
}
bool treeShown(const CommandState& s)
{
    return s.menus.treeShown;
}
bool songSelected(const CommandState& s)
{
    return s.menus.songSelected;
}
bool workersRunning(const CommandState& s)
{
    return s.menus.workersRunning;
}
bool workersIdle(const CommandState& s)
{
    // The exact opposite of workersRunning, so of "start" and "stop" in the menu one is enabled
    // and the other is not.
    return !s.menus.workersRunning;
}
bool anyListedAnalysed(const CommandState& s)
{
    return s.menus.anyListedAnalysed;
}
bool songsListed(const CommandState& s)
{
    return s.menus.songsListed;
}
bool updateCheckIdle(const CommandState& s)
{
    return !s.menus.updateCheckRunning;
}

// ---- the table ----

using K = KeyNeed;
// One bit per pane, so that a key can name several panes with "|" and lookupKey can test them with
// a single "&".
constexpr unsigned kGenres = paneBit(NotifyPane::Genres);
constexpr unsigned kArtists = paneBit(NotifyPane::Artists);
constexpr unsigned kAlbums = paneBit(NotifyPane::Albums);
constexpr unsigned kSongs = paneBit(NotifyPane::Songs);
constexpr unsigned kTree = paneBit(NotifyPane::Tree);
constexpr unsigned kLists = kGenres | kArtists | kAlbums | kSongs;
// Says nothing about keys pressed without a pane in focus; those need kWindowKeyBit, which
// kEverywhere adds.
constexpr unsigned kAllPanes = kLists | kTree;

// Its key code is 0, which lookupKey skips, so rows without a key can never match.
constexpr CommandKey noKey{};
constexpr CommandKey key(int code, KeyNeed ctrl, KeyNeed shift, unsigned panes)
{
    // The need for Alt is left at the default of CommandKey; rows that want Alt held give the
    // fifth value themselves.
    return {code, ctrl, shift, panes};
}
// The window's own keys act wherever the focus is.
constexpr unsigned kEverywhere = kAllPanes | kWindowKeyBit;
// An Alt key presses a main button as its underlined letter does, with or without Ctrl.
constexpr CommandKey altKey(char letter)
{
    // Virtual-key codes of letters equal their upper-case ASCII codes, so the letter has to be
    // given as a capital: 'P' is 80.
    return {letter, KeyNeed::Any, KeyNeed::Any, kEverywhere, KeyNeed::Down};
}
constexpr CommandKey ctrlKey(char letter, unsigned panes)
{
    // Shift is left open, so Ctrl+Shift+R finds the same row as Ctrl+R.
    return {letter, KeyNeed::Down, KeyNeed::Any, panes};
}

// The button field of a row that is neither a main button nor a tool button's choice.
constexpr MainButton kNoButton = MainButton::Play;

// One row per Command, in the enum's order (checked below).
constexpr unsigned kButton = kPlaceButton;
constexpr unsigned kDrop = kPlaceDropDown;
constexpr unsigned kOption = kPlaceOptionMenu;
constexpr unsigned kKey = kPlaceKey;
constexpr unsigned kTool = kPlaceTool;

// clang-format off
constexpr CommandRow kTable[] = {
    {Command::None, 0, 0, 0, kNoButton, 0, noKey, nullptr, nullptr, "none", ""},
    // the main buttons
    {Command::Play, kButton | kTool | kKey, 0, 0, MainButton::Play, 0, altKey('P'), buttonEnabled<MainButton::Play>, play, "play", "play"},
    {Command::Shuffle, kButton | kTool, 0, 0, MainButton::Shuffle, 0, noKey, buttonEnabled<MainButton::Shuffle>, shuffle, "shuffle", "shuffle"},
    {Command::NewMix, kButton | kTool, 0, 0, MainButton::NewMix, 0, noKey, buttonEnabled<MainButton::NewMix>, newMix, "new-mix", "mix"},
    {Command::PlayOnAudioTron, kButton, 0, 0, MainButton::AudioTron, 0, noKey, buttonEnabled<MainButton::AudioTron>, playOnAudioTron, "play-on-audiotron", ""},
    {Command::Recommend, kButton | kTool, 0, 0, MainButton::Crateful, 0, noKey, buttonEnabled<MainButton::Crateful>, recommend, "recommend", "recommend"},
    {Command::FileMenu, kButton | kKey, 0, 0, MainButton::FileMenu, 0, altKey('F'), nullptr, dropDownMenu<MainButton::FileMenu>, "file-menu", ""},
    {Command::ViewMenu, kButton | kKey, 0, 0, MainButton::ViewMenu, 0, altKey('V'), nullptr, dropDownMenu<MainButton::ViewMenu>, "view-menu", ""},
    {Command::LibraryMenu, kButton | kKey, 0, 0, MainButton::LibraryMenu, 0, altKey('L'), nullptr, dropDownMenu<MainButton::LibraryMenu>, "library-menu", ""},
    {Command::SearchMenu, kButton | kKey, 0, 0, MainButton::SearchMenu, 0, altKey('S'), nullptr, dropDownMenu<MainButton::SearchMenu>, "search-menu", ""},
    {Command::MoodsMenu, kButton | kKey, 0, 0, MainButton::MoodsMenu, 0, altKey('M'), nullptr, dropDownMenu<MainButton::MoodsMenu>, "moods-menu", ""},
    {Command::HelpMenu, kButton | kKey, 0, 0, MainButton::HelpMenu, 0, altKey('H'), nullptr, dropDownMenu<MainButton::HelpMenu>, "help-menu", ""},
    {Command::Back, kButton | kTool, 0, 0, MainButton::Back, 0, noKey, buttonEnabled<MainButton::Back>, back, "back", "back"},
    {Command::Forward, kButton | kTool, 0, 0, MainButton::Forward, 0, noKey, buttonEnabled<MainButton::Forward>, forward, "forward", "forward"},
    {Command::Analysis, kButton | kTool, 0, 0, MainButton::Analysis, 0, noKey, nullptr, analysis, "analysis", "analyze"},
    // the tool buttons' option menus: the choice is the id
    {Command::PlayAll, kOption | kTool, kPlayAllChoice, kPlayAllChoice, MainButton::Play, 46375, noKey, nullptr, playAll, "play-all", "play-all"},
    {Command::PlayWith, kOption, 0, kPlayAllChoice - 1, MainButton::Play, 0, noKey, nullptr, playWith, "play-with", ""},
    {Command::ShuffleWith, kOption | kTool, 0, 3, MainButton::Shuffle, 46376, noKey, nullptr, shuffleWith, "shuffle-with", "shuffle"},
    {Command::MixWithFilter, kOption | kTool, 0, INT_MAX, MainButton::NewMix, 40304, noKey, nullptr, mixWithFilter, "mix-with-filter", "mix-filter"},
    {Command::PlayAllOnAudioTron, kOption, 0, 0, MainButton::AudioTron, 46375, noKey, nullptr, playAllOnAudioTron, "play-all-on-audiotron", ""},
    {Command::RecommendFrom, kOption | kTool, INT_MIN, INT_MAX, MainButton::Crateful, 0, noKey, nullptr, recommendFrom, "recommend-from", "recommend"},
    // the drop-down menus
    {Command::NewPlaylist, kDrop | kPlaceTreeMenu | kTool, 32839, 32839, kNoButton, 32839, noKey, deviceOffersPlaylists, newPlaylist, "new-playlist", "new-playlist"},
    {Command::OpenPlaylist, kDrop | kTool, 32769, 32769, kNoButton, 32769, noKey, mainLibraryShown, openPlaylist, "open-playlist", "open-m3u"},
    {Command::SaveAsPlaylist, kDrop | kTool, 32770, 32770, kNoButton, 32770, noKey, savableAsPlaylist, saveAsPlaylist, "save-as-playlist", "save-m3u"},
    {Command::Options, kDrop | kKey, 32771, 32771, kNoButton, 32771, key(vk::OemComma, K::Down, K::Any, kEverywhere), nullptr, options, "options", ""},
    {Command::SaveCache, kDrop | kTool, 32773, 32773, kNoButton, 32773, noKey, nullptr, saveCache, "save-cache", "save"},
    {Command::ScanDevices, kDrop, 32869, 32869, kNoButton, 32869, noKey, nullptr, scanDevices, "scan-devices", ""},
    {Command::NewDevice, kDrop | kTool, 32774, 32774, kNoButton, 32774, noKey, nullptr, newDevice, "new-device", "new-device"},
    {Command::Exit, kDrop, 112, 112, kNoButton, 112, noKey, nullptr, exitProgram, "exit", ""},
    {Command::ToggleTree, kDrop, 32797, 32797, kNoButton, 32797, noKey, nullptr, toggleTree, "toggle-tree", ""},
    {Command::ToggleGenres, kDrop, 32859, 32859, kNoButton, 32859, noKey, nullptr, toggleGenres, "toggle-genres", ""},
    {Command::ToggleAlbums, kDrop, 32860, 32860, kNoButton, 32860, noKey, nullptr, toggleAlbums, "toggle-albums", ""},
    {Command::TogglePicture, kDrop, 32858, 32858, kNoButton, 32858, noKey, treeShown, togglePicture, "toggle-picture", ""},
    {Command::ArtistView, kDrop | kPlaceArtistViewMenu, 32001, 32006, kNoButton, 0, noKey, nullptr, artistView, "artist-view", ""},
    {Command::ChooseSkin, kDrop, 32788, 32788, kNoButton, 32788, noKey, nullptr, chooseSkin, "choose-skin", ""},
    {Command::ChooseLanguage, kDrop, 32799, 32799, kNoButton, 32799, noKey, nullptr, chooseLanguage, "choose-language", ""},
    {Command::AddSongs, kDrop | kTool, 32775, 32775, kNoButton, 32775, noKey, mainLibraryShown, addSongs, "add-songs", "add-folder"},
    {Command::RefreshShown, kDrop | kPlaceTreeMenu | kKey | kTool, 32776, 32776, kNoButton, 32776, ctrlKey('R', kSongs), nullptr, refreshShown, "refresh-shown", "refresh"},
    {Command::DeleteSongs, kDrop | kKey | kTool, 32777, 32777, kNoButton, 32777, ctrlKey('D', kSongs), songSelected, deleteSongs, "delete-songs", "delete"},
    {Command::StartAnalysis, kDrop, 32791, 32791, kNoButton, 32791, noKey, workersIdle, startAnalysis, "start-analysis", ""},
    {Command::StopAnalysis, kDrop, 32792, 32792, kNoButton, 32792, noKey, workersRunning, stopAnalysis, "stop-analysis", ""},
    {Command::AnalyseSelected, kDrop | kTool, 32793, 32793, kNoButton, 32793, noKey, workersIdle, analyseSelected, "analyse-selected", "analyze"},
    {Command::ListDuplicates, kDrop | kTool, 32779, 32779, kNoButton, 32779, noKey, nullptr, listDuplicates, "list-duplicates", "duplicates"},
    {Command::ListUnanalyzable, kDrop | kTool, 32780, 32780, kNoButton, 32780, noKey, nullptr, listUnanalyzable, "list-unanalyzable", "unanalyzable"},
    {Command::CustomFilter, kDrop, 32796, 32796, kNoButton, 32796, noKey, nullptr, customFilter, "custom-filter", ""},
    {Command::Report, kDrop | kTool, 32790, 32790, kNoButton, 32790, noKey, nullptr, report, "report", "report"},
    {Command::Morph, kDrop | kTool, 32795, 32795, kNoButton, 32795, noKey, anyListedAnalysed, morph, "morph", "morph"},
    {Command::SearchArtists, kDrop | kKey, 32781, 32781, kNoButton, 32781, ctrlKey('F', kArtists), nullptr, search<SearchKind::Artists>, "search-artists", ""},
    {Command::SearchAlbums, kDrop | kKey, 32782, 32782, kNoButton, 32782, ctrlKey('F', kAlbums), nullptr, search<SearchKind::Albums>, "search-albums", ""},
    {Command::SearchSongs, kDrop | kKey, 32783, 32783, kNoButton, 32783, ctrlKey('F', kSongs), nullptr, search<SearchKind::Songs>, "search-songs", ""},
    {Command::Mood, kDrop | kTool, 30000, 30100, kNoButton, 0, noKey, nullptr, mood, "mood", "load-mood"},
    {Command::SaveAsMood, kDrop | kTool, 32787, 32787, kNoButton, 32787, noKey, songsListed, saveAsMood, "save-as-mood", "save-mood"},
    {Command::MoodOverview, kDrop, 32786, 32786, kNoButton, 32786, noKey, nullptr, moodOverview, "mood-overview", ""},
    {Command::WebSite, kDrop, 32785, 32785, kNoButton, 32785, noKey, nullptr, webSite, "web-site", ""},
    {Command::Forums, kDrop, 32857, 32857, kNoButton, 32857, noKey, nullptr, forums, "forums", ""},
    {Command::ContactSupport, kDrop, 32784, 32784, kNoButton, 32784, noKey, nullptr, contactSupport, "contact-support", ""},
    {Command::UpdateCheck, kDrop, 32844, 32844, kNoButton, 32844, noKey, updateCheckIdle, updateCheck, "update-check", ""},
    {Command::TipOfTheDay, kDrop, 32845, 32845, kNoButton, 32845, noKey, nullptr, tipOfTheDay, "tip-of-the-day", ""},
    {Command::About, kDrop, 111, 111, kNoButton, 111, noKey, nullptr, about, "about", ""},
    // the panes' popup menus
    {Command::ShowInFolder, kPlaceTreeMenu | kPlaceSongMenu | kPlacePictureMenu | kKey, 32820, 32820, kNoButton, 40045, ctrlKey('O', kSongs | kTree), nullptr, showInFolder, "show-in-folder", ""},
    {Command::NewFilter, kPlaceTreeMenu, 32835, 32835, kNoButton, 40006, noKey, nullptr, newFilter, "new-filter", ""},
    {Command::EditFilter, kPlaceTreeMenu, 32836, 32836, kNoButton, 40007, noKey, nullptr, editFilter, "edit-filter", ""},
    {Command::DeleteFilter, kPlaceTreeMenu, 32837, 32837, kNoButton, 40008, noKey, nullptr, deleteFilter, "delete-filter", ""},
    {Command::DeletePlaylist, kPlaceTreeMenu, 32838, 32838, kNoButton, 40012, noKey, nullptr, deletePlaylist, "delete-playlist", ""},
    {Command::SavePlaylist, kPlaceTreeMenu, 32840, 32840, kNoButton, 40010, noKey, nullptr, savePlaylist, "save-playlist", ""},
    {Command::RevertPlaylist, kPlaceTreeMenu, 32841, 32841, kNoButton, 40011, noKey, nullptr, revertPlaylist, "revert-playlist", ""},
    {Command::CopyToITunes, kPlaceTreeMenu, 32863, 32863, kNoButton, 0, noKey, nullptr, copyToITunes, "copy-to-itunes", ""},
    {Command::CloseDevice, kPlaceTreeMenu, 32864, 32864, kNoButton, 0, noKey, nullptr, closeDevice, "close-device", ""},
    {Command::RelativePaths, kPlaceTreeMenu, 32866, 32866, kNoButton, 0, noKey, nullptr, relativePaths, "relative-paths", ""},
    {Command::ExtendedM3u, kPlaceTreeMenu, 32867, 32867, kNoButton, 0, noKey, nullptr, extendedM3u, "extended-m3u", ""},
    {Command::ShortNames, kPlaceTreeMenu, 32868, 32868, kNoButton, 0, noKey, nullptr, shortNames, "short-names", ""},
    {Command::DeviceProperties, kPlaceTreeMenu, 33015, 33015, kNoButton, 40537, noKey, nullptr, deviceProperties, "device-properties", ""},
    {Command::SimilarArtists, kPlaceArtistMenu | kKey | kTool, 32800, 32800, kNoButton, 0, ctrlKey('S', kArtists), nullptr, similarArtists, "similar-artists", "similar-artists"},
    {Command::ArtistAllGenres, kPlaceArtistMenu, 32829, 32829, kNoButton, 0, noKey, nullptr, artistAllGenres, "artist-all-genres", ""},
    {Command::ViewSelectedArtists, kPlaceArtistMenu, 32801, 32801, kNoButton, 0, noKey, nullptr, viewSelectedArtists, "view-selected-artists", ""},
    {Command::SimilarAlbums, kPlaceAlbumMenu | kKey | kTool, 32810, 32810, kNoButton, 0, ctrlKey('S', kAlbums), nullptr, similarAlbums, "similar-albums", "similar-albums"},
    {Command::AlbumSelectAll, kPlaceAlbumMenu, 32829, 32829, kNoButton, 0, noKey, nullptr, albumSelectAll, "album-select-all", ""},
    {Command::ViewSelectedAlbums, kPlaceAlbumMenu, 32811, 32811, kNoButton, 0, noKey, nullptr, viewSelectedAlbums, "view-selected-albums", ""},
    {Command::SongProperties, kPlaceSongMenu | kKey, 32821, 32821, kNoButton, 40090, ctrlKey('I', kSongs), nullptr, songProperties, "song-properties", ""},
    {Command::SelectArtist, kPlaceSongMenu, 32822, 32822, kNoButton, 0, noKey, nullptr, selectPerson<0>, "select-artist", ""},
    {Command::SelectComposer, kPlaceSongMenu, 32853, 32853, kNoButton, 0, noKey, nullptr, selectPerson<SongAttributeType::kComposer>, "select-composer", ""},
    {Command::SelectConductor, kPlaceSongMenu, 32854, 32854, kNoButton, 0, noKey, nullptr, selectPerson<SongAttributeType::kConductor>, "select-conductor", ""},
    {Command::SelectLyricist, kPlaceSongMenu, 32855, 32855, kNoButton, 0, noKey, nullptr, selectPerson<SongAttributeType::kLyricist>, "select-lyricist", ""},
    {Command::SelectOrchestra, kPlaceSongMenu, 32856, 32856, kNoButton, 0, noKey, nullptr, selectPerson<SongAttributeType::kOrchestra>, "select-orchestra", ""},
    {Command::SelectAlbum, kPlaceSongMenu, 32823, 32823, kNoButton, 0, noKey, nullptr, selectAlbum, "select-album", ""},
    {Command::ResetStatus, kPlaceSongMenu, 32824, 32824, kNoButton, 0, noKey, nullptr, resetStatus, "reset-status", ""},
    {Command::HideGenre, kPlaceSongMenu, 32825, 32825, kNoButton, 0, noKey, nullptr, hideGenre, "hide-genre", ""},
    {Command::ViewWebPage, kPlaceSongMenu, 32826, 32826, kNoButton, 0, noKey, nullptr, viewWebPage, "view-web-page", ""},
    {Command::MoreLikeThis, kPlaceSongMenu, 32827, 32827, kNoButton, 40086, noKey, nullptr, moreLikeThis, "more-like-this", ""},
    {Command::LessLikeThis, kPlaceSongMenu, 32828, 32828, kNoButton, 40085, noKey, nullptr, lessLikeThis, "less-like-this", ""},
    {Command::ReplaceSongs, kPlaceSongMenu, 32861, 32861, kNoButton, 0, noKey, nullptr, replaceSongs, "replace-songs", ""},
    {Command::ReplaceArtists, kPlaceSongMenu, 32862, 32862, kNoButton, 0, noKey, nullptr, replaceArtists, "replace-artists", ""},
    {Command::IgnoreDuplicates, kPlaceSongMenu, 32832, 32832, kNoButton, 0, noKey, nullptr, ignoreDuplicates, "ignore-duplicates", ""},
    {Command::EditTags, kPlaceSongMenu | kKey, 32834, 32834, kNoButton, 0, ctrlKey('E', kSongs), nullptr, editTags, "edit-tags", ""},
    {Command::OrganiseFiles, kPlaceSongMenu | kKey, 32842, 32842, kNoButton, 0, ctrlKey('M', kSongs), nullptr, organiseFiles, "organise-files", ""},
    {Command::ArchiveAnalysis, kPlaceSongMenu | kTool, 32843, 32843, kNoButton, 0, noKey, nullptr, archiveAnalysis, "archive-analysis", "store"},
    {Command::Rate, kPlaceSongMenu, 32847, 32852, kNoButton, 0, noKey, nullptr, rate, "rate", ""},
    {Command::SaveImageAs, kPlacePictureMenu, 33760, 33760, kNoButton, 40568, noKey, nullptr, saveImage, "save-image-as", ""},
    // the keys of the panes
    {Command::ClearTypeAhead, kKey, 0, 0, kNoButton, 0, key(vk::Back, K::Down, K::Any, kLists), nullptr, typeAhead<TypeAheadStep::Clear>, "clear-typeahead", ""},
    {Command::TypeAheadBackspace, kKey, 0, 0, kNoButton, 0, key(vk::Back, K::Up, K::Any, kLists), nullptr, typeAhead<TypeAheadStep::Backspace>, "typeahead-backspace", ""},
    {Command::TabNext, kKey, 0, 0, kNoButton, 0, key(vk::Tab, K::Any, K::Up, kAllPanes), nullptr, tab<false>, "tab-next", ""},
    {Command::TabPrevious, kKey, 0, 0, kNoButton, 0, key(vk::Tab, K::Any, K::Down, kAllPanes), nullptr, tab<true>, "tab-previous", ""},
    {Command::SelectAllRow, kKey, 0, 0, kNoButton, 0, key(vk::Escape, K::Any, K::Any, kGenres), nullptr, selectAllRow, "select-all-row", ""},
    {Command::DeselectAll, kKey, 0, 0, kNoButton, 0, key(vk::Escape, K::Any, K::Any, kArtists | kAlbums | kSongs), nullptr, selectRows<RowSelection::None>, "deselect-all", ""},
    {Command::SelectAll, kKey, 0, 0, kNoButton, 0, ctrlKey('A', kLists), nullptr, selectRows<RowSelection::Every>, "select-all", ""},
    {Command::RemoveFromList, kKey | kTool, 0, 0, kNoButton, 0, key(vk::Delete, K::Any, K::Any, kSongs), nullptr, removeFromList, "remove-from-list", "remove-from-list"},
    {Command::DeleteTreeNode, kKey, 0, 0, kNoButton, 0, key(vk::Delete, K::Any, K::Any, kTree), nullptr, deleteTreeNode, "delete-tree-node", ""},
    {Command::EditTagsAdvanced, kKey, 0, 0, kNoButton, 0, {'E', K::Down, K::Any, kSongs, K::Down}, nullptr, editTagsAdvanced, "edit-tags-advanced", ""},
    {Command::SearchLastKind, kKey, 0, 0, kNoButton, 0, ctrlKey('F', kGenres | kTree | kWindowKeyBit), nullptr, search<SearchKind::Last>, "search-last-kind", ""},
    {Command::NextMatch, kKey, 0, 0, kNoButton, 0, ctrlKey('N', kLists), nullptr, typeAhead<TypeAheadStep::NextMatch>, "next-match", ""},
    {Command::PreviousMatch, kKey, 0, 0, kNoButton, 0, ctrlKey('P', kLists), nullptr, typeAhead<TypeAheadStep::PreviousMatch>, "previous-match", ""},
    {Command::Menu, kKey, 0, 0, kNoButton, 0, key(vk::Apps, K::Any, K::Any, kArtists | kAlbums | kSongs | kTree), nullptr, paneMenu, "menu", ""},
    {Command::Manual, kKey, 0, 0, kNoButton, 0, key(vk::F1, K::Any, K::Any, kEverywhere), nullptr, manual, "manual", ""},
    // the developer tools' own
    {Command::Remix, kTool, 0, 0, kNoButton, 0, noKey, nullptr, remix, "remix", "remix"},
};
// clang-format on

constexpr bool tableInOrder()
{
    // commandRow uses the enum value as an index, so a row in the wrong place would make a command
    // run its neighbour's action.
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<size_t>(kTable[i].command) != i)
            return false;
    // Remix has to stay the enum's last command for this count to hold. A command added behind it
    // needs its row at the end and its name here, or the build stops.
    return std::size(kTable) == static_cast<size_t>(Command::Remix) + 1;
}
// Checked while compiling, which is possible because the table and the function are constexpr; it
// costs nothing at run time.
static_assert(tableInOrder(), "one row per command, in the order of the enum");

} // namespace

// The six ids from 32001 to 32006 map to entries 0 to 5 of kArtistViewModes, so widening the row's
// range needs more entries there. Any other id gives 0.
int artistViewOfCommand(int id)
{
    const CommandRow& row = commandRow(Command::ArtistView);
    if (id < row.id || id > row.lastId)
        return 0;
    return kArtistViewModes[id - row.id];
}

std::optional<int> ratingOfCommand(int id)
{
    const CommandRow& row = commandRow(Command::Rate);
    // The menu runs from the best rating down: 32847 gives 5, 32850 gives 2 and 32852 gives 0.
    if (id >= row.id && id <= row.lastId)
        return 5 - (id - row.id);
    return std::nullopt;
}

namespace {

bool meets(KeyNeed need, bool down)
{
    // Any accepts both states. Otherwise the need and the state have to agree: Down with the key
    // held gives true, Up with it held gives false.
    return need == KeyNeed::Any || (need == KeyNeed::Down) == down;
}

} // namespace

Command lookupKey(std::optional<NotifyPane> pane, int key, KeyModifiers modifiers)
{
    // Without a pane in focus only the window's bit is looked for, so keys bound just to panes,
    // such as Delete, do not match.
    const unsigned where = pane ? paneBit(*pane) : kWindowKeyBit;
    // The first matching row wins, so rows sharing a key must differ in panes or modifiers. Ctrl+F
    // has four rows kept apart by their panes: artists, albums, songs, and the rest together with
    // the window.
    for (const CommandRow& row : kTable) {
        const CommandKey& k = row.key;
        if (k.key != 0 && k.key == key && (k.panes & where) && meets(k.ctrl, modifiers.ctrl) &&
            meets(k.shift, modifiers.shift) && meets(k.alt, modifiers.alt))
            return row.command;
    }
    return Command::None;
}

std::span<const CommandRow> commandTable()
{
    // The span refers to a constant with static lifetime, so callers may keep it and the row
    // pointers taken from it.
    return kTable;
}

const CommandRow& commandRow(Command command)
{
    const auto i = static_cast<size_t>(command);
    // A value beyond the table falls back to the row of None, so the reference is valid for any
    // input and that row's missing action makes running it harmless.
    return i < std::size(kTable) ? kTable[i] : kTable[0];
}

std::string_view commandName(Command command)
{
    return commandRow(command).name;
}

const CommandRow& buttonCommand(MainButton button)
{
    // The place has to be tested as well as the button: rows that belong to no button carry
    // kNoButton, which equals Play, and the very first row would otherwise be taken for the Play
    // button.
    for (const CommandRow& row : kTable)
        if (row.offeredIn(kPlaceButton) && row.button == button)
            return row;
    // A button without a row gets the row of None, whereas optionCommand returns null for a choice
    // that it does not find.
    return kTable[0];
}

// Rows of one button share it by id range: for Play, kPlayAllChoice finds PlayAll and the numbers
// from 0 up to one below it find PlayWith. The place test keeps out rows that only carry Play as a
// filler.
const CommandRow* optionCommand(MainButton toolButton, int choice)
{
    for (const CommandRow& row : kTable)
        if (row.offeredIn(kPlaceOptionMenu) && row.button == toolButton && choice >= row.id &&
            choice <= row.lastId)
            return &row;
    return nullptr;
}

// A word may stand for several commands, hence the vector: "analyze" gives Analysis and
// AnalyseSelected, in table order, and the caller picks. An empty word gives nothing, since many
// rows have no tool word.
std::vector<const CommandRow*> toolCommands(std::string_view word)
{
    std::vector<const CommandRow*> rows;
    for (const CommandRow& row : kTable)
        if (!word.empty() && row.offeredIn(kPlaceTool) && row.toolWord == word)
            rows.push_back(&row);
    return rows;
}

void runCommand(const CommandRow& row, CommandContext& context, std::u16string_view errorContext)
{
    // The row of None has no action, so a failed lookup passed on to here ends quietly.
    if (!row.action)
        return;
    // Whatever an action throws stops here and is logged under errorContext, so it does not reach
    // the caller. The action's locals are unwound first, which is how playWith gets the old player
    // back even then.
    try {
        row.action(context);
    } catch (...) {
        logTrappedException(errorContext);
    }
}

} // namespace sonavix
