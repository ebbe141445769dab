#pragma once

#include "tags/TagSettings.h"
#include "web/HttpService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;
struct DuplicateSettings;
struct MixSettings;

// One argument of an "/api" request after decoding: the text before the first "=" and the
// text after it.
struct ApiArgument {
    std::string name;
    std::string value;
};
using ApiArguments = std::vector<ApiArgument>;

// The song counts of the artist and genre listings, one per record in the library's order,
// kept while the library's change count and artist view stay what they were when counted:
// every change that adds, removes or regroups records moves the count on. Counts of analysed
// songs follow the analysis, which the change count does not: those are counted per request.
class ApiListingCounts {
public:
    using Counts = std::vector<size_t>;
    // The artists' song counts (Artist::songs) and the genres' (songs whose genre it is). Called
    // with the analysis lock held, for reading at least.
    std::shared_ptr<const Counts> artists(const Library& library);
    std::shared_ptr<const Counts> genres(const Library& library);
    // Whether the counts of the library as it is now are kept: a listing that reads them does
    // not grow with the library.
    bool keepsArtists(const Library& library);
    bool keepsGenres(const Library& library);

private:
    struct Kept {
        uint64_t change = 0;
        int view = 0;
        std::shared_ptr<const Counts> counts;
    };
    std::shared_ptr<const Counts> keep(Kept& kept, const Library& library,
                                       Counts (*count)(const Library&));
    // The counts when they are those of the library as it is now; none otherwise.
    std::shared_ptr<const Counts> current(const Kept& kept, const Library& library);

    std::mutex mutex_;
    Kept artists_;
    Kept genres_;
};

// What an "/api" command reads besides the library and its arguments: the server's remote
// access and what the service was given at registration.
struct ApiContext {
    bool remoteAccess = false;
    // None: the mixes take 12 tracks, style 20, variety 0.
    const MixSettings* mixSettings = nullptr;
    double duplicateFactor = 1.0;
    // Set when the server stops: long work ends early; "shutdown" sets it (none: never).
    std::atomic<bool>* stop = nullptr;
    // None: the listings count every request afresh.
    ApiListingCounts* listingCounts = nullptr;
    // The settings the songs' tags are read and written with.
    const TagSettings* tags = &TagSettings::defaults();
};

// The "/api" service: plain HTTP requests that list the library, describe songs, read and
// set ratings and lyrics, make mixes, hand out playlists and stream song files. Paths whose
// first three characters are "api" in any case are its. Commands that only read the library
// hold the analysis lock for reading, beside each other; those that change it hold it alone,
// except the duplicate search, which holds it alone only to set its marks. The duplicate
// search, and listings and mixes of a large library, run on the server's heavy lane.
// Commands that change something are taken only from requests that show that no other site's
// page made a browser send them (SVServer::provesNotCrossSite); the API page's link to such a
// command carries the server's page token.
class ApiService : public HttpService {
public:
    // The songs' tags are read and written with the settings, which outlive the service.
    explicit ApiService(const TagSettings& tags = TagSettings::defaults()) : tags_(tags) {}

    bool accepts(std::string path) override;
    bool handle(SVServer& server, std::string path, HttpExchange& exchange,
                std::atomic<bool>* stopFlag) override;
    std::string statusLink() override;
    void started(SVServer& server) override;
    void stopped() override;
    std::u16string name() override;

    // Gives the service the user's mix settings and the duplicate search's setting (none for
    // either: see ApiContext). Not while a server runs with the service.
    void setUp(const MixSettings* mixSettings, const DuplicateSettings* duplicateSettings);

    // Answers the path; false for the server's 500 answer.
    bool dispatch(SVServer& server, const std::string& path, HttpExchange& exchange,
                  std::atomic<bool>* stopFlag);
    // The command (not decoded: the path from its fifth character up to a "?") and the
    // decoded arguments; false when the path is too short to hold a command.
    static bool parseQuery(ApiArguments& arguments, std::string& command, std::string_view path);
    // The song whose full path the value names ('/' or '\' before its file name); none
    // otherwise.
    static Song* findSongArgument(const Library& library, std::string_view value);

    // The play-list answer: one line per song, its path, or with a remote host the URL under
    // which this server streams it.
    static void sendPlaylist(HttpAnswer& answer, const std::vector<Song*>& songs, bool m3u,
                             std::string_view remote, bool shortNames);
    // The commands. Each fills the answer and returns false for the 500 answer.
    static bool artists(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                        const ApiContext& context);
    static bool albums(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool genres(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                       const ApiContext& context);
    static bool filters(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool playlists(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getSong(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool setRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                          const ApiContext& context);
    static bool setLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                          const ApiContext& context);
    static bool status(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool version(HttpAnswer& answer);
    static bool mix(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                    const ApiContext& context);
    static bool getPlaylist(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                            const ApiContext& context);
    // Takes the analysis lock itself: called without it.
    static bool duplicates(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                           const ApiContext& context);
    static bool getAudio(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                         const ApiContext& context);
    static bool writeLyrics(const Song& song, std::string_view lyrics, const TagSettings& tags);

    // The settings the songs' tags are read and written with.
    const TagSettings& tagSettings() const { return tags_; }

private:
    const MixSettings* mixSettings_ = nullptr;
    const DuplicateSettings* duplicateSettings_ = nullptr;
    const TagSettings& tags_;
    ApiListingCounts listingCounts_;
};

} // namespace sonavix
