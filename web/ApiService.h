#pragma once

#include "tags/TagSettings.h"
#include "web/HttpService.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class Song;

// One argument of an "/api" request after decoding: the text before the first "=" and the
// text after it.
struct ApiArgument {
    std::string name;
    std::string value;
};
using ApiArguments = std::vector<ApiArgument>;

// The "/api" service: plain HTTP requests that list the library, describe songs, read and
// set ratings and lyrics, make mixes, hand out playlists and stream song files. Paths whose
// first three characters are "api" in any case are its. Every command that reads or changes
// the library runs under the analysis lock; commands that change something refuse requests
// that another site's page made a browser send.
class ApiService : public HttpService {
public:
    bool accepts(std::string path) override;
    bool handle(SVServer& server, std::string path, HttpExchange& exchange,
                std::atomic<bool>* stopFlag) override;
    std::string statusLink() override;
    void started(SVServer& server) override;
    void stopped() override;
    std::u16string name() override;

    // Registers the one service (the context is not used) and returns it.
    static ApiService* install(void* context);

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
    // Fills out with the mix; false only when a filter name names neither a filter nor a
    // genre. kind: 0 songs, 1 artists, 2 albums; unit: 0 tracks, 1 minutes, 2 megabytes.
    static bool mixFromSeeds(Library& library, std::vector<Song*>& out,
                             const std::vector<std::string>& seeds, int kind, int size, int unit,
                             int style, int variety, std::string_view filterName);

    // The commands. Each fills the answer and returns false for the 500 answer.
    static bool artists(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool albums(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool genres(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool filters(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool playlists(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getSong(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool setRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool setLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool status(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool version(HttpAnswer& answer);
    static bool mix(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getPlaylist(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool duplicates(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool getAudio(Library& library, const ApiArguments& arguments, HttpAnswer& answer);
    static bool writeLyrics(const Song& song, std::string_view lyrics);

    // The settings the songs' tags are read and written with: the program's, which its
    // controller hands in while it lives (none: the defaults).
    void useTagSettings(const TagSettings* tags);
    const TagSettings& tagSettings() const { return *tags_.load(); }

private:
    std::atomic<const TagSettings*> tags_{&TagSettings::defaults()};
};

ApiService& getApiService();

// The bytes with every byte outside RFC 3986's unreserved characters and "/" written as "%"
// and two upper-case hex digits: the path part of a URL that decodes back to the bytes.
std::string encodeUrlPath(std::string_view bytes);

} // namespace sonavix
