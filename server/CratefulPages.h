#pragma once

// The recommendation pages the user's browser opens: a frameset "index.html" in the
// recommendations folder whose left frame is the history "recent.html" (at most 10 results)
// and whose right frame shows one result page in a sub-folder "page0" to "page9", reused in
// rotation. Album ideas make a page of cover pictures, song ideas a table with M3U playlists.
//
// The folder and the partner addresses come from the server settings (ServerSettings).
//
// The pages carry texts and addresses from the server: every text and attribute value is
// escaped (writeHtmlText), and only http: and https: addresses become links or pictures.

#include "server/Crateful.h"
#include "server/ServerSettings.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

struct MusicSource;

// The recommendations folder (UTF-8 path): the settings' folder, or without one "ideas" in the
// data folder.
std::string cratefulFolder(const ServerSettings& settings);

// Adds a result to the history and returns the name of its page folder ("page%d", created),
// or an empty text when the folder, the frameset or the history cannot be written.
std::string updateCratefulRecentPage(const ServerSettings& settings, const MusicSource* source,
                                     std::u16string_view description);

// Writes a page of album ideas (at most 20, 18 for source 1). With a page folder name the
// page is "index.html" in that folder and pathToOpen the frameset; with an empty name the
// single page "kqz1.html" in the private work folder, which is also pathToOpen. False when
// the page cannot be written.
bool writeCratefulAlbumPage(const ServerSettings& settings, std::string& pathToOpen,
                            const std::string& pageName, const MusicSource* source,
                            std::u16string_view description,
                            std::span<const CratefulEntry> entries);
// Writes a page of song ideas (rows for the first 20) beside the playlists "all.m3u" (every
// song) and "song%d.m3u" (one per row); as writeCratefulAlbumPage otherwise.
bool writeCratefulSongPage(const ServerSettings& settings, std::string& pathToOpen,
                           const std::string& pageName, const MusicSource* source,
                           std::u16string_view description,
                           std::span<const CratefulSongEntry> entries);

// One result of the history as read back from "recent.html".
struct RecentEntry {
    std::u16string icon; // the picture address as written, or empty
    int page = 0;        // its page folder number, 0 to 9
    std::u16string title;
    bool operator==(const RecentEntry&) const = default;
};
struct RecentHistory {
    std::vector<RecentEntry> entries; // newest first, at most 9
    std::array<bool, 10> used{};      // page numbers the entries use
};
// Reads the history in whole lines; an entry is kept only when its markers parse, and a
// foreign version mark ends the reading.
RecentHistory readRecentPage(std::string_view text);

} // namespace sonavix
