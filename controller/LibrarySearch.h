#pragma once

#include "controller/ClientDialogs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonavix {

class Genre;
class GoneRecord;
class Library;
class MusicClient;
class Song;

// How the search panel's selected results are shown in the panes and the song list.
enum class ResultSelection {
    Added,   // to what the panes select
    Instead, // in place of it
};

// The search panel's searches over the shown library, and showing the results the user selected
// there in the browse panes and the song list.
class LibrarySearch {
public:
    explicit LibrarySearch(MusicClient& client) : client_(client) {}
    LibrarySearch(const LibrarySearch&) = delete;
    LibrarySearch& operator=(const LibrarySearch&) = delete;

    // Searches the shown library for the panel's text (within the selected genres with
    // restrict) and hands the panel the results.
    void runSearch(bool restrict);
    // Shows the results selected in the panel.
    void showSearchSelection();
    void showSearchSelectionOnly();
    void applySearchSelection(ResultSelection how);
    // The genres to select so that a result's artist is listed in the artist pane, appended
    // to genres once each.
    void collectResultGenres(std::vector<Genre*>& genres, const SearchResults& results,
                             size_t index) const;
    // The removal pass (any thread): the title order is made again before its next use.
    void forget(const GoneRecord& gone);

private:
    // The shown library's songs by title, then artist, with their titles in one buffer in that
    // order; kept until the library changes (UI thread).
    const std::vector<Song*>& songsByTitle();

    MusicClient& client_;
    std::vector<Song*> titleOrder_;
    std::u16string titleText_;
    std::vector<uint32_t> titleStarts_;
    std::vector<uint8_t> titleExcluded_;
    const Library* titleOrderLibrary_ = nullptr;
    uint64_t titleOrderChange_ = 0;
    std::atomic<bool> titleOrderStale_{false};
};

} // namespace sonavix
