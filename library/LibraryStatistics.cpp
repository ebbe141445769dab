#include "library/Library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sonavix {

namespace {

// Below these a library's own statistics say little, and the built-in ones are used.
constexpr size_t kMinimumAnalysedSongs = 100;
constexpr size_t kMinimumGroups = 2;

// What the songs of one artist or album add up to.
struct GroupSums {
    std::array<double, kAnalysisValueCount> sums{};
    int32_t songs = 0;
    int analysed = 0;
};

// Every artist's and album's profile from their songs. Each album of an artist holds all the
// artist's songs on it, so walking every such album once, each of its songs adding to its
// album and to each artist it names in that artist's role, gives each artist the songs their
// own album walk finds. The albums are walked in memory order and each song record read once:
// walking them artist by artist, and then album by album, would read most songs' records
// again from far apart places, which costs more than the adding up once the library outgrows
// the processor's caches.
void updateGroupProfiles(const Library& library,
                         const std::vector<std::unique_ptr<Artist>>& artists,
                         const std::vector<std::unique_ptr<Album>>& allAlbums)
{
    const LibraryStatistics& statistics = library.statistics();
    std::unordered_map<const Artist*, uint32_t> slots;
    slots.reserve(artists.size());
    std::vector<ArtistView> views(artists.size());
    std::vector<Album*> albums;
    bool oneView = true;
    for (uint32_t i = 0; i < artists.size(); ++i) {
        slots.emplace(artists[i].get(), i);
        views[i] = artists[i]->viewMode();
        oneView = oneView && views[i] == views[0];
        albums.insert(albums.end(), artists[i]->albums().begin(), artists[i]->albums().end());
    }
    std::sort(albums.begin(), albums.end(), std::less<const Album*>());
    albums.erase(std::unique(albums.begin(), albums.end()), albums.end());
    // Under one view of the artist or of a single role, a song counts for the one artist it
    // names there; the songs of an album mostly name the same one, found once for them all.
    const int role = oneView && !views.empty() && views[0] != ArtistView::Artist
                         ? roleAttributeType(views[0])
                         : 0;
    const bool onePerson = oneView && (views.empty() || views[0] == ArtistView::Artist || role);
    std::vector<GroupSums> sums(artists.size());
    const Artist* lastPerson = nullptr;
    GroupSums* lastSum = nullptr;
    const auto add = [&](const Song& song, GroupSums& sum) {
        ++sum.songs;
        if (!song.isAnalysed())
            return;
        ++sum.analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sum.sums[c] += song.values[c];
    };
    std::vector<Artist*> named;
    for (Album* album : albums) {
        GroupSums albumSum;
        for (const Song* song : album->songs()) {
            add(*song, albumSum);
            if (onePerson) {
                const Artist* person = role ? song->roleArtist(role) : song->artist;
                if (!person)
                    continue;
                if (person != lastPerson) {
                    const auto slot = slots.find(person);
                    lastPerson = person;
                    lastSum = slot == slots.end() ? nullptr : &sums[slot->second];
                }
                if (lastSum)
                    add(*song, *lastSum);
                continue;
            }
            song->allArtists(named);
            for (const Artist* person : named) {
                const auto slot = slots.find(person);
                if (slot != slots.end() && song->hasArtistInRole(person, views[slot->second]))
                    add(*song, sums[slot->second]);
            }
        }
        album->setProfileFromSums(albumSum.sums, albumSum.analysed, statistics);
    }
    // Albums of no artist of the list.
    for (const auto& album : allAlbums) {
        if (!std::binary_search(albums.begin(), albums.end(), album.get(),
                                std::less<const Album*>()))
            album->updateProfile(library);
    }
    for (size_t i = 0; i < artists.size(); ++i)
        artists[i]->setProfileFromSums(sums[i].songs, sums[i].sums, sums[i].analysed, statistics);
}

} // namespace

void Library::updateStatistics()
{
    // The values of the analysed songs are gathered into one block on the first pass, so that
    // the second pass (the spread around the mean) reads them in order rather than visiting
    // every song record again.
    std::vector<std::array<int16_t, kAnalysisValueCount>> values;
    values.reserve(songs_.size());
    std::array<double, kAnalysisValueCount> sums{};
    for (size_t i = 0; i < songs_.size(); ++i) {
        if (i + 8 < songs_.size())
            __builtin_prefetch(&songs_[i + 8]->flags);
        const FileSong& song = *songs_[i];
        if (!song.isAnalysed())
            continue;
        values.push_back(song.values);
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song.values[c];
    }
    const size_t analysed = values.size();
    LibraryStatistics computed;
    if (analysed > 0) {
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.means[c] = sums[c] / static_cast<double>(analysed);
    }
    if (analysed >= 2) {
        std::array<double, kAnalysisValueCount> squares{};
        for (const auto& songValues : values) {
            for (int c = 0; c < kAnalysisValueCount; ++c) {
                const double d = songValues[c] - computed.means[c];
                squares[c] += d * d;
            }
        }
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.deviations[c] = std::sqrt(squares[c] / static_cast<double>(analysed - 1));
    }
    if (analysed < kMinimumAnalysedSongs || artists_.size() < kMinimumGroups ||
        albums_.size() < kMinimumGroups) {
        computed.means = defaultAnalysisMeans;
        computed.deviations = defaultAnalysisDeviations;
    }
    statistics_ = computed;
    updateGroupProfiles(*this, artists_, albums_);
}

} // namespace sonavix
