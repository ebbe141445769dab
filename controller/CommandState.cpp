// The commands' state snapshot gathered from the controller and what the window shows.
#include "controller/CommandState.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/Commands.h"
#include "controller/DeviceOps.h"
#include "controller/Languages.h"
#include "controller/ListSource.h"
#include "controller/MainButtons.h"
#include "controller/Moods.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/UpdateCheck.h"
#include "controller/WatchedFiles.h"
#include "jobs/JobQueue.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "library/records/MusicSource.h"
#include "library/text/LocalizedText.h"
#include "platform/TextFormat.h"
#include "players/OtherPrograms.h"

#include <algorithm>
#include <functional>

namespace sonavix {

namespace {

// Gathers snapshots of the controller and the window into plain structs, from which the menus and
// buttons decide what to offer. Each gatherer starts from the struct's defaults and overwrites
// what applies, so a field that does not apply keeps its default. The song menu's gatherer also
// fills a caller's vector with the songs' genres, which the genre action later works on. The small
// lookups for the shown mix, a library's device and a song's store link serve the command actions
// too, so that menu and action judge by the same test.
const LocalizedText filterNameFormat(46450); // "Filter %d"

// Gives 0 both for no device and for a device without a factory, so the comparisons with type id 1
// fail for either without a null check of their own.
int deviceTypeId(const DeviceThunk* device)
{
    return device && device->factory ? device->factory->typeId() : 0;
}

// Whether songs of the library lie in files here that a file manager can show.
bool filesShownHere(const MusicClient& client, const Library* library)
{
    // The main library has no device, hence its own test; a library that belongs to no listed
    // device ends up with type id 0 and is refused.
    return library == client.mainLibrary() || deviceTypeId(deviceOfLibrary(client, library)) == 1;
}

} // namespace

MixListSource* shownMix(const MusicClient& client)
{
    ListSource* source = client.songList().listSource();
    // The kind is tested before the static_cast, which checks nothing itself. The result is the
    // shown source and not a copy, so changeMix clones it before altering anything.
    return source && source->kind() == ListSource::kMix ? static_cast<MixListSource*>(source)
                                                        : nullptr;
}

// Libraries are matched by address. The pointer returned is borrowed from the registry's shared
// one; an action that needs the device to stay alive goes through sharedDevice instead.
DeviceThunk* deviceOfLibrary(const MusicClient& client, const Library* library)
{
    for (auto& listed : client.programDevices().registry.devices()) {
        // Testing the library first keeps a null argument from matching a device whose engine() is
        // null.
        if (library && listed->engine() == library)
            return listed.get();
    }
    return nullptr;
}

bool isRecommended(const Song& song)
{
    return (song.flags & SongFlag::kRecommended) != 0;
}

std::u16string storeLinkOf(const LibrarySettings& settings, const Song& song)
{
    // The cast asks for the object's real type rather than the kRecommended flag, so a plain song
    // yields an empty link whatever its flags say.
    if (const auto* recommended = dynamic_cast<const CratefulSong*>(&song))
        return recommended->storeLink(settings);
    return {};
}

MainMenuState mainMenuState(MusicClient& client, const WindowState& window)
{
    MainMenuState s;
    const Library* shown = client.shownLibrary();
    s.mainLibraryShown = shown == client.mainLibrary();
    // Without a device, as with the main library, deviceOffersPlaylists keeps its default of true
    // and "New Playlist" stays enabled.
    if (const std::shared_ptr<DeviceThunk> device = client.devices().findDevice(shown))
        s.deviceOffersPlaylists = device->supportsPlaylists();
    s.songsListed = client.songList().songRowCount() > 0;
    s.songSelected = !client.songList().selectedSongRows().empty();
    s.treeShown = window.treeShown;
    s.genresShown = window.genresShown;
    s.albumsShown = window.albumsShown;
    s.picturesShown = window.picturesShown;
    s.artistView = static_cast<int>(client.settings.library.artistViewMode.load());
    s.skinsPresent = window.skinsPresent;
    s.languageCount = static_cast<int>(client.languages().available().size());
    s.analysisStartPending = client.analysis().analysisStartPending();
    s.workersRunning = client.jobs().isProcessing();
    s.selectionNeedsAnalysis = client.songList().selectionNeedsAnalysis();
    s.anyListedAnalysed = client.songList().anyListedSongAnalysed();
    s.moods = client.moods().listMoods();
    s.updateCheckRunning = updateCheckRunning(client.options());
    return s;
}

OptionMenuState optionMenuState(MusicClient& client, const WindowState& window)
{
    OptionMenuState s;
    const ProgramOptions& options = client.options();
    // The slot number is stored beside the name because absent players are skipped: with slots 0
    // and 3 present the pairs carry 0 and 3, not 0 and 1. playWith needs the slot, not the
    // position in the menu.
    for (int slot = 0; slot < kPlayerSlotCount; ++slot)
        if (options.playerPresent[static_cast<size_t>(slot)])
            s.players.emplace_back(slot,
                                   std::u16string(playerSlots()[static_cast<size_t>(slot)].name));
    s.treeShown = window.treeShown;
    // With no library shown the filter list stays empty and activeFilter stays -1.
    if (const Library* library = client.shownLibrary()) {
        for (size_t i = 0; i < library->filterCount(); ++i) {
            const SongFilter* filter = library->filterAt(i);
            s.filters.emplace_back(filter->name, filter->showOnMixMenu);
            // The active filter is found by address. Since no filter is skipped, i is at once its
            // position in the library and in s.filters.
            if (filter == library->activeFilter())
                s.activeFilter = static_cast<int>(i);
        }
    }
    for (const MusicSource& source : client.settings.library.musicSources.all())
        s.cratefulSources.emplace_back(source.id, source.name);
    return s;
}

std::array<bool, kMainButtonCount> mainButtonStates(const MusicClient& client)
{
    // The array starts without values; this is sound only because the loop below writes every
    // index from 0 to kMainButtonCount - 1.
    std::array<bool, kMainButtonCount> enabled;
    for (int i = 0; i < kMainButtonCount; ++i) {
        const auto button = static_cast<MainButton>(i);
        // The controller is asked only about the tool buttons, Back and Forward. Any other button
        // comes out true through the short circuit below, without a call.
        const bool followsController =
            isToolButton(button) || button == MainButton::Back || button == MainButton::Forward;
        enabled[static_cast<size_t>(i)] =
            !followsController || client.buttons().isCommandEnabled(button);
    }
    return enabled;
}

// Numbering starts after the present count: with two filters "Filter 3" is tried first, then
// "Filter 4" if that name is taken. The loop has no upper limit, so nameFree must accept some
// number, and the localised format must really contain the number.
std::u16string newFilterName(int filterCount,
                             const std::function<bool(std::u16string_view)>& nameFree)
{
    // Every filter and playlist holds one name, so fewer than that many more numbers are taken.
    for (int number = std::max(filterCount, 0) + 1;; ++number) {
        std::u16string name = formatText(filterNameFormat.text(), number);
        if (nameFree(name))
            return name;
    }
}

// The whole tree is searched, so a playlist or a library node blocks a name as much as a filter
// does. The comparison is exact: "filter 3" leaves "Filter 3" free.
bool isPlaylistNameFree(const MusicClient& client, std::u16string_view name)
{
    for (const auto& node : client.sourceTree().sourceNodes()) {
        if (node->name(client) == name)
            return false;
    }
    return true;
}

TreeMenuState treeMenuState(const MusicClient& client, const SourceNode* node)
{
    using Node = TreeMenuState::Node;
    TreeMenuState s;
    // A click on empty space has no node to ask, so the device of the shown library decides about
    // new playlists; for a node below, its own device does.
    if (!node) {
        const DeviceThunk* shown = deviceOfLibrary(client, client.shownLibrary());
        s.offersNewPlaylist = !shown || shown->supportsPlaylists();
        return s;
    }
    const DeviceThunk* device = node->device();
    if (node->isLibraryNode()) {
        // A library node with a filter is that filter's entry; without one it is the root of the
        // library or of a device.
        s.node = node->filter() ? Node::Filter : Node::Root;
        s.device = node->isDeviceRoot();
        s.offersNewPlaylist = !device || device->supportsPlaylists();
        return s;
    }
    const UserPlaylist* playlist = node->playlist();
    s.node = Node::Playlist;
    s.openLocation = !device || deviceTypeId(device) == 1;
    s.watchList = node->isWatchList(client);
    s.scanOrPending =
        client.watching().folderScanRunning() || client.watching().hasPendingChanges();
    // The null test covers a node that is neither a library node nor a playlist: its playlist
    // switches stay false.
    if (playlist) {
        s.modified = playlist->modified;
        s.iTunes = client.playing().automation().available() && client.options().iTunesAutomation &&
                   !playlist->entries().empty();
        s.relativePaths = playlist->relativePaths;
        s.extended = playlist->extended;
        s.shortNames = playlist->shortNames;
    }
    return s;
}

// True only while a genre filter is set and it hides at least one of the artist's songs, that is,
// when going to all genres would show more of the artist.
bool offersAllGenres(const MusicClient& client, const Artist& artist)
{
    const GenreSetFilter* filter = client.panes().selectedGenreFilter();
    return filter && artist.anySongRejected(*filter);
}

// The order of the candidates decides the order of the menu and which role wins. With view -1 and
// one name as both artist and composer, only the artist entry remains; with view 14 the artist
// candidate is dropped first, so the composer entry remains.
std::vector<SongMenuPerson> offeredPersons(const std::vector<PersonCandidate>& candidates,
                                           int artistView)
{
    std::vector<SongMenuPerson> persons;
    for (const PersonCandidate& candidate : candidates) {
        if (candidate.name.empty() || (artistView != -1 && artistView != candidate.view))
            continue;
        // A person who holds two roles of the song is offered once, under the first.
        const bool seen = std::any_of(persons.begin(), persons.end(), [&](const SongMenuPerson& p) {
            return p.name == candidate.name;
        });
        if (!seen)
            persons.push_back({candidate.command, candidate.name, candidate.selected});
    }
    return persons;
}

SongMenuState songMenuState(const MusicClient& client, const std::vector<Song*>& songs,
                            bool albumListShown, bool genreListShown, std::vector<Genre*>& genres)
{
    SongMenuState s;
    // The caller's vector may still hold the genres of an earlier menu; they would otherwise be
    // counted again.
    genres.clear();
    const ListSource* source = client.songList().listSource();
    const MixListSource* mix = shownMix(client);
    s.duplicatesList = source && source->kind() == ListSource::kSongList &&
                       static_cast<const SongListSource*>(source)->duplicatesFlag;
    s.mix = mix != nullptr;
    s.embed = client.options().embed;
    for (const Song* song : songs) {
        SongMenuSong entry;
        entry.recommended = isRecommended(*song);
        entry.seed = mix && mix->isSeedSong(song);
        entry.included = mix && mix->isIncludedSong(song);
        entry.ignoredDuplicate = (song->flags & SongFlag::kIgnoreDuplicate) != 0;
        entry.unanalyzable =
            (song->flags & (SongFlag::kUnanalyzable | SongFlag::kNoResources)) != 0;
        entry.analysed = song->isAnalysed();
        entry.rating = song->attributeNumber(SongAttributeType::kRating);
        entry.artist = song->artist ? song->artist->name : std::u16string();
        entry.hasStoreLink =
            entry.recommended && !storeLinkOf(client.settings.library, *song).empty();
        // Recommended songs add no genre. The others add theirs at first sight: Rock, Jazz, Rock
        // gives Rock and Jazz, a genreCount of 2 and Rock as genreName.
        if (!entry.recommended && song->genre &&
            std::find(genres.begin(), genres.end(), song->genre) == genres.end())
            genres.push_back(song->genre);
        s.songs.push_back(std::move(entry));
    }
    // What follows describes one particular song, so with several songs the persons, the album and
    // the file location keep their empty defaults.
    if (songs.size() == 1) {
        const Song& song = *songs.front();
        s.openLocation = filesShownHere(client, client.shownLibrary());
        // A role that the song lacks becomes an empty name, which offeredPersons drops, so the
        // callers below need no null tests.
        auto candidate = [&client](Command command, int view, const Artist* artist) {
            return PersonCandidate{command, view, artist ? artist->name : std::u16string(),
                                   artist && !client.panes().isArtistUnselected(artist)};
        };
        // The lyricist (17) stands before the orchestra (16) on purpose of the menu: the list
        // order counts, not the view number.
        s.persons = offeredPersons(
            {candidate(Command::SelectArtist, 1, song.artist),
             candidate(Command::SelectComposer, 14, song.roleArtist(SongAttributeType::kComposer)),
             candidate(Command::SelectConductor, 15,
                       song.roleArtist(SongAttributeType::kConductor)),
             candidate(Command::SelectLyricist, 17, song.roleArtist(SongAttributeType::kLyricist)),
             candidate(Command::SelectOrchestra, 16,
                       song.roleArtist(SongAttributeType::kOrchestra))},
            static_cast<int>(client.settings.library.artistViewMode.load()));
        if (albumListShown && song.album()) {
            s.albumList = true;
            s.albumName = song.album()->name;
            const auto& selected = client.panes().selectedAlbums();
            s.albumSelected =
                std::find(selected.begin(), selected.end(), song.album()) != selected.end();
        }
    }
    s.genreCount = static_cast<int>(genres.size());
    if (!genres.empty())
        s.genreName = genres.front()->name;
    s.hideGenres = genreListShown && client.panes().offersSelectionEntry(genres);
    return s;
}

} // namespace sonavix
