// Searching the browse panes by letter and by text, hiding genres from the selection, a
// genre's songs, and dropping repeated songs from a list before it is played.
#include "controller/BrowsePanes.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/core/NameRules.h"
#include "library/core/Print.h"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace sonavix {

namespace {

// The text of pane element i: for a letter jump the sort name (artists and albums skip a
// leading article), for the text search the full name.
std::u16string_view elementText(const std::vector<Genre*>& genres,
                                const std::vector<Artist*>& artists,
                                const std::vector<Album*>& albums, BrowsePane pane, size_t i,
                                bool sortName)
{
    if (pane == BrowsePane::Genres)
        return genres[i]->name;
    if (pane == BrowsePane::Artists)
        return sortName ? artists[i]->sortName() : std::u16string_view(artists[i]->name);
    return sortName ? albums[i]->sortName() : std::u16string_view(albums[i]->name);
}

} // namespace

void BrowsePanes::selectOnlyPaneRow(BrowsePane pane, int row)
{
    {
        std::lock_guard lock(client_.viewMutex());
        const bool saved = stateOf(pane).guard;
        stateOf(pane).guard = true;
        std::fill(stateOf(pane).selected.begin(), stateOf(pane).selected.end(), 0);
        notifyPane(pane, -1);
        stateOf(pane).guard = saved;
    }
    if (row > 0)
        selectRecordRows(pane, {row}, false);
}

void BrowsePanes::jumpByLetter(BrowsePane pane, char16_t letter)
{
    std::lock_guard lock(client_.viewMutex());
    const size_t count = static_cast<size_t>(recordCount(pane));
    if (count == 0)
        return;
    const auto text = [&](size_t i) {
        return elementText(genreRows_, artistRows_, albumRows_, pane, i, true);
    };
    // The element after the focused one (row r shows element r - 1).
    const int focused = stateOf(pane).focused;
    size_t start = focused > 0 && static_cast<size_t>(focused) < count ? focused : 0;
    const char16_t typed = foldedLower(letter);
    if (typed < nameCharAt(text(start), 0))
        start = 0;
    const std::u16string probe(1, letter);
    const auto firstFrom = [&](size_t from) {
        size_t low = from, high = count;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (compareNames(text(middle), probe) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    size_t found = firstFrom(start);
    if (found == count && start != 0)
        found = firstFrom(0);
    selectOnlyPaneRow(pane, found < count ? static_cast<int>(found) + 1 : 0);
}

bool BrowsePanes::findByText(BrowsePane pane, std::u16string_view text, bool again, int direction)
{
    std::lock_guard lock(client_.viewMutex());
    const int count = recordCount(pane);
    if (count == 0)
        return false;
    const int step = direction < 0 ? -1 : 1;
    const auto next = [&](int i) { return (i + step + count) % count; };
    int current = stateOf(pane).focused - 1;
    if (current < 0 || current >= count)
        current = 0;
    const int start = current;
    if (again)
        current = next(current);
    const std::u16string needle = normalizedName(text);
    for (int tried = 0; tried < count; ++tried) {
        const std::u16string_view name = elementText(genreRows_, artistRows_, albumRows_, pane,
                                                     static_cast<size_t>(current), false);
        if (findNameInText(name, needle) >= 0) {
            if (current != start) {
                typeAheadBusy_ = true;
                selectOnlyPaneRow(pane, current + 1);
                typeAheadBusy_ = false;
            }
            return true;
        }
        current = next(current);
    }
    return false;
}

bool BrowsePanes::offersSelectionEntry(const std::vector<Genre*>& genres) const
{
    std::lock_guard lock(client_.viewMutex());
    if (client_.songList().shownPlaylist())
        return false;
    if (stateOf(BrowsePane::Genres).isSelected(0))
        return !genreRows_.empty() && genres.size() < genreRows_.size();
    return genres.size() < stateOf(BrowsePane::Genres).selectedRows().size();
}

void BrowsePanes::selectGenresOfList(const std::vector<Genre*>& genres)
{
    std::lock_guard lock(client_.viewMutex());
    {
        ListViewState& state = stateOf(BrowsePane::Genres);
        const bool saved = state.guard;
        state.guard = true;
        if (state.isSelected(0)) {
            std::fill(state.selected.begin(), state.selected.end(), 1);
            state.select(0, false);
        }
        for (const Genre* genre : genres) {
            const auto found = std::find(genreRows_.begin(), genreRows_.end(), genre);
            if (found != genreRows_.end())
                state.select(static_cast<int>(found - genreRows_.begin()) + 1, false);
        }
        notifyPane(BrowsePane::Genres, -1);
        state.guard = saved;
    }
    rebuildSelectedGenreFilter();
    applyGenreSelection();
    if (stateOf(BrowsePane::Artists).isSelected(0))
        applyArtistSelection(false, true);
    else
        client_.songList().refreshListSource();
    std::vector<Song*> kept;
    for (Song* song : client_.songList().songRows()) {
        if (selectedGenreFilter_->accepts(*song))
            kept.push_back(song);
    }
    const ListSource* shown = client_.songList().listSource();
    if (!shown || shown->kind() != ListSource::kArtists)
        client_.songList().showListSource(
            std::make_unique<SongListSource>(client_.songList().listTitle(), std::move(kept)));
}

void BrowsePanes::collectGenreSongs(Genre* genre, std::vector<Song*>& songs) const
{
    if (!genre || !client_.shownLibrary())
        return;
    const GenreSetFilter one({genre});
    for (size_t i = 0; i < client_.shownLibrary()->artistCount(); ++i) {
        const Artist& artist = *client_.shownLibrary()->artistAt(i);
        if (!one.acceptsArtist(artist))
            continue;
        int total = 0;
        artist.gatherSongs(songs, &one, total);
    }
}

namespace {

// The kept songs with prints, found by their key bytes: a song is entered under every set of
// one to three of its distinct key bytes, and a print asks under the sets of its own key bytes
// that cover three of its keys. keysMatch holds exactly for the songs so found. A kept print's
// values are used where they are in memory, else read from their file once, when first wanted.
class PrintKeyIndex {
public:
    void add(const SongPrint& print)
    {
        const auto position = static_cast<uint32_t>(prints_.size());
        prints_.push_back(&print);
        values_.push_back(print.inMemory());
        tested_.push_back(0);
        const Keys distinct = distinctKeys(print.keys());
        const size_t n = distinct.count;
        for (unsigned mask = 1; mask < (1u << n); ++mask) {
            if (std::popcount(mask) <= 3)
                lists_[code(distinct, mask)].push_back(position);
        }
    }

    // Calls test with the print of every kept song whose keys match (null when its file no
    // longer holds it), each once; stops when it answers true.
    template <class Test> bool any(const SongPrint& print, Test test)
    {
        ++query_;
        const Keys distinct = distinctKeys(print.keys());
        const size_t n = distinct.count;
        for (unsigned mask = 1; mask < (1u << n); ++mask) {
            if (std::popcount(mask) > 3)
                continue;
            int covered = 0;
            for (size_t k = 0; k < n; ++k) {
                if (mask & (1u << k))
                    covered += distinct.repeats[k];
            }
            if (covered < 3)
                continue;
            const auto found = lists_.find(code(distinct, mask));
            if (found == lists_.end())
                continue;
            for (const uint32_t position : found->second) {
                // A print that shares every key byte is listed under several sets.
                if (tested_[position] == query_)
                    continue;
                tested_[position] = query_;
                if (test(values(position)))
                    return true;
            }
        }
        return false;
    }

private:
    const Print* values(uint32_t position)
    {
        if (!values_[position]) {
            Print& read = read_.emplace_back();
            values_[position] = prints_[position]->get(read);
            if (!values_[position])
                read_.pop_back();
        }
        return values_[position];
    }

    struct Keys {
        std::array<uint8_t, Print::kKeyCount> values{};
        std::array<int, Print::kKeyCount> repeats{};
        size_t count = 0;
    };

    static Keys distinctKeys(std::array<uint8_t, Print::kKeyCount> sorted)
    {
        Keys keys;
        std::sort(sorted.begin(), sorted.end());
        for (const uint8_t key : sorted) {
            if (keys.count > 0 && keys.values[keys.count - 1] == key) {
                ++keys.repeats[keys.count - 1];
            } else {
                keys.values[keys.count] = key;
                keys.repeats[keys.count++] = 1;
            }
        }
        return keys;
    }

    static uint32_t code(const Keys& keys, unsigned mask)
    {
        uint32_t packed = 0;
        uint32_t size = 0;
        for (size_t k = 0; k < keys.count; ++k) {
            if (mask & (1u << k)) {
                packed = (packed << 8) | keys.values[k];
                ++size;
            }
        }
        return (size << 24) | packed;
    }

    std::unordered_map<uint32_t, std::vector<uint32_t>> lists_;
    std::vector<const SongPrint*> prints_;
    std::vector<const Print*> values_;
    std::deque<Print> read_;
    std::vector<uint32_t> tested_;
    uint32_t query_ = 0;
};

} // namespace

void BrowsePanes::dropDuplicatePrints(std::vector<Song*>& songs)
{
    PrintKeyIndex prints;
    // Kept songs by artist and by the title's name key, which is equal exactly when the
    // titles are equal by the name rules.
    std::unordered_map<const Artist*, std::unordered_set<std::u16string>> titles;
    titles.reserve(songs.size() / 4);
    std::vector<Song*> kept;
    kept.reserve(songs.size());
    Print mine;
    for (Song* song : songs) {
        const SongPrint& print = song->print;
        std::unordered_set<std::u16string>& sameArtist = titles[song->artist];
        std::u16string title = nameSortKey(song->title);
        // Every song the index gives shares enough key bytes (keysMatch holds): only the
        // distance is left to test. The song's own values are fetched when first wanted.
        const Print* values = nullptr;
        const auto close = [&](const Print* earlier) {
            if (!values && !(values = print.get(mine)))
                return false;
            return earlier && values->isClose(*earlier);
        };
        if (sameArtist.count(title) > 0 || (print && prints.any(print, close)))
            continue;
        kept.push_back(song);
        if (print)
            prints.add(print);
        sameArtist.insert(std::move(title));
    }
    songs = std::move(kept);
}

} // namespace sonavix
