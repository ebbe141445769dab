#pragma once

#include "library/LibrarySettings.h"
#include "library/Profile.h"
#include "library/RecordIds.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class GenreSetFilter;
class Library;
class Song;

// While a cache of version 4 or lower is read, songs name their album by a legacy number;
// the album records enter their numbers here.
using LegacyAlbumNumbers = std::map<int32_t, Album*>;

// One album: its songs in track order, a number that orders it, and its profile. Joining or
// leaving an album keeps the album lists of the songs' artists up to date.
class Album {
public:
    Album();
    Album(const Album&) = delete;
    Album& operator=(const Album&) = delete;
    virtual ~Album();

    int32_t number = 0;  // albums with a number come first, in ascending number; 0 for none
    std::u16string name; // empty for none
    bool hidden = false; // the active filter hides every song of the album
    // Given by recordId(): listings read it without the numbering table's lock.
    RecordNumber recordNumber;

    const Profile* profile() const { return profile_.get(); }
    void setProfile(std::unique_ptr<Profile> profile) { profile_ = std::move(profile); }
    const std::vector<Song*>& songs() const { return songs_; }
    // Creation order: tells albums apart that sort alike.
    uint64_t sequence() const { return sequence_; }
    std::u16string_view sortName() const;

    // Reads the record of a cache of the given version; for version 4 and lower the legacy
    // number goes into the map (the first album with a number keeps it).
    virtual void read(DataInput& in, int version, LegacyAlbumNumbers* legacy = nullptr);
    virtual void write(DataOutput& out) const;

    // Inserts the song before the first song whose track is not smaller, then lets every
    // artist of the song list this album.
    void insertSong(Song* song);
    // When the song is here: removes it, then lets every artist of the song drop albums that
    // no longer hold its songs.
    void removeSong(Song* song);
    void sortByTrack();
    // With 6 songs or more, the profile of the analysed songs (at least 6); none otherwise.
    void updateProfile(const Library& library);
    // updateProfile for the album's songs already added up: the analysed of them (analysed)
    // summing to sums.
    void setProfileFromSums(const std::array<double, kAnalysisValueCount>& sums, int analysed,
                            const LibraryStatistics& statistics);

    // The artist every song has; none when empty or when two songs differ.
    Artist* commonArtist() const;
    int artistCount() const;
    // Whether some song's genre (artist) differs from the first song's; for albums with songs.
    bool hasMixedGenres() const;
    bool hasMixedArtists() const;
    bool hasArtistInAnyRole(const Artist* artist) const;
    bool namesArtist(const Artist* artist, ArtistView view) const;
    bool anyRejected(const GenreSetFilter& test) const;
    // Appends the songs that pass the test (all without one), in track order.
    void collectSongs(std::vector<Song*>& list, const GenreSetFilter* test = nullptr) const;

private:
    // The creation number of the next album of the run.
    static uint64_t nextSequence();

    std::unique_ptr<Profile> profile_;
    std::vector<Song*> songs_;
    uint64_t sequence_;
};

// Negative, zero or positive: numbered albums first by number, then by sort name ignoring
// case, then by creation; 0 only for the same album.
int compareAlbumOrder(const Album& a, const Album& b);
// The order of the library's album list and of every artist's album list.
inline bool compareAlbums(const Album& a, const Album& b)
{
    return compareAlbumOrder(a, b) < 0;
}

// Sorts distinct albums as compareAlbums orders them, each album's number, case-folded sort
// name and creation read once: the records lie apart in memory.
void sortAlbums(std::vector<Album*>& albums);

} // namespace sonavix
