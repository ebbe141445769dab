// Recommendations of music to buy that resembles the selection: seeds from the selected songs,
// albums or artists, requests to the recommendation server on a worker behind the progress
// dialog, answers filtered against the user's own albums and shown as a page in the browser.
#include "controller/Recommendations.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/StoreSources.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/records/MusicSource.h"
#include "library/text/LocalizedText.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "players/OtherPrograms.h"
#include "server/CratefulPages.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"

#include <chrono>
#include <deque>
#include <thread>

namespace sonavix {

namespace {

const LocalizedText kServerNotAvailable(40194);
const LocalizedText kAccessingServer(46278);
const LocalizedText kUnableToCreate(46279);
const LocalizedText kUnableToGet(46280);
const LocalizedText kErrorLaunchingBrowser(46281);

// Groups smaller than this give no profile.
constexpr size_t kProfileMinimum = 6;
// An album the user holds with this many songs is not recommended back.
constexpr size_t kOwnedAlbumSongs = 3;
// Album pages are asked for until this many entries are kept.
constexpr size_t kEnoughAlbums = 20;
constexpr int32_t kLastAlbumPage = 3;
constexpr int kAlbumSeed = 4;
constexpr int kArtistSeed = 2;

std::u16string quoted(std::u16string_view text)
{
    return u"\"" + std::u16string(text) + u"\"";
}

// "the KIND "NAME"" and " by "ARTIST"" when there is an artist.
std::u16string describe(std::u16string_view kind, std::u16string_view name,
                        std::u16string_view artist)
{
    std::u16string text = u"the " + std::u16string(kind) + u" " + quoted(name);
    if (!artist.empty())
        text += u" by " + quoted(artist);
    return text;
}

} // namespace

// One recommendation request. Stop marks it abandoned under its lock, so that its worker
// neither closes a later run of the progress dialog nor shows anything once the user left.
// The seeds point into the values and profiles kept here, copied under the analysis lock, so
// that nothing the library may free is read while the request runs.
struct Recommendations::RecommendRun {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    bool abandoned = false;
    // Set by the worker once everything it shows is posted.
    std::atomic<bool> finished{false};

    std::vector<std::unique_ptr<Profile>> profiles;
    std::deque<std::array<int16_t, kAnalysisValueCount>> values;
    std::vector<std::unique_ptr<CratefulSeed>> seeds;
    std::vector<const CratefulSeed*> seedList() const
    {
        std::vector<const CratefulSeed*> list;
        for (const auto& seed : seeds)
            list.push_back(seed.get());
        return list;
    }
    bool stopped() const { return cancel.load(); }
    // Shows the text unless the user stopped the request.
    void say(MusicClient& client, std::u16string_view text)
    {
        std::lock_guard lock(mutex);
        if (!abandoned)
            client.showMessage(text);
    }
};

void Recommendations::startRecommend(int32_t sourceId)
{
    if (!client_.options().serverRecommendations || recommendRunning_.load())
        return;
    const std::optional<FoundMusicSource> found =
        client_.settings.library.musicSources.find(sourceId);
    if (!found) {
        client_.showMessage(kServerNotAvailable.text());
        return;
    }
    if (!client_.progressDialog() ||
        !client_.progressDialog()->begin({formatText(kAccessingServer.text(), found->source.name)},
                                         ProgressKind::Message, 0))
        return;
    recommendRunning_.store(true);
    auto run = std::make_shared<RecommendRun>();
    // Stop closes the dialog at once; the cancel flag ends the worker's exchange, which closes
    // the connection and frees the endpoint for the next request.
    ProgressDialog* progress = client_.progressDialog();
    client_.progressDialog()->setStopHook([this, run, progress] {
        std::lock_guard lock(run->mutex);
        run->cancel.store(true);
        run->abandoned = true;
        recommendRunning_.store(false);
        progress->close(0);
    });
    client_.startThread([this, source = found->source, run] { recommend(source, run); });
    client_.progressDialog()->runModal();
    client_.progressDialog()->setStopHook({});
    // A message closes the dialog before it is posted: the worker, which waits for nothing,
    // has posted all once it finished.
    bool abandoned = false;
    {
        std::lock_guard lock(run->mutex);
        abandoned = run->abandoned;
    }
    for (int wait = 0; !abandoned && wait < 5000 && !run->finished.load(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client_.queue().drain();
}

void Recommendations::recommend(const MusicSource& source, const std::shared_ptr<RecommendRun>& run)
{
    bool answered = false;
    bool made = false;
    try {
        reseedRandomWithTime();
        client_.storeSources().startStoreInit(true);
        // The sources were prepared earlier but never arrived (the server was away then):
        // asking again tells whether it is back, rather than refusing for the whole run.
        ServerClient& server = client_.serverClient();
        if (!server.recommendationServerAnswered.load() &&
            !server.musicSources.musicSourcesLoaded()) {
            getCratefulSources(server, &run->cancel);
            server.close(Endpoint::RecommendationServer);
        }
        answered = server.recommendationServerAnswered.load();
        if (answered && !run->stopped())
            made = buildRecommendation(source, *run);
    } catch (...) {
        logTrappedException(u"recommend");
    }
    struct Finish {
        RecommendRun& run;
        ~Finish() { run.finished.store(true); }
    } finish{*run};
    std::lock_guard lock(run->mutex);
    if (run->abandoned)
        return;
    recommendRunning_.store(false);
    // Posted before the close, so that the dialog's last drain shows it.
    if (!answered)
        client_.showMessage(kServerNotAvailable.text());
    else if (!made)
        client_.showMessage(kUnableToCreate.text());
    if (client_.progressDialog())
        client_.progressDialog()->close(0);
}

std::unique_ptr<Profile> Recommendations::songContextProfile(const Song& song) const
{
    const Library* library = client_.shownLibrary();
    if (!library)
        return nullptr;
    std::unique_ptr<Profile> profile;
    if (const Album* album = song.album(); album && album->songs().size() >= kProfileMinimum)
        profile = library->profileOf(album->songs(), kProfileMinimum);
    if (!profile && song.artist) {
        std::vector<Song*> songs;
        song.artist->songs(songs);
        if (songs.size() >= kProfileMinimum)
            profile = library->profileOf(songs, kProfileMinimum);
    }
    return profile;
}

bool Recommendations::buildRecommendation(const MusicSource& source, RecommendRun& run)
{
    enum class Kind { None, Songs, Albums } kind = Kind::None;
    std::u16string key;
    std::u16string description;
    {
        // The selection and the library are read under the analysis lock, which is given
        // back before the server is asked.
        AnalysisLockGuard analysis(client_.analysisLock());
        const Library* library = client_.shownLibrary();
        if (!library)
            return false;
        std::vector<Album*> albums;
        std::vector<Artist*> artists;
        {
            std::lock_guard viewLock(client_.viewMutex());
            albums = client_.panes().selectedAlbums();
            artists = client_.panes().selectedArtists();
        }
        std::vector<std::pair<std::u16string, std::u16string>> names; // of each seed
        if (source.flag) {
            for (const Song* song : client_.songList().collectSelectedSongs()) {
                if (!song->isAnalysed())
                    continue;
                std::unique_ptr<Profile> profile = songContextProfile(*song);
                run.values.push_back(song->values);
                run.seeds.push_back(
                    std::make_unique<CratefulAnalysisSeed>(run.values.back(), profile.get()));
                if (profile)
                    run.profiles.push_back(std::move(profile));
                names.emplace_back(song->title, song->artist ? song->artist->name : u"");
            }
            if (!run.seeds.empty()) {
                kind = Kind::Songs;
                key = names.size() == 1 ? u"SONG: " + names[0].first : u"MULTIPLE SONGS";
                description = names.size() == 1 ? describe(u"song", names[0].first, names[0].second)
                                                : u"multiple songs";
            }
        }
        if (kind == Kind::None && !albums.empty()) {
            for (const Album* album : albums) {
                if (album->songs().size() < kProfileMinimum)
                    continue;
                std::unique_ptr<Profile> profile =
                    library->profileOf(album->songs(), kProfileMinimum);
                if (!profile)
                    continue;
                run.seeds.push_back(std::make_unique<CratefulProfileSeed>(kAlbumSeed, *profile));
                run.profiles.push_back(std::move(profile));
                const Artist* artist = album->commonArtist();
                names.emplace_back(album->name, artist ? artist->name : u"");
            }
            if (run.seeds.empty())
                return false;
            kind = Kind::Albums;
            key = names.size() == 1 ? u"ALBUM: " + names[0].first : u"MULTIPLE ALBUMS";
            description = names.size() == 1 ? describe(u"album", names[0].first, names[0].second)
                                            : u"multiple albums";
        } else if (kind == Kind::None && !artists.empty()) {
            for (const Artist* artist : artists) {
                std::vector<Song*> songs;
                artist->songs(songs);
                std::unique_ptr<Profile> profile;
                if (songs.size() >= kProfileMinimum)
                    profile = library->profileOf(songs, kProfileMinimum);
                if (!profile)
                    profile = artist->serverProfile(library->statistics());
                if (!profile)
                    continue;
                run.seeds.push_back(std::make_unique<CratefulProfileSeed>(kArtistSeed, *profile));
                run.profiles.push_back(std::move(profile));
                names.emplace_back(artist->name, u"");
            }
            if (run.seeds.empty())
                return false;
            kind = Kind::Albums;
            key = names.size() == 1 ? u"ARTIST: " + names[0].first : u"MULTIPLE ARTISTS";
            description =
                names.size() == 1 ? describe(u"artist", names[0].first, u"") : u"multiple artists";
        }
    }
    if (kind == Kind::None)
        return false;
    if (kind == Kind::Songs)
        recommendSongs(source, run, key, description);
    else
        recommendAlbums(source, run, key, description);
    return true;
}

namespace {

// Whether the library holds the album with at least kOwnedAlbumSongs songs.
bool ownsAlbum(const Library& library, const CratefulEntry& entry)
{
    if (!entry.artist)
        return false;
    const Artist* artist = library.findArtist(*entry.artist);
    if (!artist)
        return false;
    for (const Album* album : artist->albums()) {
        if (equalsCaseBlind(album->name, entry.title) && album->songs().size() >= kOwnedAlbumSongs)
            return true;
    }
    return false;
}

} // namespace

CratefulAnswer Recommendations::askServer(std::span<const CratefulSeed* const> seeds,
                                          int32_t source, int32_t page, bool wantSongs,
                                          int32_t style, const std::atomic<bool>* cancel) const
{
    if (cratefulRequest_)
        return cratefulRequest_(seeds, source, page, wantSongs, style, cancel);
    return getCrateful(client_.serverClient(), seeds, source, page, wantSongs, style, cancel);
}

void Recommendations::recommendAlbums(const MusicSource& source, RecommendRun& run,
                                      std::u16string_view key, std::u16string_view description)
{
    const std::vector<const CratefulSeed*> seeds = run.seedList();
    std::vector<CratefulEntry> kept;
    for (int32_t page = 1; page <= kLastAlbumPage && !run.stopped(); ++page) {
        CratefulAnswer answer = askServer(seeds, source.id, page, false,
                                          client_.mixes().mix().style.load(), &run.cancel);
        if (answer.albums.empty())
            break;
        {
            AnalysisLockGuard analysis(client_.analysisLock());
            const Library* library = client_.shownLibrary();
            for (CratefulEntry& entry : answer.albums) {
                if (!library || !ownsAlbum(*library, entry))
                    kept.push_back(std::move(entry));
            }
        }
        if (kept.size() >= kEnoughAlbums)
            break;
    }
    client_.serverClient().close(Endpoint::RecommendationServer);
    if (run.stopped())
        return;
    if (kept.empty()) {
        run.say(client_, client_.serverClient().recommendationServerAnswered.load()
                             ? kUnableToGet.text()
                             : kServerNotAvailable.text());
        return;
    }
    std::string path;
    const std::string pageName = client_.storeSources().forwardCratefulPage(key, &source);
    if (!writeCratefulAlbumPage(client_.settings.server, path, pageName, &source, description,
                                kept) ||
        !openWithPlayer(utf8ToWide(path), PlayerChoice{}))
        run.say(client_, kErrorLaunchingBrowser.text());
}

void Recommendations::recommendSongs(const MusicSource& source, RecommendRun& run,
                                     std::u16string_view key, std::u16string_view description)
{
    const std::vector<const CratefulSeed*> seeds = run.seedList();
    const CratefulAnswer answer =
        askServer(seeds, source.id, 1, true, client_.mixes().mix().style.load(), &run.cancel);
    client_.serverClient().close(Endpoint::RecommendationServer);
    if (run.stopped())
        return;
    if (answer.songs.empty()) {
        run.say(client_, kUnableToGet.text());
        return;
    }
    std::string path;
    const std::string pageName = client_.storeSources().forwardCratefulPage(key, &source);
    if (!writeCratefulSongPage(client_.settings.server, path, pageName, &source, description,
                               answer.songs) ||
        !openWithPlayer(utf8ToWide(path), PlayerChoice{}))
        run.say(client_, kErrorLaunchingBrowser.text());
}

bool Recommendations::cratefulOffered() const
{
    return client_.options().serverRecommendations ? recommendSourceId_ != 0
                                                   : !client_.recommendationLibraryPath().empty();
}

} // namespace sonavix
