#pragma once

#include "web/HttpService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class Library;
class ServiceAnnouncer;
class Song;
class SongFilter;
struct MixSettings;

// One container or item of a TiVoConnect answer. Texts from the library stay wide until the
// document is written (it declares ISO-8859-1 and writes what that cannot hold as character
// references); types, formats and links are ASCII.
struct TiVoEntry {
    bool isItem = false; // built from a song: the song fields below are written
    std::u16string title;
    std::string contentType;
    std::string sourceFormat;
    std::string url; // empty: no link
    int64_t totalItems = 0;
    int64_t totalDuration = 0; // milliseconds; 0 or less: not written
    std::vector<TiVoEntry> children;
    std::u16string artistName;
    std::u16string albumTitle;
    std::u16string songTitle;
    std::u16string musicGenre;
    int32_t albumYear = 0; // 0 or less: none
    uint32_t duration = 0; // milliseconds
};

// The request inputs of every listing.
struct TiVoListingArgs {
    std::string anchorItem; // as the query gave it, decoded once
    int32_t anchorOffset = 0;
    int32_t itemCount = 0;
    bool recurse = false;
};

// The indexes that a listing shows: start up to end (exclusive), only those below the
// listing's length, none when start is negative. start is the answer's ItemStart.
struct TiVoWindow {
    int64_t start = 0;
    int64_t end = 0;
};
// anchorIndex: -1 for none.
TiVoWindow tivoWindow(int64_t anchorIndex, int32_t anchorOffset, int32_t itemCount);

// The sort orders of the listings; each compares names by the name rules.
enum class TiVoOrder {
    TitleArtist, // A: song title, then artist
    ArtistTitle, // B: artist, then song title
    Albums,      // C
    GenreTitle,  // D: genre, then song title
    Playlists,   // E
    Filters,     // F
    Genres,      // G
    Artists,     // H
};
void sortSongs(std::vector<Song*>& songs, TiVoOrder order);

// The songs of the last mix that a request computed, by identity number: songs removed
// since are left out when it is read. Shared by all connections.
class TiVoLastMix {
public:
    void clear();
    void set(std::span<Song* const> songs);
    // The songs that still exist; false when no mix is remembered.
    bool songs(std::vector<Song*>& out) const;

private:
    mutable std::mutex mutex_;
    std::vector<int64_t> ids_;
};

// The sorted listings of the library as it is now, made on first need; defined beside the
// containers.
class TiVoListingCache;

// The TiVo media service: TiVoConnect requests ("/TiVoConnect?Command=...") that browse the
// library as a tree of music containers and play its MP3 songs. Registered first; announced
// on the network while the server runs. It keeps what its requests share: the MP3 filter,
// the last mix and the sorted listings.
class TiVoService : public HttpService {
public:
    TiVoService();
    ~TiVoService() override;

    bool accepts(std::string path) override;
    bool handle(SVServer& server, std::string path, HttpExchange& exchange,
                std::atomic<bool>* stopFlag) override;
    std::string statusLink() override;
    void started(SVServer& server) override;
    void stopped() override;
    std::u16string name() override;

    // Gives the service the user's mix settings (none: its mixes take 12 tracks, style 20,
    // variety 0); not while a server runs with the service.
    void setUp(const MixSettings* mixSettings);

    // Answers the request path into the answer; every failure is the 400 answer. The mixes
    // are made by the settings (see setUp).
    void dispatch(Library* library, const std::string& path, HttpAnswer& answer,
                  const MixSettings* mixSettings = nullptr);
    // The query items (still percent-encoded): the text after the first "?" (or else the
    // first "/") cut at every "&".
    static std::vector<std::string> parseQuery(std::string_view path);
    // The decoded value of the first item of that name (any case); empty for none.
    static std::string arg(const std::vector<std::string>& items, std::string_view name);
    // The value read as atoi does, held to the range of int32.
    static int32_t intArg(const std::vector<std::string>& items, std::string_view name);

    // False when the request fails before an answer was made.
    bool queryContainer(Library& library, const std::vector<std::string>& items, HttpAnswer& answer,
                        const MixSettings* mixSettings = nullptr);
    static bool queryItem(Library& library, std::string_view link, HttpAnswer& answer);
    // The song's bytes (the seek and duration range, milliseconds, 0 or less for none) or
    // the failure answer, also for a file that may not leave (openSongForPeer). The answer
    // sends them straight from the file.
    static void streamSong(const Song& song, HttpAnswer& answer, int32_t seek, int32_t duration);

    // The window of the song list; mixEntries shows analysed songs as their mix containers.
    static void listSongs(TiVoEntry& container, std::span<Song* const> songs, bool mixEntries,
                          const TiVoListingArgs& args, int64_t& itemStart);
    void listArtists(Library& library, TiVoEntry& container, const Genre* genre,
                     const TiVoListingArgs& args, int64_t& itemStart);
    void listArtist(Library& library, TiVoEntry& container, const Genre* genre,
                    const Artist& artist, const TiVoListingArgs& args, int64_t& itemStart);
    // False when the selector names no album of the artist. The "Mix" selector mixes by the
    // settings (see setUp).
    bool listArtistSongs(Library& library, TiVoEntry& container, const Genre* genre,
                         const Artist& artist, const TiVoListingArgs& args,
                         std::string_view selector, int64_t& itemStart,
                         const MixSettings* mixSettings);

    // A song's entry: its fields, its title, a playable item without link.
    static TiVoEntry songEntry(const Song& song);

    static std::string detailsXml(const TiVoEntry& entry);
    static std::string containerXml(const TiVoEntry& container, int64_t itemStart);
    static std::string itemXml(const TiVoEntry& entry);
    static void sendXml(std::string body, HttpAnswer& answer);
    static void sendFailure(HttpAnswer& answer);

    // One rule: the file's full path ends in ".mp3" in any case.
    const SongFilter& mp3Filter() const { return *mp3Filter_; }
    // The songs of the last mix a request computed.
    TiVoLastMix& lastMix() { return lastMix_; }
    TiVoListingCache& listings() { return *listings_; }
    // The library of the server that started last; none before.
    Library* servedLibrary() const { return servedLibrary_.load(); }

private:
    const MixSettings* mixSettings_ = nullptr;
    std::unique_ptr<SongFilter> mp3Filter_;
    TiVoLastMix lastMix_;
    std::unique_ptr<TiVoListingCache> listings_;
    std::atomic<Library*> servedLibrary_{nullptr};
    // The announcement while the server runs; only the server's thread touches it.
    std::unique_ptr<ServiceAnnouncer> announcer_;
};

// The announcement through the beacon object ("-tivobeacon"). No such object exists on this
// system, so the beacon never starts and the announcement is made the ordinary way.
bool startTiVoBroadcast(int32_t port);
void stopTiVoBroadcast();

// The machine's name up to its first ".".
std::string computerName();

// Text for an ISO-8859-1 document: "&", "<" and ">" escaped, characters above U+00FF as
// numeric references, characters that XML 1.0 forbids (controls other than tab, line feed
// and carriage return, lone surrogates, U+FFFE and U+FFFF) left out.
void appendLatin1Xml(std::string& out, std::u16string_view text);

// A number as atol reads it (blanks, a sign, digits up to the first other character; 0
// without digits), held to the range of int64.
int64_t readLongNumber(std::string_view text);

} // namespace sonavix
