#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class MusicClient;
class Song;
class SongFilter;

// Computed song lists of the shown library, and taking songs out of the shown list or out of
// the library.
class SpecialLists {
public:
    explicit SpecialLists(MusicClient& client) : client_(client) {}
    SpecialLists(const SpecialLists&) = delete;
    SpecialLists& operator=(const SpecialLists&) = delete;

    // A computed list (the library entry of the tree is selected first when a playlist is
    // shown), or the message when it is empty.
    void showComputedList(std::vector<Song*> songs, std::u16string title, bool duplicates,
                          std::u16string_view emptyMessage);
    void listUnanalyzable();
    // Every song of the shown library that is not excluded and that the filter lets through.
    void listCustom(const SongFilter& filter);
    // Takes songs out of the shown list (not out of the library): the first occurrence of
    // each.
    void removeSelectedFromList();
    void removeSongsFromList(const std::vector<Song*>& songs);
    // Asks, then removes the selected songs from the library (their files too when the box
    // was ticked).
    void deleteSelectedSongs();

private:
    MusicClient& client_;
};

} // namespace sonavix
