// The library cache file: the whole library in one versioned, big-endian file.
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/NameRules.h"
#include "platform/Random.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace sonavix {

namespace {

constexpr std::u16string_view kSavingSuffix = u"-saving";
constexpr std::u16string_view kCreateFailed = u"Error creating updated cache.";
constexpr std::u16string_view kReplaceRefused = u"Unable to delete cache for updating.";
constexpr std::u16string_view kRenameFailed = u"Error renaming updated cache.";

// The least a record of each list takes in the file, so that no count promises more records
// than the rest of the file can hold.
constexpr uint64_t kFolderBytes = 4;     // a path, two flags
constexpr uint64_t kFolderPathBytes = 2; // a path alone
constexpr uint64_t kPlaylistBytes = 17;  // version, name, path, time, entry count
constexpr uint64_t kFilterBytes = 6;     // version, match flag, rule count
constexpr uint64_t kGenreBytes = 2;
constexpr uint64_t kSongBytes = 116; // the oldest form without date, attributes or print

uint64_t artistBytes(int version)
{
    return version >= 13 ? 10 : 2;
}

uint64_t albumBytes(int version)
{
    return version <= 4 ? 10 : 6;
}

void setReason(Library::LoadAnswer* answer, std::string text)
{
    if (answer)
        answer->reason = std::move(text);
}

void logIfErrorLogging(std::u16string_view text)
{
    if (applicationLog().errorLogging.load())
        writeLog(std::time(nullptr), text);
}

int64_t modificationTime(const std::u16string& path)
{
    struct stat status;
    if (::stat(wideToUtf8(path).c_str(), &status) != 0)
        return 0;
    return static_cast<int64_t>(status.st_mtime);
}

// A cache that exists but may not be replaced: not a regular file (or a link to one), or
// marked read-only.
bool isProtected(const std::u16string& path)
{
    struct stat status;
    if (::stat(wideToUtf8(path).c_str(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return true;
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::unique_ptr<Library> Library::load(const std::u16string& path, bool secondary,
                                       const LibrarySettings& settings, ListenerContext ctx,
                                       LoadAnswer* answer, const DeviceRegistry* devices)
{
    // Mixes made after a load differ from run to run.
    seedRandom(static_cast<unsigned>(std::time(nullptr)));
    FileDataInput in;
    if (!in.open(path)) {
        setReason(answer, "cannot open the file");
        return nullptr;
    }
    // The songs' print values stay in the file, which a descriptor of its own keeps open.
    const PrintFileLease printFile(::fcntl(in.descriptor(), F_DUPFD_CLOEXEC, 0));
    std::unique_ptr<Library> library = loadFrom(in, path, secondary, settings, ctx, answer,
                                                printFile ? &printFile : nullptr, devices);
    in.close();
    if (library)
        library->modifiedTime = modificationTime(path);
    return library;
}

std::unique_ptr<Library> Library::loadFrom(DataInput& in, std::u16string_view cachePath,
                                           bool secondary, const LibrarySettings& settings,
                                           ListenerContext ctx, LoadAnswer* answer,
                                           const PrintFileLease* printFile,
                                           const DeviceRegistry* devices)
{
    const int version = in.readByte();
    if (in.failed()) {
        setReason(answer, "empty file");
        return nullptr;
    }
    if (version == 0) {
        setReason(answer, "version 0");
        return nullptr;
    }
    if (version > kLibraryCacheVersion) {
        if (answer)
            answer->newerVersion = true;
        setReason(answer, "newer version " + std::to_string(version));
        return nullptr;
    }
    // Caches of version 9 and older hold their texts in the legacy 8-bit code page.
    in.setLegacyText(version <= 9);
    auto library = std::make_unique<Library>(settings);
    library->secondary = secondary;
    library->setCachePath(cachePath);
    library->printFileBeingRead_ = printFile;
    library->deviceKinds_ = devices;
    struct Forget {
        const PrintFileLease*& file;
        ~Forget() { file = nullptr; }
    } forget{library->printFileBeingRead_};
    try {
        library->read(in, version, ctx);
        if (!secondary && !in.failed())
            library->finishLoad();
    } catch (const std::exception& e) {
        logIfErrorLogging(u"Error loading cache.");
        in.setLegacyText(false);
        setReason(answer, e.what());
        return nullptr;
    } catch (...) {
        logIfErrorLogging(u"Error loading cache.");
        in.setLegacyText(false);
        setReason(answer, "unknown failure");
        return nullptr;
    }
    in.setLegacyText(false);
    if (in.failed()) {
        setReason(answer, in.error());
        return nullptr;
    }
    return library;
}

void Library::finishLoad()
{
    if (!analysisPending) {
        analysisPending = std::any_of(songs_.begin(), songs_.end(), [](const auto& song) {
            return (song->flags & SongFlag::kAnalysedHere) ||
                   !(song->flags & (SongFlag::kUnanalyzable | SongFlag::kConfirmed));
        });
    }
    updateStatistics();
    // Artists that no song's album names any more. Nobody listens to a library that is still
    // loading, so they go without notice, in one pass.
    std::erase_if(artists_,
                  [](const std::unique_ptr<Artist>& artist) { return artist->albums().empty(); });
}

void Library::read(DataInput& in, int version, ListenerContext ctx)
{
    const auto now = static_cast<int64_t>(std::time(nullptr));
    needsRefresh = version < 19;
    legacyAlbumNumbers_.clear();
    if (version < 1 || version > kLibraryCacheVersion) {
        in.setError("Bad version");
        return;
    }
    readHeader(in, version);
    readRecords(in, version, ctx);
    legacyAlbumNumbers_.clear();
    if (in.failed())
        return;
    if (version < 7) {
        for (const auto& song : songs_)
            song->dateAdded = now;
        // Saved again in the current version.
        touch(false);
    }
    if (!exactNames_)
        mergeEqualArtists();
    // The artist list is searched by halves: put it in the library's order whatever order
    // the file had (the order of a file this library wrote stays as it is).
    const auto artistOrder = [this](const std::unique_ptr<Artist>& a,
                                    const std::unique_ptr<Artist>& b) {
        return artistSortsBefore(*a, *b);
    };
    if (!std::is_sorted(artists_.begin(), artists_.end(), artistOrder))
        std::stable_sort(artists_.begin(), artists_.end(), artistOrder);
    const auto albumOrder = [](const std::unique_ptr<Album>& a, const std::unique_ptr<Album>& b) {
        return compareAlbums(*a, *b);
    };
    if (!std::is_sorted(albums_.begin(), albums_.end(), albumOrder))
        std::stable_sort(albums_.begin(), albums_.end(), albumOrder);
}

void Library::readHeader(DataInput& in, int version)
{
    if (version >= 22)
        albumsByFolder = in.readBoolean();
    if (version >= 21 && in.readBoolean()) {
        if (!deviceKinds_)
            throw std::runtime_error("Unsupported device");
        adoptDevice(deviceKinds_->createFromStream(in));
    }
    if (version >= 19)
        reservedNumber = static_cast<int32_t>(in.readLong());
    if (version >= 15)
        monitorContinuously = in.readBoolean();
    if (version >= 14) {
        scanAtStartup = in.readBoolean();
        const int32_t count = in.readInt();
        const bool withFlags = version >= 16;
        if (in.checkCount(count, withFlags ? kFolderBytes : kFolderPathBytes)) {
            for (int32_t i = 0; i < count && !in.failed(); ++i) {
                MusicFolder folder;
                folder.path = in.readUTF();
                folder.scan = withFlags ? in.readBoolean() : scanAtStartup;
                folder.monitor = withFlags ? in.readBoolean() : monitorContinuously;
                musicFolders.push_back(std::move(folder));
            }
        }
    }
    if (version >= 12) {
        const int32_t playlistCount = in.readInt();
        if (in.checkCount(playlistCount, kPlaylistBytes)) {
            for (int32_t i = 0; i < playlistCount && !in.failed(); ++i) {
                auto playlist = std::make_unique<UserPlaylist>();
                playlist->read(in);
                addPlaylist(std::move(playlist));
            }
        }
        const int32_t filterCount = in.readInt();
        if (in.checkCount(filterCount, kFilterBytes)) {
            for (int32_t i = 0; i < filterCount && !in.failed(); ++i) {
                auto filter = std::make_unique<SongFilter>();
                filter->read(in);
                addFilter(std::move(filter));
            }
        }
    }
    if (version >= 11 && version <= 18)
        in.readInt();
    if (version >= 9)
        exactNames_ = in.readInt() != 0;
    if (version == 6 || version == 7) {
        in.readBoolean();
        in.readLong();
        analysisPending = in.readBoolean();
        in.readLong();
    } else if (version == 4 || version == 5) {
        analysisPending = in.readBoolean();
        in.readLong();
        in.readLong();
    } else if (version == 3) {
        in.readLong();
        in.readLong();
    } else if (version == 2) {
        in.readLong();
    }
}

void Library::readRecords(DataInput& in, int version, ListenerContext ctx)
{
    const int32_t genreCount = in.readInt();
    if (!in.checkCount(genreCount, kGenreBytes))
        return;
    for (int32_t i = 0; i < genreCount && !in.failed(); ++i) {
        auto genre = std::make_unique<Genre>();
        genre->index = genreCounter_++;
        genre->readName(in);
        genres_.push_back(std::move(genre));
    }

    const int32_t artistCount = in.readInt();
    if (!in.checkCount(artistCount, artistBytes(version)))
        return;
    artists_.reserve(static_cast<size_t>(artistCount));
    for (int32_t i = 0; i < artistCount && !in.failed(); ++i) {
        auto artist = std::make_unique<Artist>(std::u16string(), settings());
        artist->read(in, version);
        artists_.push_back(std::move(artist));
    }

    const int32_t albumCount = in.readInt();
    if (!in.checkCount(albumCount, albumBytes(version)))
        return;
    albums_.reserve(static_cast<size_t>(albumCount));
    for (int32_t i = 0; i < albumCount && !in.failed(); ++i) {
        std::unique_ptr<Album> album = newAlbum();
        album->read(in, version, version <= 4 ? &legacyAlbumNumbers_ : nullptr);
        albums_.push_back(std::move(album));
    }

    // One table of shared texts serves the songs and the lyrics index.
    SharedStringReadTable table;
    const int32_t songCount = in.readInt();
    if (!in.checkCount(songCount, kSongBytes))
        return;
    songs_.reserve(static_cast<size_t>(songCount));
    // Every song brings its file name into the pool, most albums a folder.
    pool_.reserve(static_cast<size_t>(songCount) + albums_.size());
    for (int32_t i = 0; i < songCount && !in.failed(); ++i) {
        auto song = std::make_unique<FileSong>();
        song->read(in, version, *this, table, ctx);
        appendSong(std::move(song));
    }
    // Given back, not only emptied: it held a place for every song.
    pooledShared_ = std::vector<const PooledText*>();
    if (version >= 20 && !in.failed() && in.readBoolean())
        lyricsIndex_ = LyricsIndex::read(in, songList(), table);
}

void Library::mergeEqualArtists()
{
    const auto order = [](const std::unique_ptr<Artist>& a, const std::unique_ptr<Artist>& b) {
        return compareArtistSort(*a, *b);
    };
    if (!std::is_sorted(artists_.begin(), artists_.end(), order))
        std::stable_sort(artists_.begin(), artists_.end(), order);
    // Each later artist of a run whose sort names are equal by the name rules is a duplicate
    // of the run's first.
    std::unordered_map<const Artist*, Artist*> keptFor;
    for (size_t first = 0; first < artists_.size();) {
        size_t next = first + 1;
        while (next < artists_.size() &&
               compareNames(artists_[next]->sortName(), artists_[first]->sortName()) == 0) {
            keptFor.emplace(artists_[next].get(), artists_[first].get());
            ++next;
        }
        first = next;
    }
    if (keptFor.empty())
        return;
    const auto kept = [&keptFor](Artist* artist) {
        const auto found = keptFor.find(artist);
        return found == keptFor.end() ? artist : found->second;
    };
    for (const auto& song : songs_) {
        if (Artist* replacement = kept(song->artist); replacement != song->artist) {
            song->artist = replacement;
            if (song->album())
                replacement->addAlbum(song->album());
        }
        if (!song->attributes_)
            continue;
        for (SongAttribute& attribute : *song->attributes_) {
            if (!attribute.artist)
                continue;
            if (Artist* replacement = kept(attribute.artist); replacement != attribute.artist) {
                attribute.artist = replacement;
                if (song->album())
                    replacement->addAlbum(song->album());
            }
        }
    }
    std::erase_if(artists_, [&keptFor](const std::unique_ptr<Artist>& artist) {
        return keptFor.count(artist.get()) != 0;
    });
    if (!secondary)
        touch(false);
}

void Library::adoptDevice(std::unique_ptr<DeviceThunk> record)
{
    ownedDevice_ = std::move(record);
    device = ownedDevice_.get();
}

void Library::write(DataOutput& out, PrintWriting* prints) const
{
    out.writeBoolean(albumsByFolder);
    out.writeBoolean(device != nullptr);
    if (device)
        DeviceThunk::writeDevice(out, *device);
    out.writeLong(settings().reservedNumber.load());
    out.writeBoolean(monitorContinuously);
    out.writeBoolean(scanAtStartup);
    out.writeInt(static_cast<int32_t>(musicFolders.size()));
    for (const MusicFolder& folder : musicFolders) {
        out.writeUTF(folder.path);
        out.writeBoolean(folder.scan);
        out.writeBoolean(folder.monitor);
    }
    const auto shown = std::count_if(playlists_.begin(), playlists_.end(),
                                     [](const auto& playlist) { return !playlist->hidden; });
    out.writeInt(static_cast<int32_t>(shown));
    for (const auto& playlist : playlists_) {
        if (!playlist->hidden)
            playlist->write(out);
    }
    out.writeInt(static_cast<int32_t>(filters_.size()));
    for (const auto& filter : filters_)
        filter->write(out);
    out.writeInt(exactNames_ ? 1 : 0);
    out.writeInt(static_cast<int32_t>(genres_.size()));
    for (const auto& genre : genres_)
        genre->writeName(out);
    out.writeInt(static_cast<int32_t>(artists_.size()));
    for (const auto& artist : artists_)
        artist->write(out);
    out.writeInt(static_cast<int32_t>(albums_.size()));
    for (const auto& album : albums_)
        album->write(out);
    Positions positions;
    positions.artists.reserve(artists_.size());
    for (size_t i = 0; i < artists_.size(); ++i)
        positions.artists.emplace(artists_[i].get(), static_cast<int>(i));
    positions.albums.reserve(albums_.size());
    for (size_t i = 0; i < albums_.size(); ++i)
        positions.albums.emplace(albums_[i].get(), static_cast<int>(i));
    writePositions_ = &positions;
    struct Forget {
        std::atomic<const Positions*>& positions;
        ~Forget() { positions = nullptr; }
    } forget{writePositions_};
    // One table of shared texts serves the songs and the lyrics index.
    SharedStringWriteTable table;
    out.writeInt(static_cast<int32_t>(songs_.size()));
    if (prints)
        prints->places.reserve(songs_.size());
    for (const auto& song : songs_)
        song->write(out, *this, table, prints);
    out.writeBoolean(lyricsIndex_ != nullptr);
    if (lyricsIndex_)
        lyricsIndex_->write(out, songList(), table);
}

bool Library::save(const std::u16string& path, PrintWriting* prints)
{
    FileDataOutput out;
    if (!out.open(path))
        return false;
    // Songs name their genre by its position.
    for (size_t i = 0; i < genres_.size(); ++i)
        genres_[i]->index = static_cast<int>(i);
    if (listener_)
        listener_->genresReindexed();
    // Prints that lie in a cache file are read a block of it at a time, whoever asks.
    PrintWriting ownPrints;
    try {
        out.writeByte(kLibraryCacheVersion);
        write(out, prints ? prints : &ownPrints);
        out.sync();
        out.close();
    } catch (...) {
        out.close();
        logIfErrorLogging(u"Error saving cache.");
        return false;
    }
    if (out.failed()) {
        logIfErrorLogging(u"Error saving cache.");
        return false;
    }
    return true;
}

bool Library::saveReplacing(ListenerContext ctx)
{
    if (cachePath_.empty())
        return true;
    // The flag too is read under the lock: a scan that is still stopping sets it.
    const AnalysisLockGuard lock(*analysisLock_);
    if (!dirty)
        return true;
    const auto fail = [this, ctx](std::u16string_view message) {
        writeLog(std::time(nullptr), message);
        if (listener_)
            listener_->showMessage(message, ctx);
    };
    const std::u16string saving = cachePath_ + std::u16string(kSavingSuffix);
    const std::string savingName = wideToUtf8(saving);
    ::unlink(savingName.c_str());
    PrintWriting prints;
    if (!save(saving, &prints)) {
        ::unlink(savingName.c_str());
        fail(kCreateFailed);
        return false;
    }
    // Opened before it takes the cache's place: the descriptor then names the file written.
    PrintFileLease written(::open(savingName.c_str(), O_RDONLY | O_CLOEXEC));
    // The new file takes the old one's place in one step: at every moment the cache on disk
    // is the whole old file or the whole new one. A cache marked read-only stays as it is.
    if (isProtected(cachePath_)) {
        ::unlink(savingName.c_str());
        fail(kReplaceRefused);
        return false;
    }
    if (::rename(savingName.c_str(), wideToUtf8(cachePath_).c_str()) != 0) {
        ::unlink(savingName.c_str());
        fail(kRenameFailed);
        return false;
    }
    syncFolderOf(wideToUtf8(cachePath_));
    dirty = false;
    adoptWrittenPrints(written, prints.places);
    return true;
}

void Library::adoptWrittenPrints(const PrintFileLease& file, const std::vector<int64_t>& places)
{
    // The lock is still held: nothing came or went since the songs were written.
    if (places.size() != songs_.size())
        return;
    size_t lost = 0;
    std::vector<SongPrint::GivenUp> givenUp;
    givenUp.reserve(file ? songs_.size() : 0);
    for (size_t i = 0; i < songs_.size(); ++i) {
        FileSong& song = *songs_[i];
        if (!song.print)
            continue;
        if (places[i] < 0) {
            song.print.reset();
            song.flags &= ~SongFlag::kHasPrint;
            ++lost;
        } else if (file) {
            givenUp.push_back(song.print.moveTo(file, static_cast<uint64_t>(places[i])));
        }
    }
    givenUpAtSave_ = std::move(givenUp);
    if (lost > 0)
        writeLog(std::time(nullptr), u"Prints of " + utf8ToWide(std::to_string(lost)) +
                                         u" songs could not be read back from the cache and "
                                         u"were left out.");
}

} // namespace sonavix
