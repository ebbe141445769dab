// The "/api" commands that answer play lists or a song file.
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/text/Encodings.h"
#include "mix/ApiSongFilter.h"
#include "mix/DuplicateFinder.h"
#include "mix/MixSettings.h"
#include "platform/Text.h"
#include "web/ApiArguments.h"
#include "web/ApiService.h"
#include "web/SongFiles.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace sonavix {

namespace {

// The answer form of the play-list commands.
struct PlaylistForm {
    // Set by duplicates alone; mix and getPlaylist keep the last content word instead and test it
    // with isM3u when they send.
    bool m3u = false;
    // Host text for the links, such as "box:8080"; while it is empty the answer lists plain paths.
    std::string remote;
    bool shortNames = false;
};

bool isM3u(std::string_view content)
{
    return sameWord(content, "m3u");
}

// A "file://" URL names the same song as its path.
std::string_view withoutFileScheme(std::string_view value)
{
    constexpr std::string_view scheme = "file://";
    if (value.substr(0, scheme.size()) == scheme && value.size() > scheme.size() &&
        value[scheme.size()] == '/')
        return value.substr(scheme.size());
    return value;
}

} // namespace

// Writes one line per song in the order given; an empty list gives an empty body with status 200,
// so a caller that wants a failure must test for it first.
void ApiService::sendPlaylist(HttpAnswer& answer, const std::vector<Song*>& songs, bool m3u,
                              std::string_view remote, bool /*shortNames*/)
{
    // Linux has no short aliases of long names: short paths are the paths themselves.
    std::string text;
    for (const Song* song : songs) {
        std::string path = wideToUtf8(song->fullPath());
        if (remote.empty()) {
            text += path;
        } else {
            text += "http://";
            text += remote;
            text += "/api/getAudio/";
            text += encodeUrlPath(path);
        }
        text += '\n';
    }
    if (m3u) {
        answer.setText("audio/playlist", std::move(text));
        // Has to follow setText, which clears the headers.
        answer.addHeader("Content-Disposition", "filename=\"SonavixMixer Playlist.m3u\"");
    } else {
        answer.setText("text/plain", std::move(text));
    }
}

// Gathers the arguments first and mixes once afterwards, so their order matters just for repeated
// names and for the seed kind. False stands for a refused remote, an unknown filter, a mix without
// songs or a stop.
bool ApiService::mix(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                     const ApiContext& context)
{
    // The user's settings are the starting values that size, style, variety and sizetype replace;
    // the cap in mostSongs has no argument and stays.
    MixRequest request = userMixRequest(context.mixSettings);
    request.cancel = context.stop;
    PlaylistForm form;
    std::string content = "text";
    std::string filterName;
    std::vector<std::string> seeds;
    std::optional<SeedKind> kind;
    for (const ApiArgument& argument : arguments) {
        const std::string& name = argument.name;
        const std::string& value = argument.value;
        // Tested ahead of the empty check because this word counts by its presence, with or
        // without a value.
        if (sameWord(name, "short")) {
            form.shortNames = true;
            continue;
        }
        if (value.empty())
            continue;
        if (sameWord(name, "remote")) {
            if (!context.remoteAccess)
                return false;
            form.remote = value;
        } else if (const std::optional<SeedKind> seedKind = readSeedKind(name)) {
            // The first seed name decides the kind; values of another kind are dropped.
            if (!kind)
                kind = seedKind;
            // With song=a, artist=b, song=c the kind is songs and the seeds are a and c.
            if (seedKind != kind)
                continue;
            // Both branches yield a string_view, and the string constructor that takes one is
            // explicit, hence emplace_back.
            seeds.emplace_back(seedKind == SeedKind::kSongs ? withoutFileScheme(value) : value);
        } else if (sameWord(name, "size")) {
            request.size = readNumber(value);
        } else if (sameWord(name, "style")) {
            request.style = readNumber(value);
        } else if (sameWord(name, "variety")) {
            request.variety = readNumber(value);
        } else if (sameWord(name, "sizetype")) {
            // An unknown word leaves the unit from the settings in place.
            if (const std::optional<MixUnit> unit = readSizeType(value))
                request.unit = *unit;
        } else if (sameWord(name, "filter")) {
            filterName = value;
        } else if (sameWord(name, "content")) {
            content = value;
        }
    }
    std::vector<Song*> songs;
    // Without a seed argument the kind falls back to songs and the empty seed list leads to a
    // random first song. The separate test for no songs is needed because seeds that match nothing
    // still return true.
    if (!mixFromSeedTexts(library, songs, seeds, kind.value_or(SeedKind::kSongs), request,
                          filterName, SeedForms{}) ||
        songs.empty())
        return false;
    // A stopping server drops what the mix took so far.
    if (request.cancel && request.cancel->load())
        return false;
    sendPlaylist(answer, songs, isM3u(content), form.remote, form.shortNames);
    return true;
}

// Turns seed texts into library objects and mixes from those it finds. False means just that the
// filter name is unknown; seeds that match nothing leave out untouched and return true, so callers
// must look at out.
bool mixFromSeedTexts(Library& library, std::vector<Song*>& out,
                      const std::vector<std::string>& seeds, SeedKind kind, MixRequest request,
                      std::string_view filterName, const SeedForms& forms)
{
    // Must outlive the mix calls below, since request carries a pointer to it; request is a copy,
    // so the caller's own is left without that pointer.
    std::optional<ApiSongFilter> filter;
    if (!makeRequestFilter(library, filterName, filter))
        return false;
    const GenreSetFilter* test = filter ? &*filter : nullptr;
    request.filter = test;
    if (kind == SeedKind::kSongs) {
        std::vector<Song*> seedSongs;
        for (const std::string& seed : seeds) {
            if (Song* song = ApiService::findSongArgument(library, seed))
                seedSongs.push_back(song);
        }
        // Looks at the texts, not at the songs found: a named seed that matches nothing is not
        // replaced by a random song but ends at the next test.
        if (seeds.empty()) {
            // No seed named: one song drawn at random from those the filter passes.
            if (Song* song = drawRandomSong(library, test))
                seedSongs.push_back(song);
            request.pinSeeds = forms.generalSongMix;
        }
        if (seedSongs.empty())
            return true;
        if (forms.generalSongMix)
            out = mixSeeds(library, seedSongs, request).songs;
        else
            mixFromSongs(library, seedSongs, out, request);
    } else if (kind == SeedKind::kArtists) {
        std::vector<Artist*> artists;
        for (const std::string& seed : seeds) {
            if (Artist* artist = library.findArtist(utf8ToWide(seed)))
                artists.push_back(artist);
        }
        if (!artists.empty())
            mixFromArtists(library, artists, out, request);
    } else {
        std::vector<Album*> albums;
        for (const std::string& seed : seeds) {
            // A seed may name a song, which stands for its album. Callers with albumFirst skip
            // this lookup and have the text read as a pair.
            if (!forms.albumFirst) {
                if (Song* song = ApiService::findSongArgument(library, seed)) {
                    if (song->album())
                        albums.push_back(song->album());
                    // A seed that matched a song is finished here, even when the song has no
                    // album.
                    continue;
                }
            }
            // The first marker splits the text: in "Trio@@Blue" it is at 4, giving "Trio" and,
            // from 6 on, "Blue". A later "@@" stays in the second part.
            size_t marker = seed.find("@@");
            if (marker == std::string::npos)
                continue;
            std::string artistName = seed.substr(0, marker);
            std::string albumText = seed.substr(marker + 2);
            // The pair was cut as artist then album; here the text held them the other way round.
            if (forms.albumFirst)
                std::swap(artistName, albumText);
            const Artist* artist = library.findArtist(utf8ToWide(artistName));
            if (!artist)
                continue;
            std::u16string albumName = utf8ToWide(albumText);
            // No break: two albums of the artist with the same name both become seeds.
            for (Album* album : artist->albums()) {
                if (album->name == albumName)
                    albums.push_back(album);
            }
        }
        if (!albums.empty())
            mixFromAlbums(library, albums, out, request);
    }
    return true;
}

// The last index or name that matches decides the list; one that matches nothing leaves an earlier
// choice standing. Without a choice the command fails.
bool ApiService::getPlaylist(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                             const ApiContext& context)
{
    PlaylistForm form;
    std::string content = "text";
    UserPlaylist* playlist = nullptr;
    for (const ApiArgument& argument : arguments) {
        const std::string& name = argument.name;
        if (sameWord(name, "short")) {
            form.shortNames = true;
        } else if (sameWord(name, "remote")) {
            // Unlike in mix, the argument is refused even with an empty value; where access is on,
            // an empty value means plain paths.
            if (!context.remoteAccess)
                return false;
            form.remote = argument.value;
        } else if (sameWord(name, "content")) {
            content = argument.value;
        } else if (sameWord(name, "index")) {
            int index = readNumber(argument.value);
            // Counts from 0: with three lists 0 to 2 are taken, while 3 or -1 changes nothing.
            if (index >= 0 && static_cast<size_t>(index) < library.playlistCount())
                playlist = library.playlistAt(static_cast<size_t>(index));
        } else if (sameWord(name, "name")) {
            for (size_t i = 0; i < library.playlistCount(); ++i) {
                // Names are compared in their narrowed form, and the first of several equal ones
                // wins.
                if (narrow(library.playlistAt(i)->name) == argument.value) {
                    playlist = library.playlistAt(i);
                    break;
                }
            }
        }
    }
    if (!playlist)
        return false;
    // Has to come before songs() reads the list, or the answer would be made from the outdated
    // state.
    if (!playlist->isCurrent(false))
        playlist->importM3u(&library);
    std::vector<Song*> songs;
    playlist->songs(songs, &library);
    sendPlaylist(answer, songs, isM3u(content), form.remote, form.shortNames);
    return true;
}

// Answers in all cases, a stopped search included, so it returns true throughout. A remote
// argument has no effect here: the list holds plain paths.
bool ApiService::duplicates(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                            const ApiContext& context)
{
    PlaylistForm form;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "short"))
            form.shortNames = true;
        else if (sameWord(argument.name, "content") && isM3u(argument.value))
            form.m3u = true;
    }
    // The search, the long part, reads beside other readers; the marks are set alone, after
    // a search again when the library changed in between (its songs may have gone).
    DuplicateSearch found;
    uint64_t searched = 0;
    {
        const AnalysisReadGuard reading(library.analysisLock());
        // Read under the same guard as the search, so that the number belongs to the state
        // searched.
        searched = library.changeCount();
        found = searchDuplicates(library, context.duplicateFactor, context.stop);
    }
    // Declared out here so that the lock, once taken, lasts through the marking and the sending.
    // It is taken after the read guard has gone, as this thread would otherwise wait for its own
    // read.
    std::optional<AnalysisLockGuard> changing;
    if (!found.stopped) {
        changing.emplace(library.analysisLock());
        // Another thread may get in between the two locks: if the count was 41 and is now 42, the
        // songs found may no longer exist. This second search can be stopped too, hence the test
        // after both.
        if (library.changeCount() != searched)
            found = searchDuplicates(library, context.duplicateFactor, context.stop);
    }
    // A search cut short by the server's stop leaves every mark as it was.
    if (found.stopped) {
        answer.setError(503);
        return true;
    }
    markDuplicates(library, found);
    sendPlaylist(answer, found.groups, form.m3u, {}, form.shortNames);
    return true;
}

// Hands over an open file instead of a body; the server sends from the file whenever one is open.
bool ApiService::getAudio(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                          const ApiContext& context)
{
    if (!context.remoteAccess)
        return false;
    const Song* song = chooseSong(library, arguments);
    if (!song)
        return false;
    // Opened under the caller's lock; the server sends from the open file after it.
    struct stat status;
    FileDescriptor file = openSongForPeer(*song, status);
    // The open test comes first because status may hold nothing usable after a failed open. An
    // empty file is refused as well.
    if (!file.isOpen() || status.st_size <= 0)
        return false;
    answer.status = 200;
    answer.headers.clear();
    answer.body.clear();
    // The server adds this header itself when an answer lacks it.
    answer.addHeader("Connection", "close");
    answer.addHeader("Content-Type", "audio/*");
    answer.addHeader("Cache-control", "no-cache");
    answer.addHeader("Server", "Quorvane Sonavix Mixer");
    // Moved, so that the descriptor stays open after this function returns; offset and length
    // below cover the whole file as measured at opening.
    answer.file = std::move(file);
    answer.fileOffset = 0;
    answer.fileLength = status.st_size;
    return true;
}

} // namespace sonavix

namespace sonavix {

// True with filter left as it was means no name was given; false means the name is neither a
// filter nor a genre.
bool makeRequestFilter(const Library& library, std::string_view filterName,
                       std::optional<ApiSongFilter>& filter)
{
    if (filterName.empty())
        return true;
    std::u16string name = utf8ToWide(filterName);
    const SongFilter* songFilter = library.findFilter(name);
    // A filter wins over a genre of the same name, so exactly one of the two pointers is set
    // below.
    const Genre* genre = songFilter ? nullptr : library.findGenre(name);
    if (!songFilter && !genre)
        return false;
    filter.emplace(library, songFilter, genre);
    return true;
}

// A null test lets all songs through. There may be no candidates, so callers check the result
// before use.
Song* drawRandomSong(const Library& library, const GenreSetFilter* test)
{
    std::vector<Song*> candidates;
    for (size_t i = 0; i < library.songCount(); ++i) {
        Song* song = library.songAt(i);
        if (!test || test->accepts(*song))
            candidates.push_back(song);
    }
    return drawSong(candidates);
}

namespace {

// The mix request's unit words, by unit.
constexpr std::string_view kSizeTypeWords[] = {"tracks", "min", "mbytes"};

} // namespace

MixRequest userMixRequest(const MixSettings* settings)
{
    MixRequest request =
        settings ? settingsMixRequest(*settings, nullptr) : MixRequest{.style = 20, .size = 12};
    // Set after the settings are read, so the cap holds with and without them.
    request.mostSongs = kMostNetworkMixSongs;
    return request;
}

// The position in the table is the unit's value: "min" at 1 gives the unit numbered 1. The words
// must therefore stay in the order of MixUnit.
std::optional<MixUnit> readSizeType(std::string_view word)
{
    for (size_t i = 0; i < std::size(kSizeTypeWords); ++i) {
        if (sameWord(word, kSizeTypeWords[i]))
            return static_cast<MixUnit>(i);
    }
    return std::nullopt;
}

std::optional<std::string_view> sizeTypeWord(MixUnit unit)
{
    const auto index = static_cast<int32_t>(unit);
    // Covers a unit cast from a number outside the table: 3 is refused, as the words end at 2.
    if (index < 0 || static_cast<size_t>(index) >= std::size(kSizeTypeWords))
        return std::nullopt;
    return kSizeTypeWords[index];
}

// An empty result tells mix that the name is no seed, and it goes on to its other arguments.
std::optional<SeedKind> readSeedKind(std::string_view name)
{
    if (sameWord(name, "song"))
        return SeedKind::kSongs;
    if (sameWord(name, "artist"))
        return SeedKind::kArtists;
    if (sameWord(name, "album"))
        return SeedKind::kAlbums;
    return std::nullopt;
}

} // namespace sonavix
