#include "mix/SimilarityQueries.h"

#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "mix/Measures.h"

#include <algorithm>

namespace sonavix {

namespace {

template <typename Record> struct Scored {
    double score;
    Record* record;
};

// The records of the `count` lowest scores, in ascending order.
template <typename Record>
std::vector<Record*> lowest(std::vector<Scored<Record>>& scored, size_t count)
{
    const auto nearer = [](const Scored<Record>& a, const Scored<Record>& b) {
        return a.score < b.score;
    };
    const size_t kept = std::min(count, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept),
                      scored.end(), nearer);
    std::vector<Record*> records;
    records.reserve(kept);
    for (size_t i = 0; i < kept; ++i)
        records.push_back(scored[i].record);
    return records;
}

const Profile* profileOf(const Artist& artist)
{
    return artist.currentProfile();
}

const Profile* profileOf(const Album& album)
{
    return album.profile();
}

bool isHidden(const Artist& artist)
{
    return artist.isHidden();
}

bool isHidden(const Album& album)
{
    return album.hidden;
}

bool accepted(const GenreSetFilter& filter, const Artist& artist)
{
    return filter.acceptsArtist(artist);
}

bool accepted(const GenreSetFilter& filter, const Album& album)
{
    return filter.acceptsAlbum(album);
}

// Scores every qualifying record of the list; score answers a negative value for a record
// to leave out.
template <typename Record, typename At, typename Score>
std::vector<Record*> query(size_t total, At at, const GenreSetFilter* filter, bool skipHidden,
                           size_t count, Score score)
{
    std::vector<Scored<Record>> scored;
    if (count == 0)
        return {};
    for (size_t i = 0; i < total; ++i) {
        Record* record = at(i);
        const Profile* profile = profileOf(*record);
        if ((skipHidden && isHidden(*record)) || !profile ||
            (filter && !accepted(*filter, *record)))
            continue;
        const double s = score(*profile);
        if (s >= 0.0)
            scored.push_back({s, record});
    }
    return lowest(scored, count);
}

} // namespace

std::vector<Artist*> nearestArtists(const Library& library, const GenreSetFilter* filter,
                                    const Profile& profile, size_t count)
{
    return query<Artist>(
        library.artistCount(), [&library](size_t i) { return library.artistAt(i); }, filter, true,
        count, [&profile](const Profile& other) { return profile.squaredDistance(other); });
}

std::vector<Album*> nearestAlbums(const Library& library, const GenreSetFilter* filter,
                                  const Profile& profile, size_t count)
{
    return query<Album>(
        library.albumCount(), [&library](size_t i) { return library.albumAt(i); }, filter, true,
        count, [&profile](const Profile& other) { return profile.squaredDistance(other); });
}

std::vector<Artist*> rankArtists(const Library& library, const GenreSetFilter* filter, size_t count,
                                 ProfileMeasure& measure)
{
    return query<Artist>(
        library.artistCount(), [&library](size_t i) { return library.artistAt(i); }, filter, false,
        count, [&measure](const Profile& other) { return measure.distance(other); });
}

std::vector<Album*> rankAlbums(const Library& library, const GenreSetFilter* filter, size_t count,
                               ProfileMeasure& measure)
{
    return query<Album>(
        library.albumCount(), [&library](size_t i) { return library.albumAt(i); }, filter, false,
        count, [&measure](const Profile& other) { return measure.distance(other); });
}

} // namespace sonavix
