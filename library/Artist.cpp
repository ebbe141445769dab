#include "library/Artist.h"

#include "library/Album.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/RecordIds.h"
#include "library/Song.h"
#include "library/core/NameRules.h"

#include <algorithm>
#include <cmath>

namespace sonavix {

namespace {

constexpr int kMinimumProfileSongs = 6;

// The song count of a stored server profile as the stream's int; a count that no int holds
// is cut to the nearest one.
int32_t storedSongCount(double count)
{
    if (std::isnan(count))
        return 0;
    const double whole = std::trunc(count);
    if (whole <= -2147483648.0)
        return INT32_MIN;
    if (whole >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(whole);
}

} // namespace

Artist::~Artist()
{
    forgetRecordId(this);
}

void Artist::setHidden(bool hidden)
{
    flags = hidden ? (flags | kHidden) : (flags & ~kHidden);
}

std::u16string_view Artist::sortName() const
{
    return skipLeadingArticle(name);
}

void Artist::setCurrentProfile(std::unique_ptr<Profile> profile)
{
    currentProfile_ = std::move(profile);
}

void Artist::read(DataInput& in, int version)
{
    name = in.readUTF();
    if (name.empty())
        in.setError("Artist");
    if (version < 13)
        return;
    serverTime = in.readLong();
    if (serverTime <= 0)
        return;
    serverId = in.readInt();
    type = in.readInt();
    if (!in.readBoolean())
        return;
    storedProfile = std::make_unique<ServerProfile>();
    for (int c = 0; c < kAnalysisValueCount; ++c)
        (*storedProfile)[c] = in.readDouble();
    (*storedProfile)[kAnalysisValueCount] = in.readInt();
}

void Artist::write(DataOutput& out) const
{
    out.writeUTF(name);
    out.writeLong(serverTime);
    if (serverTime <= 0)
        return;
    out.writeInt(serverId);
    out.writeInt(type);
    out.writeBoolean(storedProfile != nullptr);
    if (!storedProfile)
        return;
    for (int c = 0; c < kAnalysisValueCount; ++c)
        out.writeDouble((*storedProfile)[c]);
    out.writeInt(storedSongCount((*storedProfile)[kAnalysisValueCount]));
}

void Artist::addAlbum(Album* album)
{
    if (std::find(albums_.begin(), albums_.end(), album) != albums_.end())
        return;
    const auto place = std::lower_bound(
        albums_.begin(), albums_.end(), album,
        [](const Album* listed, const Album* added) { return compareAlbums(*listed, *added); });
    albums_.insert(place, album);
}

void Artist::pruneAlbums()
{
    std::erase_if(albums_, [this](const Album* album) { return !album->hasArtistInAnyRole(this); });
}

void Artist::gatherSongs(std::vector<Song*>& list, const GenreSetFilter* test, int& total) const
{
    const ArtistView role = settings_.load()->artistViewMode.load();
    for (const Album* album : albums_) {
        for (Song* song : album->songs()) {
            if (!song->hasArtistInRole(this, role))
                continue;
            ++total;
            if (!test || test->accepts(*song))
                list.push_back(song);
        }
    }
}

void Artist::songs(std::vector<Song*>& list, const GenreSetFilter* test) const
{
    const ArtistView role = settings_.load()->artistViewMode.load();
    for (const Album* album : albums_) {
        for (Song* song : album->songs()) {
            if (song->hasArtistInRole(this, role) && (!test || test->accepts(*song)))
                list.push_back(song);
        }
    }
}

bool Artist::anySongRejected(const GenreSetFilter& test) const
{
    const ArtistView role = settings_.load()->artistViewMode.load();
    for (const Album* album : albums_) {
        for (const Song* song : album->songs()) {
            if (song->hasArtistInRole(this, role) && !song->isExcluded() && !test.accepts(*song))
                return true;
        }
    }
    return false;
}

void Artist::noteSongGenre(const Song& song)
{
    if (song.isExcluded() || !song.genre)
        return;
    if (std::find(genres_.begin(), genres_.end(), song.genre) == genres_.end())
        genres_.push_back(song.genre);
}

void Artist::rebuildGenres()
{
    genres_.clear();
    std::vector<Song*> list;
    songs(list);
    for (const Song* song : list)
        noteSongGenre(*song);
}

void Artist::forgetGenre(const Genre* genre)
{
    std::erase(genres_, genre);
}

void Artist::recomputeProfile(const Library& library, bool rebuildGenreList)
{
    std::vector<Song*> list;
    songs(list);
    std::array<double, kAnalysisValueCount> sums{};
    const int analysed = list.size() >= kMinimumProfileSongs ? sumAnalysedValues(list, sums) : 0;
    setProfileFromSums(static_cast<int32_t>(list.size()), sums, analysed, library.statistics());
    if (rebuildGenreList) {
        genres_.clear();
        for (const Song* song : list)
            noteSongGenre(*song);
    }
}

void Artist::setProfileFromSums(int32_t count, const std::array<double, kAnalysisValueCount>& sums,
                                int analysed, const LibraryStatistics& statistics)
{
    currentProfile_.reset();
    songCount = count;
    if (count >= kMinimumProfileSongs)
        currentProfile_ = profileFromSums(sums, analysed, kMinimumProfileSongs, statistics);
    if (!currentProfile_ && storedProfile)
        currentProfile_ = serverProfile(statistics);
}

std::unique_ptr<Profile> Artist::serverProfile(const LibraryStatistics& statistics) const
{
    if (!storedProfile)
        return nullptr;
    return standardizeMeans(storedProfile->data(),
                            storedSongCount((*storedProfile)[kAnalysisValueCount]), statistics);
}

bool compareArtistSort(const Artist& a, const Artist& b)
{
    return compareNames(a.sortName(), b.sortName()) < 0;
}

bool compareArtists(const Artist& a, const Artist& b)
{
    const int byName = compareNames(a.sortName(), b.sortName());
    if (byName != 0)
        return byName < 0;
    return a.name < b.name;
}

int artistTypeTextId(int type)
{
    switch (type) {
    case 1:
        return 40384; // "Individual"
    case 2:
        return 40385; // "Male"
    case 3:
        return 40386; // "Female"
    case 4:
        return 40387; // "Conductor"
    case 5:
        return 40388; // "Composer"
    case 10:
        return 40389; // "Group"
    case 11:
        return 40390; // "Orchestra"
    case 20:
        return 40391; // "Collaboration"
    default:
        return 0;
    }
}

} // namespace sonavix
