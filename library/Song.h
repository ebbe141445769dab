#pragma once

#include "library/LibraryListener.h"
#include "library/LibrarySettings.h"
#include "library/PatternSource.h"
#include "library/Profile.h"
#include "library/SongField.h"
#include "library/SongPrint.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/Print.h"
#include "library/core/RecordPool.h"
#include "library/core/StreamStrings.h"
#include "library/lyrics/LyricsStats.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class Library;
class PooledText;

// The library cache version that the records write; they read every version from 1 on.
inline constexpr int kLibraryCacheVersion = 22;

// State bits of a song.
struct SongFlag {
    static constexpr uint32_t kConfirmed = 0x1; // "Analyzed" rather than "Identified"
    static constexpr uint32_t kAnalysed = 0x2;  // the analysis values are meaningful
    static constexpr uint32_t kUnanalyzable = 0x4;
    static constexpr uint32_t kHasPrint = 0x8;
    static constexpr uint32_t kAnalysedHere = 0x10;
    static constexpr uint32_t kNoResources = 0x20; // unanalyzable for lack of resources
    static constexpr uint32_t kAddedWithoutValues = 0x40;
    static constexpr uint32_t kRecommended = 0x80; // a recommended song, not in the library
    static constexpr uint32_t kIgnoreDuplicate = 0x100;
    static constexpr uint32_t kHasLyrics = 0x200;
    static constexpr uint32_t kHasAnalysisTag = 0x400;
    static constexpr uint32_t kVariableBitRate = 0x800;
    // Bits that live in memory only and are never saved.
    static constexpr uint32_t kMemoryOnly = 0xF000;
    // Hidden by the active filter: left out of artists' genre lists and genre-set tests.
    static constexpr uint32_t kExcluded = 0x2000;
    static constexpr uint32_t kSeen = 0x4000;        // met by a scan or an addition
    static constexpr uint32_t kWritingTags = 0x8000; // the song's tags are being written
    static constexpr uint32_t kHasPicture = 0x10000;
    static constexpr uint32_t kProtected = 0x20000;
    static constexpr uint32_t kDuplicate = 0x80000;
};

// A song's state flags (SongFlag bits), read as a plain number. Every change of the bits adds
// one to a count kept for the whole process: a reader that derives figures from the flags of
// many songs (the list status counts them over the whole library) keeps those figures for as
// long as the count stands still instead of reading every song again.
class SongFlagBits {
public:
    constexpr SongFlagBits() = default;
    explicit constexpr SongFlagBits(uint32_t bits) : bits_(bits) {}
    SongFlagBits(const SongFlagBits&) = default;
    SongFlagBits& operator=(const SongFlagBits& other)
    {
        set(other.bits_);
        return *this;
    }
    SongFlagBits& operator=(uint32_t bits)
    {
        set(bits);
        return *this;
    }
    SongFlagBits& operator|=(uint32_t bits)
    {
        set(bits_ | bits);
        return *this;
    }
    SongFlagBits& operator&=(uint32_t bits)
    {
        set(bits_ & bits);
        return *this;
    }
    operator uint32_t() const { return bits_; }

    // The changes of any song's flags so far; it moves on after the new bits are in place.
    static uint64_t changeCount() { return changes_.load(std::memory_order_acquire); }

private:
    void set(uint32_t bits)
    {
        if (bits == bits_)
            return;
        bits_ = bits;
        changes_.fetch_add(1, std::memory_order_release);
    }

    uint32_t bits_ = 0;
    static inline std::atomic<uint64_t> changes_{0};
};

// Types of a song's extra attributes.
struct SongAttributeType {
    static constexpr int kComposer = 1;
    static constexpr int kLyricist = 2;
    static constexpr int kOrchestra = 3;
    static constexpr int kConductor = 4;
    static constexpr int kRating = 5; // 1-5
    static constexpr int kInteger = 6;
    static constexpr int kLyrics = 7; // LyricsStats
};

// The attribute type of an artist role given as a song field number (14 composer,
// 15 conductor, 16 orchestra or band, 17 lyricist); 0 for any other number.
int roleAttributeType(int role);
// The attribute type of the role an artist view takes; 0 for Artist and Contributors.
inline int roleAttributeType(ArtistView view)
{
    return roleAttributeType(static_cast<int>(view));
}

// One typed extra of a song. Which member holds the value follows from the type; a type
// outside 1-7 carries nothing.
struct SongAttribute {
    int type = 0;
    Artist* artist = nullptr;            // types 1-4
    int32_t number = 0;                  // types 5 and 6
    std::unique_ptr<LyricsStats> lyrics; // type 7
};

// A song as the rest of the system sees it: where its file lies, what its tags said, its
// analysis values and print, its links to album, artist and genre, its extra attributes and
// its state flags. The library owns its songs. Its fields fill file-name patterns.
class Song : public PatternSource {
public:
    Song() = default;
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    virtual ~Song();

    // The album's profile, else the artist's current profile unless the artist is
    // "Various Artists"; none otherwise.
    virtual const Profile* groupProfile() const = 0;
    virtual bool isAnalysed() const = 0;
    // songPatternField of the song.
    std::u16string fieldText(std::string_view key, bool& found) const override;

    // The state flags and the analysis values come first, next to each other: a mix reads just
    // these of every song in the library, and this way they share the record's first lines.
    SongFlagBits flags;
    std::array<int16_t, kAnalysisValueCount> values{};
    int32_t serverId = 0;
    SongPrint print; // present exactly when kHasPrint is set
    Artist* artist = nullptr;
    Genre* genre = nullptr;
    std::u16string title;
    int64_t size = 0;
    int64_t dateAdded = 0;    // seconds since 1970
    int64_t lastModified = 0; // seconds since 1970
    uint8_t track = 0;
    int16_t year = 0;
    int16_t seconds = 0;
    int16_t kbps = 0;

    Album* album() const { return album_; }
    // Leaves the old album and joins the new one (which keeps the artists' album lists up to
    // date); nothing when the album is the same.
    void setAlbum(Album* album);

    std::u16string_view folder() const;
    std::u16string_view fileName() const;
    // For readers that visit many songs in an order of their own and ask for what folder() and
    // fileName() read a few songs ahead: first the fields that name the texts (at the record's
    // end), then, once those are there, the texts.
    void prefetchPathFields() const
    {
        __builtin_prefetch(&folder_);
        __builtin_prefetch(&fileName_);
    }
    void prefetchPathTexts() const
    {
        __builtin_prefetch(folder_);
        __builtin_prefetch(fileName_);
    }
    // Folder and file name joined by '/' (none when the folder already ends in one; the file
    // name alone for a song without folder).
    std::u16string fullPath() const;
    // Splits at the last '/' into folder and file name, both pooled by the library; a path
    // without '/' changes nothing.
    void setPath(std::u16string_view path, Library& library);
    // Both texts must be pooled texts of the library that owns the song (or stay alive as
    // long as the song).
    void setPooledPath(const PooledText* folder, const PooledText* fileName);

    std::u16string_view sortTitle() const;
    int64_t fileSize() const { return size; }
    bool isExcluded() const { return (flags & SongFlag::kExcluded) != 0; }
    // Analysis can still do something for it: not confirmed, and no final outcome (too short,
    // unreadable, refused) has marked it as one that cannot be analysed.
    bool canStillBeAnalysed() const
    {
        return !(flags & (SongFlag::kUnanalyzable | SongFlag::kConfirmed));
    }

    const std::vector<SongAttribute>& attributes() const;
    // The first attribute of the type, or none.
    const SongAttribute* findAttribute(int type) const;
    // The artist of the role attribute (types 1-4), or none.
    Artist* roleArtist(int type) const;
    // The number of an attribute of type 5 or 6; 0 when absent.
    int32_t attributeNumber(int type) const;
    LyricsStats* lyricsStats() const;
    // Setting a null value (none, 0) removes the attribute; an existing attribute of the type
    // takes the new value; otherwise one is appended.
    void setRoleArtist(int type, Artist* artist);
    void setAttributeNumber(int type, int32_t number);
    void setLyricsStats(std::unique_ptr<LyricsStats> stats);
    // Removes the first attribute of the type.
    void removeAttribute(int type);

    // The payloads the song's file keeps in its tags for the song: the text prefix, one zero
    // byte when the tag format wants it, then the block in base64. The analysis block holds
    // the confirmed flag, the server identifier, the values and, when one is known, the
    // profile of the song's album or artist; the print block the print's stream form. Empty
    // for a song without values (without print).
    std::vector<uint8_t> analysisPayload(bool zeroAfterPrefix) const;
    std::vector<uint8_t> printPayload(bool zeroAfterPrefix) const;

    // The song's artist, composer, conductor, lyricist or orchestra.
    bool hasArtistInAnyRole(const Artist* candidate) const;
    // Under the view: Artist the song's artist, a role view that role's attribute,
    // Contributors (and any other value) any role.
    bool hasArtistInRole(const Artist* candidate, ArtistView view) const;
    // Empties the list, then the artist, composer, conductor, lyricist and orchestra, each when
    // present and not yet listed.
    void allArtists(std::vector<Artist*>& list) const;

protected:
    // The pooled texts themselves: none when the song has no path.
    std::optional<std::u16string_view> folderText() const;
    std::optional<std::u16string_view> fileNameText() const;
    // Appends an attribute as a stream holds it (duplicates and null values included).
    void appendAttribute(SongAttribute attribute)
    {
        attributeList().push_back(std::move(attribute));
    }

private:
    friend class Library;
    SongAttribute* findAttributeForChange(int type);
    // The list, made when the song has none yet.
    std::vector<SongAttribute>& attributeList();
    void dropAttributeAt(size_t position);

    Album* album_ = nullptr;
    const PooledText* folder_ = nullptr;
    const PooledText* fileName_ = nullptr;
    // Most songs have no attribute: they pay a pointer instead of an empty list.
    std::unique_ptr<std::vector<SongAttribute>> attributes_;
};

// The library's record of one song file, and the form in which the library cache keeps it.
class FileSong : public Song {
public:
    SONAVIX_POOLED_RECORD(FileSong)

    const Profile* groupProfile() const override;
    bool isAnalysed() const override;

    // Reads the record of a cache of the given version. Genre, artist and album indexes refer
    // to the library's lists (an index outside them fails the stream with "Bad index"); a
    // song without genre, artist or album gets "Miscellaneous", "Various Artists" or
    // "Miscellaneous" from the library. The song then joins its album. Lyrics statistics of
    // an unknown version throw.
    void read(DataInput& in, int version, Library& library, SharedStringReadTable& table,
              ListenerContext ctx = 0);
    // Writes the current version. A print that can no longer be read, or whose flag and
    // presence disagree, is left out, with its flag. With prints, the prints are read
    // through its reader and each one's place is noted there.
    void write(DataOutput& out, const Library& library, SharedStringWriteTable& table,
               PrintWriting* prints = nullptr) const;
};

// What the status column shows, from the song's flags.
enum class SongStatus {
    Recommendation,        // a recommended song ("%s Recommendation" with its source)
    Analyzed,              // analysed and confirmed
    Identified,            // analysed, not confirmed: "Identified (to be verified)"
    UnanalyzableResources, // "Unanalyzable (insufficient resources)"
    Unanalyzable,
    ToBeAnalyzed,
};
SongStatus songStatus(const Song& song);

// "%d:%02d" of minutes and seconds; the empty text for a length of 0 or less.
std::u16string formatSongLength(const Song& song);

} // namespace sonavix
