#pragma once

#include "library/LibrarySettings.h"
#include "library/Profile.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Genre;
class GenreSetFilter;
class Library;
class Song;

// One performer, composer, conductor, lyricist or orchestra: the same record serves every
// role a song can name. Which songs count as the artist's follows the artist view mode of the
// settings its library hands it.
class Artist {
public:
    static constexpr uint8_t kHidden = 0x1;
    // The stored server profile: 35 means, then the number of songs they came from.
    using ServerProfile = std::array<double, kAnalysisValueCount + 1>;

    Artist() = default;
    explicit Artist(std::u16string artistName,
                    const LibrarySettings& settings = LibrarySettings::defaults())
        : name(std::move(artistName)), settings_(&settings)
    {
    }
    Artist(const Artist&) = delete;
    Artist& operator=(const Artist&) = delete;
    ~Artist();

    std::u16string name;
    int32_t songCount = 0; // at the last recomputeProfile
    uint8_t flags = 0;
    int64_t serverTime = 0; // seconds since 1970 of the server's data; 0 or less for none
    int32_t type = 0;
    int32_t serverId = 0;
    std::unique_ptr<ServerProfile> storedProfile;

    bool isHidden() const { return (flags & kHidden) != 0; }
    // The settings whose artist view decides which songs count as the artist's.
    void setSettings(const LibrarySettings& settings) { settings_.store(&settings); }
    // The view mode that decides which songs count as the artist's.
    ArtistView viewMode() const { return settings_.load()->artistViewMode.load(); }
    void setHidden(bool hidden);
    std::u16string_view sortName() const;

    const Profile* currentProfile() const { return currentProfile_.get(); }
    void setCurrentProfile(std::unique_ptr<Profile> profile);
    // Genres of the artist's songs, in order of discovery.
    const std::vector<Genre*>& genres() const { return genres_; }
    // Albums holding songs of the artist, in album order.
    const std::vector<Album*>& albums() const { return albums_; }

    // Reads the record of a cache of the given version; an empty name fails the stream with
    // "Artist".
    void read(DataInput& in, int version);
    void write(DataOutput& out) const;

    // Nothing when the album is listed; otherwise inserts it at its place in album order.
    void addAlbum(Album* album);
    // Drops every album that holds no song naming the artist in any role.
    void pruneAlbums();
    // Appends the artist's songs under the artist view mode, album by album, each album in
    // track order, passing the test when one is given.
    void songs(std::vector<Song*>& list, const GenreSetFilter* test = nullptr) const;
    // songs(), and counts every song of the artist under the view mode into total, passing the
    // test or not.
    void gatherSongs(std::vector<Song*>& list, const GenreSetFilter* test, int& total) const;
    // True when a song of the artist (under the view mode, not excluded) fails the test.
    bool anySongRejected(const GenreSetFilter& test) const;
    // Adds the song's genre when the song is not excluded and the genre is not listed.
    void noteSongGenre(const Song& song);
    void rebuildGenres();
    // Drops the genre from the genre list (a genre that leaves the library).
    void forgetGenre(const Genre* genre);
    void recomputeProfile(const Library& library, bool rebuildGenreList);
    // recomputeProfile without the genre list, for songs of the artist already added up: count
    // songs, the analysed of them summing to sums.
    void setProfileFromSums(int32_t count, const std::array<double, kAnalysisValueCount>& sums,
                            int analysed, const LibraryStatistics& statistics);
    // The stored server profile standardised with the given statistics; none without one.
    std::unique_ptr<Profile> serverProfile(const LibraryStatistics& statistics) const;

private:
    // Replaced on the UI thread while workers read the artist.
    std::atomic<const LibrarySettings*> settings_{&LibrarySettings::defaults()};
    std::unique_ptr<Profile> currentProfile_;
    std::vector<Genre*> genres_;
    std::vector<Album*> albums_;
};

// True when a's sort name sorts before b's by the name rules.
bool compareArtistSort(const Artist& a, const Artist& b);
// The sort names by the name rules, then the full names exactly: the order of the library's
// artist list when it matches artists by exact name.
bool compareArtists(const Artist& a, const Artist& b);

// The string-table id of an artist type's text (1 "Individual" ... 20 "Collaboration"); 0 for
// a type without text.
int artistTypeTextId(int type);

} // namespace sonavix
