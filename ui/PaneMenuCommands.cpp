// The panes' popup menus over the controller: their states gathered from it, and what their
// commands do.
#include "ui/PaneMenuCommands.h"

#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/SourceTree.h"
#include "jobs/JobQueue.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "players/PlayerAutomation.h"
#include "tags/SongPictures.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <sys/stat.h>

namespace sonavix {

namespace {

namespace c = paneCommand;

const LocalizedText closeDeviceQuestion(46451);
const LocalizedText browserError(46281);

// Turns a borrowed device pointer into a shared one by finding the same address in the device
// list. A null pointer or a device no longer listed gives null. The given pointer is compared but
// not dereferenced.
std::shared_ptr<DeviceThunk> sharedDevice(const DeviceThunk* device)
{
    if (!device)
        return nullptr;
    for (auto& listed : DeviceThunk::devices()) {
        if (listed.get() == device)
            return listed;
    }
    return nullptr;
}

// The device whose library is the given one; none for the main library.
DeviceThunk* deviceOfLibrary(const Library* library)
{
    for (auto& listed : DeviceThunk::devices()) {
        // The test for null keeps a missing library from matching a device whose engine() is null
        // too.
        if (library && listed->engine() == library)
            return listed.get();
    }
    return nullptr;
}

// Gives 0 for no device and for a device without a factory, so callers can compare the type
// without checking for null first.
int deviceTypeId(const DeviceThunk* device)
{
    return device && device->factory ? device->factory->typeId() : 0;
}

// Whether songs of the library lie in files here that a file manager can show.
bool filesShownHere(const MusicClient& client, const Library* library)
{
    // A library that is neither the main one nor a device's ends as type 0 here and gives false.
    return library == client.mainLibrary() || deviceTypeId(deviceOfLibrary(library)) == 1;
}

bool isRecommended(const Song& song)
{
    return (song.flags & SongFlag::kRecommended) != 0;
}

// Goes by the song's real class, not by the kRecommended flag; a song of another class has an
// empty link.
std::u16string storeLinkOf(const Song& song)
{
    if (const auto* recommended = dynamic_cast<const CratefulSong*>(&song))
        return recommended->storeLink();
    return {};
}

// The kind is checked before the static_cast, so null covers both no list at all and a list of
// another kind. The result is borrowed from the client.
MixListSource* shownMix(const MusicClient& client)
{
    ListSource* source = client.listSource();
    return source && source->kind() == ListSource::kMix ? static_cast<MixListSource*>(source)
                                                        : nullptr;
}

// A mix command works on a copy of the shown mix and ends by mixing it again.
template <typename Change> void changeMix(MusicClient& client, Change change)
{
    MixListSource* mix = shownMix(client);
    if (!mix)
        return;
    // The copy is owned here and destroyed when this function returns. The cast below relies on
    // clone() giving an object of the same class as the mix.
    std::unique_ptr<ListSource> copy = mix->clone();
    auto& copied = static_cast<MixListSource&>(*copy);
    change(copied);
    client.remix(copied);
}

void touchLibraryOf(MusicClient& client)
{
    if (Library* library = client.shownLibrary())
        library->touch(true);
}

void showInFolder(const std::u16string& path)
{
    // An unset std::function would throw when called, so the hook is tested first; an empty path
    // is dropped as well.
    if (paneMenuHooks().showInFolder && !path.empty())
        paneMenuHooks().showInFolder(path);
}

void repaintNode(MusicClient& client, const UserPlaylist* playlist)
{
    if (client.findPlaylistNode(playlist))
        client.redrawWatchListNode();
}

} // namespace

PaneMenuHooks& paneMenuHooks()
{
    // Built on the first call and shared by all callers afterwards. As the reference is to the one
    // object, a hook filled late is seen by the next command that looks.
    static PaneMenuHooks hooks;
    return hooks;
}

bool isPlaylistNameFree(const MusicClient& client, std::u16string_view name)
{
    // Nodes of each kind are compared, filters and libraries as well as playlists. The comparison
    // is by character, so "Jazz" leaves "jazz" free.
    for (const auto& node : client.sourceNodes()) {
        if (node->name(client) == name)
            return false;
    }
    return true;
}

// ---- states ----

TreeMenuState treeMenuState(const MusicClient& client, const SourceNode* node)
{
    using Node = TreeMenuState::Node;
    TreeMenuState s;
    if (!node) {
        // Without a node the shown library decides. The main library belongs to no device, so it
        // offers a new playlist.
        const DeviceThunk* shown = deviceOfLibrary(client.shownLibrary());
        s.offersNewPlaylist = !shown || shown->supportsPlaylists();
        return s;
    }
    const DeviceThunk* device = node->device();
    // Library nodes return early, leaving the playlist fields below at their defaults. A node with
    // a filter counts as Filter, any other library node as Root.
    if (node->isLibraryNode()) {
        s.node = node->filter() ? Node::Filter : Node::Root;
        s.device = node->isDeviceRoot();
        s.offersNewPlaylist = !device || device->supportsPlaylists();
        return s;
    }
    // Each node that is not a library node is treated as a playlist, even when playlist() is null;
    // then just the fields that need the playlist itself keep their defaults.
    const UserPlaylist* playlist = node->playlist();
    s.node = Node::Playlist;
    s.openLocation = !device || deviceTypeId(device) == 1;
    s.watchList = node->isWatchList(client);
    s.scanOrPending = client.folderScanRunning() || client.hasPendingChanges();
    if (playlist) {
        s.modified = playlist->modified;
        s.iTunes = hasPlayerAutomation() && programOptions().iTunesAutomation &&
                   !playlist->entries().empty();
        s.relativePaths = playlist->relativePaths;
        s.extended = playlist->extended;
        s.shortNames = playlist->shortNames;
    }
    return s;
}

bool offersAllGenres(const MusicClient& client, const Artist& artist)
{
    // Without a selected genre filter nothing can be rejected, and the result is false.
    const GenreSetFilter* filter = client.selectedGenreFilter();
    return filter && artist.anySongRejected(*filter);
}

SongMenuState songMenuState(const MusicClient& client, const std::vector<Song*>& songs,
                            bool albumListShown, bool genreListShown, std::vector<Genre*>& genres)
{
    SongMenuState s;
    // The list is an output: old contents go first, then each genre is added once in the order of
    // the songs. Songs with Rock, Jazz, Rock give Rock, Jazz, so genreCount is 2 and genreName is
    // "Rock". The pointers are borrowed from the songs.
    genres.clear();
    const ListSource* source = client.listSource();
    const MixListSource* mix = shownMix(client);
    // The kind is tested before the cast; duplicatesFlag exists just on SongListSource.
    s.duplicatesList = source && source->kind() == ListSource::kSongList &&
                       static_cast<const SongListSource*>(source)->duplicatesFlag;
    s.mix = mix != nullptr;
    s.embed = programOptions().embed;
    for (const Song* song : songs) {
        SongMenuSong entry;
        entry.recommended = isRecommended(*song);
        // Outside a mix both flags stay false, because the null mix ends each test early.
        entry.seed = mix && mix->isSeedSong(song);
        entry.included = mix && mix->isIncludedSong(song);
        entry.ignoredDuplicate = (song->flags & SongFlag::kIgnoreDuplicate) != 0;
        // Either flag marks the song here, and kResetStatus in runSongCommand clears both, so the
        // two places must agree on the set of flags.
        entry.unanalyzable =
            (song->flags & (SongFlag::kUnanalyzable | SongFlag::kNoResources)) != 0;
        entry.analysed = song->isAnalysed();
        entry.rating = song->attributeNumber(SongAttributeType::kRating);
        entry.artist = song->artist ? song->artist->name : std::u16string();
        entry.hasStoreLink = entry.recommended && !storeLinkOf(*song).empty();
        // Genres of recommended songs are left out, so hiding genres does not act on them.
        if (!entry.recommended && song->genre &&
            std::find(genres.begin(), genres.end(), song->genre) == genres.end())
            genres.push_back(song->genre);
        s.songs.push_back(std::move(entry));
    }
    // The file location, the persons and the album are filled for exactly one selected song; for
    // several they keep their defaults.
    if (songs.size() == 1) {
        const Song& song = *songs.front();
        s.openLocation = filesShownHere(client, client.shownLibrary());
        // A role without an artist becomes an empty name with a false last field, and
        // isArtistUnselected is not asked about a null artist.
        auto candidate = [&client](int id, int view, const Artist* artist) {
            return PersonCandidate{id, view, artist ? artist->name : std::u16string(),
                                   artist && !client.isArtistUnselected(artist)};
        };
        // Each id is paired with the role that runSongCommand looks up again for the same id, such
        // as kSelectComposer with kComposer. A change to one list needs the same change in the
        // other.
        s.persons = offeredPersons(
            {candidate(c::kSelectArtist, 1, song.artist),
             candidate(c::kSelectComposer, 14, song.roleArtist(SongAttributeType::kComposer)),
             candidate(c::kSelectConductor, 15, song.roleArtist(SongAttributeType::kConductor)),
             candidate(c::kSelectLyricist, 17, song.roleArtist(SongAttributeType::kLyricist)),
             candidate(c::kSelectOrchestra, 16, song.roleArtist(SongAttributeType::kOrchestra))},
            static_cast<int>(client.settings.library.artistViewMode.load()));
        if (albumListShown && song.album()) {
            s.albumList = true;
            s.albumName = song.album()->name;
            const auto& selected = client.selectedAlbums();
            s.albumSelected =
                std::find(selected.begin(), selected.end(), song.album()) != selected.end();
        }
    }
    s.genreCount = static_cast<int>(genres.size());
    if (!genres.empty())
        s.genreName = genres.front()->name;
    // Must come after the loop, since the answer depends on the complete genre list.
    s.hideGenres = genreListShown && client.offersSelectionEntry(genres);
    return s;
}

// ---- commands ----

void runTreeCommand(MusicClient& client, QWidget* owner, int nodeIndex, int id)
{
    PaneMenuHooks& hooks = paneMenuHooks();
    const auto& nodes = client.sourceNodes();
    // An index of -1 or one past the end gives a null node. The sign is tested before the cast to
    // size_t, which would turn -1 into a huge number.
    const SourceNode* node = nodeIndex >= 0 && static_cast<size_t>(nodeIndex) < nodes.size()
                                 ? nodes[static_cast<size_t>(nodeIndex)].get()
                                 : nullptr;
    // What the node stands for is taken now: a command may rebuild the tree.
    SongFilter* filter = node ? node->filter() : nullptr;
    UserPlaylist* playlist = node ? node->playlist() : nullptr;
    // The shared pointer keeps the device alive until the command ends, even if closing it takes
    // it out of the device list.
    const std::shared_ptr<DeviceThunk> device = sharedDevice(node ? node->device() : nullptr);
    switch (id) {
    case c::kRefreshSongs:
        client.refreshShownSource(false);
        break;
    case c::kOpenFileLocation:
        if (playlist)
            showInFolder(playlist->path);
        break;
    case c::kNewFilter: {
        Library* library = client.shownLibrary();
        // Without a shown library the command ends before any dialog, and the tree is not rebuilt.
        if (!library)
            break;
        // The filter is owned here while the editor changes it. On cancel it is destroyed at the
        // end of the case; after OK its ownership moves to the library.
        auto created = std::make_unique<SongFilter>();
        created->name = newFilterName(
            static_cast<int>(library->filterCount()),
            [&client](std::u16string_view name) { return isPlaylistNameFree(client, name); });
        // The editor works on the filter; a filter confirmed with OK joins the library here.
        if (hooks.editFilter && hooks.editFilter(owner, *created, 0, true) == 1) {
            // The lock is taken after the editor has returned, so it is not held while the user
            // types. It is released at the end of this block, before the tree is rebuilt.
            AnalysisLockGuard lock;
            library->touch(false);
            library->addFilter(std::move(created));
        }
        // Runs after a cancel too. Node pointers taken before this call must not be used after it.
        client.buildSourceTree();
        break;
    }
    case c::kEditFilter:
        // The editor gets the library's own filter, not a copy, and its result is not looked at:
        // the tree is rebuilt either way.
        if (filter && hooks.editFilter)
            hooks.editFilter(owner, *filter, 1, true);
        client.buildSourceTree();
        break;
    case c::kDeleteFilter:
        if (filter)
            client.deleteFilter(filter);
        break;
    case c::kDeletePlaylist:
        if (playlist)
            client.deletePlaylist(playlist, device);
        break;
    case c::kNewPlaylist:
        client.newPlaylist();
        break;
    case c::kSavePlaylist:
        if (playlist)
            client.savePlaylistFile(playlist, device);
        break;
    case c::kRevertPlaylist:
        if (playlist)
            client.showPlaylist(playlist, device);
        break;
    case c::kCopyToITunes:
        if (playlist)
            sendSongsToITunes(*playlist, client.shownLibrary(), client);
        break;
    case c::kCloseDevice:
        // The question is asked just when the device is still listed; a null device ends the test
        // first.
        if (device &&
            client.askYesNo(formatLocalized(closeDeviceQuestion, device->displayName()))) {
            device->remove(true);
            // The tree is rebuilt before the listener is called, so that index 0 means the first
            // node of the new tree and not of the one with the closed device.
            client.buildSourceTree();
            if (hooks.libraryListener)
                hooks.libraryListener(0);
        }
        break;
    case c::kRelativePaths:
    case c::kExtendedM3u:
    case c::kShortNames:
        if (!playlist)
            break;
        // Each option is flipped from its current value, and all three share the steps below that
        // mark the playlist and redraw its node.
        if (id == c::kRelativePaths)
            playlist->setRelativePaths(!playlist->relativePaths, true);
        else if (id == c::kExtendedM3u)
            playlist->setExtended(!playlist->extended, true);
        else
            playlist->shortNames = !playlist->shortNames;
        // The file differs from what is written now.
        playlist->modified = true;
        repaintNode(client, playlist);
        break;
    case c::kDeviceProperties:
        // Works on the shown library, whichever node the menu was opened for.
        if (Library* library = client.shownLibrary(); library && hooks.deviceProperties)
            hooks.deviceProperties(owner, *library);
        break;
    default:
        break;
    }
}

// An id that is not listed does nothing. kViewSelectedArtists goes by the client's selection and
// ignores the given artist.
void runArtistCommand(MusicClient& client, Artist& artist, int id)
{
    switch (id) {
    case c::kSimilarArtists:
        client.showSimilarArtists(&artist);
        break;
    case c::kSelectAll:
        client.showArtistGenres(&artist);
        break;
    case c::kViewSelectedArtists:
        client.searchSelectedArtists();
        break;
    default:
        break;
    }
}

void runAlbumCommand(MusicClient& client, Album& album, int id)
{
    switch (id) {
    case c::kSimilarAlbums:
        client.showSimilarAlbums(&album);
        break;
    // The same id means something else in the artist menu, where it calls showArtistGenres; so the
    // two menus need separate functions.
    case c::kSelectAll:
        client.showAlbum(&album);
        break;
    case c::kViewSelectedAlbums:
        client.searchSelectedAlbums();
        break;
    default:
        break;
    }
}

// Commands that concern one song use the first of the list; the others go through all songs. The
// genres are used by kHideGenre alone and are expected as songMenuState gathered them.
void runSongCommand(MusicClient& client, QWidget* owner, const std::vector<Song*>& songs,
                    const std::vector<Genre*>& genres, int id)
{
    // front() on an empty vector is undefined, so this must stay before the line that takes the
    // first song.
    if (songs.empty())
        return;
    PaneMenuHooks& hooks = paneMenuHooks();
    Song& first = *songs.front();
    const MixListSource* mix = shownMix(client);
    // Tells which songs a mix command may add or exclude: recommended songs and seeds of the shown
    // mix are skipped. It asks the shown mix, not the copy being changed, so the answer does not
    // shift while the copy is edited.
    auto mixSong = [mix](const Song* song) {
        return !isRecommended(*song) && !(mix && mix->isSeedSong(song));
    };
    // Rating ids are handled before the switch and return from here, so they need no cases below.
    if (const std::optional<int> rating = ratingOfCommand(id)) {
        bool changed = false;
        for (Song* song : songs) {
            // Songs that already have the rating are not written. For a rating of 4 and songs at
            // 4, 2, 4 just the second is set, and if none differs the library is not touched.
            if (song->attributeNumber(SongAttributeType::kRating) != *rating) {
                song->setAttributeNumber(SongAttributeType::kRating, *rating);
                changed = true;
            }
        }
        if (changed)
            touchLibraryOf(client);
        client.redrawSongList();
        return;
    }
    switch (id) {
    case c::kOpenFileLocation:
        showInFolder(first.fullPath());
        break;
    case c::kSongInformation:
        client.showSongProperties(first);
        break;
    case c::kSelectArtist:
        client.showArtist(first.artist);
        break;
    case c::kSelectComposer:
        client.showArtist(first.roleArtist(SongAttributeType::kComposer));
        break;
    case c::kSelectConductor:
        client.showArtist(first.roleArtist(SongAttributeType::kConductor));
        break;
    case c::kSelectLyricist:
        client.showArtist(first.roleArtist(SongAttributeType::kLyricist));
        break;
    case c::kSelectOrchestra:
        client.showArtist(first.roleArtist(SongAttributeType::kOrchestra));
        break;
    case c::kSelectAlbum:
        client.showAlbum(first.album());
        break;
    case c::kResetStatus: {
        bool requeued = false;
        Library* library = client.shownLibrary();
        for (Song* song : songs) {
            // Clearing kNoResources alone does not queue the song again; that takes kUnanalyzable.
            // A song with both flags loses both and is queued at most once.
            if (song->flags & SongFlag::kNoResources) {
                song->flags &= ~SongFlag::kNoResources;
                touchLibraryOf(client);
            }
            if (song->flags & SongFlag::kUnanalyzable) {
                song->flags &= ~SongFlag::kUnanalyzable;
                touchLibraryOf(client);
                requeued = true;
                // While processing runs, each song joins the queue at once. Otherwise the prompt
                // after the loop covers them all: two reset songs mean two jobs in the first case
                // and one prompt in the second.
                if (library && isProcessing())
                    putJob(*library, song);
            }
        }
        client.updateListStatus();
        client.redrawSongList();
        // Asked once after the loop, when all flags are cleared, and skipped when the noAuto
        // option is set.
        if (requeued && !isProcessing() && !programOptions().noAuto)
            client.startAnalysisPrompt(false, true, false);
        break;
    }
    case c::kHideGenre:
        // With a mix shown, the selection is changed inside changeMix so that the mix is made
        // again afterwards under the new genres. The copy itself is left as it was.
        if (shownMix(client))
            changeMix(client, [&](MixListSource&) { client.selectGenresOfList(genres); });
        else
            client.selectGenresOfList(genres);
        break;
    case c::kViewWebPage: {
        const std::u16string link = storeLinkOf(first);
        // An empty link is not handed to openPage, but ends in the same message as a page that
        // could not be opened.
        if (link.empty() || !openPage(link))
            client.showMessage(browserError.text());
        break;
    }
    case c::kMoreLikeThis:
        changeMix(client, [&](MixListSource& copy) {
            // Decided once before the loop, because adding seeds could change the count. A mix
            // with one seed takes the songs as included ones; a mix with three takes them as
            // further seeds.
            const bool asSeeds = copy.seeds.size() > 1;
            for (Song* song : songs) {
                // Songs already included are passed over, but the mix is made again even if each
                // song was.
                if (!mixSong(song) || copy.isIncludedSong(song))
                    continue;
                if (asSeeds)
                    copy.addSeedSong(song);
                else
                    copy.addIncludedSong(song);
            }
        });
        break;
    case c::kLessLikeThis:
        changeMix(client, [&](MixListSource& copy) {
            for (Song* song : songs) {
                if (mixSong(song))
                    copy.excludeSong(song);
            }
        });
        break;
    case c::kReplaceSongs:
        changeMix(client, [&](MixListSource& copy) {
            for (Song* song : songs) {
                if (mixSong(song))
                    copy.excludeAlbumSong(song);
            }
        });
        break;
    case c::kReplaceArtists:
        changeMix(client, [&](MixListSource& copy) {
            for (Song* song : songs) {
                // Works from the artist, so mixSong is not asked: a selected seed also brings in
                // its artist, and the songs collected need not be in the shown mix. Songs without
                // an artist are skipped.
                if (!song->artist)
                    continue;
                std::vector<Song*> ofArtist;
                song->artist->songs(ofArtist);
                for (Song* other : ofArtist)
                    copy.excludeAlbumSong(other);
            }
        });
        break;
    case c::kIgnoreDuplicates: {
        bool changed = false;
        for (Song* song : songs) {
            if (!(song->flags & SongFlag::kIgnoreDuplicate)) {
                song->flags |= SongFlag::kIgnoreDuplicate;
                changed = true;
            }
        }
        // The flags are set before the hook takes the songs out of the list. If each song was
        // already marked, neither the library nor the list changes.
        if (changed) {
            touchLibraryOf(client);
            if (hooks.removeSelectedFromList)
                hooks.removeSelectedFromList();
        }
        break;
    }
    case c::kEditTags:
        if (hooks.editTags)
            hooks.editTags(owner, songs, false);
        break;
    case c::kOrganiseFiles:
        if (hooks.organiseFiles)
            hooks.organiseFiles(owner, songs);
        break;
    case c::kArchiveAnalysis:
        client.startStoreData(songs);
        break;
    default:
        break;
    }
}

std::u16string pictureExtension(const SongPicture& picture)
{
    // A file path settles the matter: if it has no extension the result is empty, and the MIME
    // type is not tried. A tag picture of type "image/png" gives "png".
    if (!picture.filePath.empty())
        return fileNameExtension(picture.filePath).value_or(std::u16string());
    static const std::pair<std::string_view, std::u16string_view> kTypes[] = {
        {"image/jpeg", u"jpg"},
        {"image/jpg", u"jpg"},
        {"image/png", u"png"},
        {"image/gif", u"gif"},
        {"image/bmp", u"bmp"}};
    for (const auto& [type, ext] : kTypes) {
        // The match is exact, including case; an unlisted type falls through to the empty result.
        if (picture.mimeType == type)
            return std::u16string(ext);
    }
    return {};
}

void saveImageAs(MusicClient& client, const SongPicture& picture)
{
    const std::u16string ext = pictureExtension(picture);
    // Without bytes or a known extension nothing is asked and nothing is saved.
    if (picture.empty() || ext.empty())
        return;
    // A picture from tags has no file: its bytes are written instead of copied.
    const std::u16string source = picture.fromFile ? picture.filePath : u"picture." + ext;
    // The functions below hold references to the client and the picture, so the ops must not
    // outlive this call.
    SaveImageOps ops;
    ops.chooseFile = [&client](std::u16string_view title, std::u16string_view,
                               std::u16string_view filter) {
        ClientDialogs* dialogs = client.dialogs();
        // Without dialogs the answer is nullopt, the same as having no chosen file.
        return dialogs ? dialogs->chooseFile(title, filter, true) : std::nullopt;
    };
    ops.exists = [](const std::u16string& path) {
        struct stat info;
        // Whatever stat can reach counts as existing, a folder too; any failure of stat counts as
        // not existing.
        return ::stat(wideToUtf8(path).c_str(), &info) == 0;
    };
    ops.askOverwrite = [&client](const std::u16string&) {
        return client.askYesNo(texts::fileExists.text());
    };
    // The bytes shown are the picture file's (or the tag's): they are written whole or not at
    // all.
    ops.copy = [&picture](const std::u16string&, const std::u16string& to) {
        SavingFile file;
        if (!file.open(wideToUtf8(to)))
            return false;
        file.write(std::string_view(reinterpret_cast<const char*>(picture.bytes.data()),
                                    picture.bytes.size()));
        // The result comes from commit(), which is reached after all bytes were handed over.
        return file.commit();
    };
    // Calls the overload that takes a path and the operations, not this function again.
    saveImageAs(source, ops);
}

void runPictureCommand(MusicClient& client, QWidget*, const SongPicture& picture, int id)
{
    // For a picture from tags there is no file to show, so the location command does nothing.
    if (id == c::kOpenFileLocation && picture.fromFile)
        showInFolder(picture.filePath);
    else if (id == c::kSaveImageAs)
        saveImageAs(client, picture);
}

void createToolTip(QWidget* window, std::function<std::u16string()> text)
{
    if (!window)
        return;
    // The text is asked for each time the tip opens, as it may have changed (a new language,
    // a new state of the button).
    class TipFilter : public QObject {
    public:
        TipFilter(QObject* parent, std::function<std::u16string()> tip)
            : QObject(parent), tip_(std::move(tip))
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Other events return false and go on to the widget as usual.
            if (event->type() != QEvent::ToolTip)
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            const auto* help = static_cast<QHelpEvent*>(event);
            const std::u16string text = tip_();
            // An empty text also closes a tip still open from before. Otherwise the widget's
            // rectangle is passed, so the tip stays while the mouse moves within the widget.
            if (text.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), QString::fromStdU16String(text), widget,
                                   widget->rect());
            // Stops the event here, so the widget's own tooltip handling does not run as well.
            return true;
        }

    private:
        std::function<std::u16string()> tip_;
    };
    // The window is the filter's parent and deletes it, so what the text function captures must
    // live as long as the window. After a second call for one window the newer filter answers,
    // since Qt asks the last installed first.
    window->installEventFilter(new TipFilter(window, std::move(text)));
}

} // namespace sonavix
