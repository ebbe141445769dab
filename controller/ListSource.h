#pragma once

#include "library/GenreSetFilter.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class GoneRecord;
class MusicClient;
class Song;

// What the song list shows: where its songs come from, its title, how it follows removals
// from the library, and a copy of itself for the navigation history.
class ListSource {
public:
    static constexpr int kAlbums = 0;
    static constexpr int kArtists = 1;
    static constexpr int kSongList = 2;
    static constexpr int kMix = 3;

    virtual ~ListSource() = default;
    // Replaces the contents of out by the source's songs, in the source's order.
    virtual void collectSongs(MusicClient& client, std::vector<Song*>& out) = 0;
    virtual bool listFlag() const { return false; }
    virtual std::u16string title() const = 0;
    virtual void genreRemoved(const Genre*) {}
    virtual void artistRemoved(const Artist*) {}
    virtual void albumRemoved(const Album*) {}
    virtual void songRemoved(const Song*) {}
    // Many songs at once, in one pass over the source's own lists.
    virtual void songsRemoved(const std::unordered_set<const Song*>& gone)
    {
        for (const Song* song : gone)
            songRemoved(song);
    }
    // The removal pass: the record leaves the source, through the operation of its kind.
    void forget(const GoneRecord& gone);
    virtual std::unique_ptr<ListSource> clone() const = 0;
    virtual int kind() const = 0;
};

// The songs of a set of albums, as the panes let them through.
class AlbumListSource : public ListSource {
public:
    explicit AlbumListSource(std::vector<Album*> albums);
    void collectSongs(MusicClient& client, std::vector<Song*>& out) override;
    std::u16string title() const override;
    void albumRemoved(const Album* album) override;
    std::unique_ptr<ListSource> clone() const override;
    int kind() const override { return kAlbums; }

    std::vector<Album*> albums;
    bool someHidden = false;
    int shownCount = 0;
    int totalCount = 0;
};

// The songs of a set of artists: the chosen ones, of which the current ones are those still
// listed in the artist pane.
class ArtistListSource : public ListSource {
public:
    explicit ArtistListSource(std::vector<Artist*> artists);
    ArtistListSource(std::vector<Artist*> chosen, std::vector<Artist*> current);
    void collectSongs(MusicClient& client, std::vector<Song*>& out) override;
    // The albums of the current artists, for the album pane.
    void collectAlbums(MusicClient& client, std::vector<Album*>& out) const;
    std::u16string title() const override;
    void artistRemoved(const Artist* artist) override;
    std::unique_ptr<ListSource> clone() const override;
    int kind() const override { return kArtists; }

    std::vector<Artist*> chosenArtists;
    std::vector<Artist*> currentArtists;
    bool someHidden = false;
    int shownCount = 0;
    int totalCount = 0;
};

// A named list of songs.
class SongListSource : public ListSource {
public:
    explicit SongListSource(std::vector<Song*> songs);
    SongListSource(std::u16string name, std::vector<Song*> songs);
    void collectSongs(MusicClient& client, std::vector<Song*>& out) override;
    bool listFlag() const override { return flag; }
    std::u16string title() const override { return name; }
    void songRemoved(const Song* song) override;
    void songsRemoved(const std::unordered_set<const Song*>& gone) override;
    std::unique_ptr<ListSource> clone() const override;
    int kind() const override { return kSongList; }

    std::u16string name;
    bool flag = false;
    // The duplicates list: the song list offers to ignore duplicates.
    bool duplicatesFlag = false;
    std::vector<Song*> songs;
};

// A mix: its songs, the seeds it was made from and the user's additions and removals.
class MixListSource : public SongListSource {
public:
    MixListSource(std::vector<Song*> seeds, std::vector<Song*> songs, int restrictToGenres,
                  int style);
    void songRemoved(const Song* song) override;
    void songsRemoved(const std::unordered_set<const Song*>& gone) override;
    std::unique_ptr<ListSource> clone() const override;
    int kind() const override { return kMix; }

    bool isSeedSong(const Song* song) const;
    bool isIncludedSong(const Song* song) const;
    void addSeedSong(Song* song) { seeds.push_back(song); }
    void addIncludedSong(Song* song) { includedSongs.push_back(song); }
    // The user took the song out (alone, or with its album).
    void excludeSong(Song* song);
    void excludeAlbumSong(Song* song);

    std::vector<Song*> seeds;
    std::vector<Song*> includedSongs;
    std::vector<Song*> removedSongs;
    std::vector<Song*> removedAlbumSongs;
    int restrictToGenres = 0;
    int style = 0;
};

// Whether a song passes the genre pane and the artist pane's selection (the album pane's
// popup menu asks it of albums).
class PaneSelectionFilter : public GenreSetFilter {
public:
    explicit PaneSelectionFilter(const MusicClient& client) : client_(client) {}
    bool accepts(const Song& song) const override;

private:
    const MusicClient& client_;
};

// The order of the artist source: sort titles by the name rules, then the songs' identity so
// that the entries of one song stand together.
bool compareSongsForArtistSource(const Song* a, const Song* b);

} // namespace sonavix
