#pragma once

#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/LibraryListener.h"
#include "library/LibrarySettings.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/core/TextPool.h"
#include "library/lyrics/LyricsIndex.h"
#include "library/records/DeviceThunk.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sonavix {

class Print;

// Where a song belongs, as its tags give it: the names of its records and its place on the
// album.
struct SongGrouping {
    std::u16string_view artist{};
    std::u16string_view album{};
    uint8_t track = 0;
    std::u16string_view genre{};
    std::u16string_view composer{};
    std::u16string_view lyricist{};
    std::u16string_view conductor{};
    std::u16string_view orchestra{};
};

// A folder that the controller scans and watches.
struct MusicFolder {
    std::u16string path;
    bool scan = true;    // scan at start-up
    bool monitor = true; // watch for changes
};

// The in-memory model of a music collection: the songs, the artist, album and genre records
// they point to, playlists, filters and music folders. The library owns its records, keeps
// them ordered for lookups by name, removes records no song needs any more and reports
// every creation and removal to its listener. Beyond its analysis lock it has no lock: the user
// interface and one long operation at a time change it; analysis workers change songs only
// under the analysis lock.
//
// A library may have an archive library: a read-only library loaded on demand from
// "archive.vxlib" next to the cache file, which lookups consult when the library itself has
// no confirmed answer.
class Library {
public:
    // The settings must outlive the library, or be replaced (setSettings) before they go.
    explicit Library(const LibrarySettings& settings = LibrarySettings::defaults());
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    virtual ~Library();

    // What the library reads of the settings: the artist view, the print tolerance, the
    // timing switch and the reserved number its cache carries. The controller that shows a
    // library hands it its own.
    const LibrarySettings& settings() const { return *settings_.load(); }
    void setSettings(const LibrarySettings& settings);

    // What a load found besides the library: why there is none, and whether the file was of
    // a newer version than this program writes.
    struct LoadAnswer {
        std::string reason;
        bool newerVersion = false;
    };
    // Loads a library cache file into a library with the settings; none when the file is
    // missing, unreadable, of version 0, of a newer version or damaged, with the reason in
    // the answer when one is asked for. Reseeds the random generator with the time. The
    // device record a cache may hold is read by the registry's kinds (without a registry such
    // a cache does not load), which the library keeps for its archive.
    static std::unique_ptr<Library>
    load(const std::u16string& path, bool secondary,
         const LibrarySettings& settings = LibrarySettings::defaults(), ListenerContext ctx = 0,
         LoadAnswer* answer = nullptr, const DeviceRegistry* devices = nullptr);
    // The same from a stream positioned at the version byte; the library's cache path becomes
    // cachePath (its modified time stays 0). With a print file (the file the stream reads),
    // the songs' print values stay there and are read when wanted.
    static std::unique_ptr<Library>
    loadFrom(DataInput& in, std::u16string_view cachePath, bool secondary,
             const LibrarySettings& settings = LibrarySettings::defaults(), ListenerContext ctx = 0,
             LoadAnswer* answer = nullptr, const PrintFileLease* printFile = nullptr,
             const DeviceRegistry* devices = nullptr);
    // The file whose songs are being read, when their prints stay in it; none otherwise.
    const PrintFileLease* printFileBeingRead() const { return printFileBeingRead_; }
    // Fills this (new) library from the body of a cache of the given version; failures mark
    // the stream failed or throw.
    void read(DataInput& in, int version, ListenerContext ctx = 0);
    // Writes the cache in the current version to the path (on disk when it answers true).
    // Renumbers the genres first.
    // With prints, the songs' prints are read through its reader and their places noted there.
    bool save(const std::u16string& path, PrintWriting* prints = nullptr);
    // The body of the cache in the current version (genre indexes as they are).
    void write(DataOutput& out, PrintWriting* prints = nullptr) const;
    // When dirty and with a cache path: writes "<cache path>-saving" and puts it in the cache
    // file's place in one step, so that the cache on disk is always whole, old or new.
    // Holds the analysis lock throughout. A failure is logged and shown to the listener and
    // leaves the library dirty and the old cache file as it was. False when a save was due
    // and failed.
    bool saveReplacing(ListenerContext ctx = 0);

    // Recomputes the means and deviations of the analysis values over the analysed songs
    // (the built-in defaults for fewer than 100 such songs, 2 artists or 2 albums), then
    // every artist's and every album's profile.
    void updateStatistics();

    // Settings and state kept with the cache.
    bool albumsByFolder = true; // an album name met in another folder makes another album
    bool scanAtStartup = true;
    bool monitorContinuously = true;
    int32_t reservedNumber = 0;
    int64_t modifiedTime = 0; // seconds since 1970: the cache file's, then the last change's
    // The device whose library this is: not owned, unless the library read the device's
    // record from its own cache (adoptDevice).
    DeviceThunk* device = nullptr;
    bool secondary = false;       // an archive library
    bool dirty = false;           // changes not yet saved
    bool analysisPending = false; // some song may need analysis or its upload
    // Whether some song can still be analysed (Song::canStillBeAnalysed): what the questions
    // about unfinished analysis go by, so that songs whose outcome is final, or whose values
    // only wait for the song server, never keep them coming.
    bool hasSongsToAnalyse() const;
    // Read from a cache older than version 19, whose songs miss tags that a refresh would
    // take in.
    bool needsRefresh = false;
    std::vector<MusicFolder> musicFolders;

    // Artists are matched by exact name instead of by the name rules. Set before artists
    // enter the library: the artist list is ordered by it.
    bool exactNames() const { return exactNames_; }
    void setExactNames(bool on) { exactNames_ = on; }

    LibraryListener* listener() const { return listener_; }
    void setListener(LibraryListener* listener) { listener_ = listener; }

    // The lock that the analysis of this library, the changes its workers make and the saving
    // of its cache go under (see AnalysisLock); taking it changes nothing in the library. It
    // is its settings' lock, shared by every library made with them.
    AnalysisLock& analysisLock() const { return *analysisLock_; }

    // The one pooled copy of a folder or file-name text; it lives as long as the library.
    const PooledText& internString(std::u16string_view text) { return pool_.intern(text); }
    // The pooled copy of the shared text at a place of the table being read (see
    // readSharedStringPlace; none for place 0), each distinct text pooled once per load.
    const PooledText* pooledSharedText(const SharedStringReadTable& table, size_t place);

    // The records. At functions take valid positions.
    size_t songCount() const { return songs_.size(); }
    FileSong* songAt(size_t index) const { return songs_[index].get(); }
    size_t artistCount() const { return artists_.size(); }
    Artist* artistAt(size_t index) const { return artists_[index].get(); }
    size_t albumCount() const { return albums_.size(); }
    Album* albumAt(size_t index) const { return albums_[index].get(); }
    size_t genreCount() const { return genres_.size(); }
    Genre* genreAt(size_t index) const { return genres_[index].get(); }
    size_t playlistCount() const { return playlists_.size(); }
    UserPlaylist* playlistAt(size_t index) const { return playlists_[index].get(); }
    size_t filterCount() const { return filters_.size(); }
    SongFilter* filterAt(size_t index) const { return filters_[index].get(); }
    // The songs in list order.
    std::vector<Song*> songList() const;
    // Positions, -1 when absent.
    int indexOfSong(const Song* song) const;
    int indexOfArtist(const Artist* artist) const;
    int indexOfAlbum(const Album* album) const;

    // Lookups and creation. ctx goes to the listener unchanged.
    Artist* findArtist(std::u16string_view name, ListenerContext ctx = 0) const;
    Artist* getArtist(std::u16string_view name, ListenerContext ctx = 0);
    // The album of that name for the song (by folder too, with albumsByFolder), created when
    // absent. An album without songs is never returned.
    Album* getAlbum(std::u16string_view name, const Song* song, ListenerContext ctx = 0);
    // A new empty album, not yet in the list.
    std::unique_ptr<Album> newAlbum() const { return std::make_unique<Album>(); }
    // By name ignoring case.
    Genre* findGenre(std::u16string_view name) const;
    Genre* getGenre(std::u16string_view name, ListenerContext ctx = 0);
    // Folder (without a trailing '/') and file name compared exactly.
    FileSong* findSongByFile(std::u16string_view folder, std::u16string_view fileName) const;
    // Among the artist's songs whose title matches by the name rules and whose length differs
    // by less than 10 seconds: the first confirmed one, else the last analysed one, else the
    // first one; the archive is asked when that is not confirmed.
    Song* findSongByArtistAndTitle(std::u16string_view artistName, std::u16string_view title,
                                   int seconds, ListenerContext ctx = 0);
    // The same choice among the songs other than skip whose print matches.
    Song* findSongByPrint(const Song* skip, const Print& print, ListenerContext ctx = 0);
    UserPlaylist* findPlaylistByPath(std::u16string_view path) const;
    // By exact name.
    SongFilter* findFilter(std::u16string_view name) const;
    // Appends the names of the other filters whose rules refer to the filter.
    void filtersReferringTo(const SongFilter& filter, std::vector<std::u16string>& names) const;
    // Appends, in library order, the names of the other filters that do not refer to the filter
    // (directly or through the filters they name): those a rule of it may name without a cycle.
    void collectReferableFilters(const SongFilter& filter,
                                 std::vector<std::u16string>& names) const;
    // Appends the unanalyzable songs that are not excluded, then sorts the list by
    // compareSongs.
    void unanalyzableSongs(std::vector<Song*>& list) const;
    // The proposed name trimmed (the default name when that is empty), numbered " 2", " 3",
    // ... until no playlist other than self has it.
    std::u16string makeUniqueName(std::u16string_view proposed, std::u16string_view defaultName,
                                  const UserPlaylist* self) const;

    // Records entering the library; the library owns them from here on. A song must already
    // be linked to its genre, artist and album records.
    FileSong* appendSong(std::unique_ptr<FileSong> song);
    UserPlaylist* addPlaylist(std::unique_ptr<UserPlaylist> playlist);
    SongFilter* addFilter(std::unique_ptr<SongFilter> filter);
    // Takes the filter out of the list and hands it to the caller; none when it is not listed.
    std::unique_ptr<SongFilter> takeFilter(const SongFilter* filter);

    // Changes. Each removal tells the listener and then deletes the record; false when the
    // record is not in the library.
    bool removeSong(Song* song, ListenerContext ctx = 0);
    bool removePlaylist(UserPlaylist* playlist, ListenerContext ctx = 0);
    bool removeAlbum(Album* album, ListenerContext ctx = 0);
    bool removeArtist(Artist* artist, ListenerContext ctx = 0);
    // Also false while a song has the genre.
    bool removeGenreIfUnused(Genre* genre, ListenerContext ctx = 0);

    // Puts the song under the records of these names (each created when absent), then removes
    // the records it leaves that no song needs any more and brings the artists' genre lists up
    // to date: the artist and the album (by folder too, with albumsByFolder), the track (the
    // album keeps its songs in track order), the genre, and the composer, lyricist, conductor
    // and orchestra (an empty name: no such role). True when the artist, the album, the genre
    // or a role changed.
    bool regroupSong(Song& song, const SongGrouping& grouping, ListenerContext ctx = 0);
    // Shows the records of a song that has just entered the library as applying the filter
    // would, telling the listener of every record that appears.
    void showAddedSong(Song& song, ListenerContext ctx = 0);

    SongFilter* activeFilter() const { return activeFilter_; }
    // Makes the filter (not owned; none for no filter) the active one and applies it.
    void setFilter(SongFilter* filter);
    // Recomputes which songs are excluded and which genres, artists and albums are hidden.
    void applyFilter();

    // Marks the library changed now.
    void touch(bool pendingAnalysis);
    // Counts the changes of the library: every operation of the library that adds, removes,
    // regroups or filters records, and every touch, adds one. Readers that keep something
    // derived from the library (sorted listings) rebuild it when the count moved on.
    uint64_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }
    void noteChange() { changeCount_.fetch_add(1, std::memory_order_acq_rel); }
    const std::u16string& cachePath() const { return cachePath_; }
    void setCachePath(std::u16string_view path) { cachePath_ = path; }
    // The listener's answer; 0 without a listener.
    int notifySongStatus(Song* song, int status, ListenerContext ctx = 0);

    // A new library playlist from a playlist file (with create), or none: none as well when
    // the library has a playlist of that file already, which is then marked found.
    UserPlaylist* loadPlaylistFile(const std::u16string& path, bool create,
                                   ListenerContext ctx = 0);
    // Reads the playlist's file into entries without songs, unless its entries are loaded;
    // false when the file cannot be read.
    bool loadPlaylistContents(UserPlaylist& playlist);

    // Loads the archive library once, when it is wanted, exists and this library is not an
    // archive itself.
    void loadArchive(ListenerContext ctx = 0);
    void unloadArchive();
    Library* archive() const { return archive_.get(); }

    const LibraryStatistics& statistics() const { return statistics_; }
    LibraryStatistics& statistics() { return statistics_; }
    // Profiles against this library's statistics.
    std::unique_ptr<Profile> profileOf(std::span<Song* const> songs, int minimum) const;
    std::unique_ptr<Profile> standardizeMeans(const double* rawMeans, int32_t count) const;

    // Makes the device this library's device and owner of its record.
    void adoptDevice(std::unique_ptr<DeviceThunk> record);
    // Hands the ownership of the device record to the caller (the device list); the library
    // keeps pointing at it. None when the library does not own its record.
    std::unique_ptr<DeviceThunk> releaseDevice() { return std::move(ownedDevice_); }

    LyricsIndex* lyricsIndex() const { return lyricsIndex_.get(); }
    void setLyricsIndex(std::unique_ptr<LyricsIndex> index) { lyricsIndex_ = std::move(index); }

    // Filled by the album records of an old cache while it loads; empty otherwise.
    LegacyAlbumNumbers& legacyAlbumNumbers() { return legacyAlbumNumbers_; }
    const LegacyAlbumNumbers& legacyAlbumNumbers() const { return legacyAlbumNumbers_; }

protected:
    // Loads the archive file as a secondary library.
    virtual std::unique_ptr<Library> readArchive(const std::u16string& path, ListenerContext ctx);

private:
    // The first position whose artist does not sort before the name, and whether the artist
    // there matches it.
    size_t artistPosition(const Artist& probe) const;
    bool artistMatches(const Artist& listed, const Artist& probe) const;
    bool artistSortsBefore(const Artist& a, const Artist& b) const;
    // The steps of regroupSong; the first answers the artist the song left when that is
    // still in the library.
    Artist* setSongArtistAndAlbum(Song& song, std::u16string_view artistName,
                                  std::u16string_view albumName, bool& changed,
                                  ListenerContext ctx);
    bool setSongGenre(Song& song, std::u16string_view name, ListenerContext ctx);
    bool setSongRole(Song& song, int type, std::u16string_view name, ListenerContext ctx);
    // Clears the song's links to a record that is being deleted with it.
    static void dropArtistLinks(Song& song, const Artist* artist);
    // Cache reading.
    void readHeader(DataInput& in, int version);
    void readRecords(DataInput& in, int version, ListenerContext ctx);
    void mergeEqualArtists();
    void finishLoad();
    // After a cache file was written and put in place: each song's print refers to its place
    // there (an in-memory print gives its memory back), and a song whose print could not be
    // written loses it and its flag.
    void adoptWrittenPrints(const PrintFileLease& file, const std::vector<int64_t>& places);

    TextPool pool_;

    // Replaced on the UI thread while workers read the library.
    std::atomic<const LibrarySettings*> settings_;
    std::vector<std::unique_ptr<Artist>> artists_;
    std::vector<std::unique_ptr<Album>> albums_;
    std::vector<std::unique_ptr<UserPlaylist>> playlists_;
    std::vector<std::unique_ptr<SongFilter>> filters_;
    std::vector<std::unique_ptr<Genre>> genres_;
    std::vector<std::unique_ptr<FileSong>> songs_;

    SongFilter* activeFilter_ = nullptr;
    LibraryStatistics statistics_;
    std::unique_ptr<LyricsIndex> lyricsIndex_;
    bool exactNames_ = false;
    bool archiveWanted_ = true;
    std::unique_ptr<Library> archive_;
    int genreCounter_ = 0;
    LibraryListener* listener_ = nullptr;
    std::shared_ptr<AnalysisLock> analysisLock_;
    std::atomic<uint64_t> changeCount_{0};
    std::u16string cachePath_;
    LegacyAlbumNumbers legacyAlbumNumbers_;
    // The pooled texts of the shared-text table being read, by place; empty between loads.
    std::vector<const PooledText*> pooledShared_;
    const PrintFileLease* printFileBeingRead_ = nullptr;
    const DeviceRegistry* deviceKinds_ = nullptr; // reads device records; none: none are read
    // What the songs' prints gave up at the last save, kept until the next one: a thread that
    // read a print without the lock just before may still be using it.
    std::vector<SongPrint::GivenUp> givenUpAtSave_;
    std::unique_ptr<DeviceThunk> ownedDevice_;
    // While the cache is written, songs name their artists and albums by position a great many
    // times: the positions are looked up here then.
    struct Positions {
        std::unordered_map<const Artist*, int> artists;
        std::unordered_map<const Album*, int> albums;
    };
    mutable std::atomic<const Positions*> writePositions_{nullptr};
};

// The path without one trailing '/'.
std::u16string_view normalizeFolderPath(std::u16string_view path);
// True when a sorts before b: by the artists' sort names, the albums' sort names, the sort
// titles, then the folders, each by the name rules.
bool compareSongs(const Song& a, const Song& b);
void setFlagBits(Song& song, uint32_t bits, bool on);

// Whether the path names an existing folder (links followed).
bool isDirectory(std::u16string_view path);

} // namespace sonavix
