#pragma once

#include "library/Profile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonavix {

class Artist;
class DataInput;
class DataOutput;
class Song;

// The layouts of the music-server messages, in the big-endian data streams. Every request
// begins with its class name, a version byte and a 32-bit reserved word; every answer with
// its class name. Answers are outside input: their readers fail the stream (or throw
// "unsupported version") rather than trust a field.

inline constexpr std::u16string_view kErrorResponseName = u"music.cpp.server.ErrorResponse";
inline constexpr std::u16string_view kSongRequestName = u"music.cpp.server.SongRequest";
inline constexpr std::u16string_view kSongResponseName = u"music.cpp.server.SongResponse";
inline constexpr std::u16string_view kArtistRequestName = u"music.cpp.server.ArtistRequest";
inline constexpr std::u16string_view kArtistResponseName = u"music.cpp.server.ArtistResponse";

// Class name, version byte and the reserved word (the program-wide reservedNumber).
void writeRequestHeader(DataOutput& out, std::u16string_view className, int version);

// The error answer any request may get (the class name already read).
struct ErrorResponse {
    int status = 0;
    std::u16string text;
    int64_t value = 0;

    // Throws "unsupported version" for a version other than 1.
    void read(DataInput& in);
};

// One song in a SongRequest (version 2). The bare form carries the tags only; the full form
// adds the print when the song has one and the values when they are confirmed.
void writeSongRecord(DataOutput& out, const Song& song, bool full);

// One song's answer in a SongResponse (versions 1 and 2; version 1 carries server id 0).
struct SongResult {
    static constexpr int32_t kConfirmed = 0x1;
    static constexpr int32_t kHasValues = 0x2;

    int32_t serverId = 0;
    int32_t flags = 0;
    std::array<int16_t, kAnalysisValueCount> values{};

    // Throws "unsupported version".
    void read(DataInput& in);
    // Applies the result to the song; true when something other than the server id changed
    // or the id itself changed.
    bool applyTo(Song& song) const;
};

// The SongResponse header after the class name: version 1 to 3 (else "unsupported
// version"), the unused value of versions 2 and 3; returns the result count.
int32_t readSongResponseHeader(DataInput& in);

// One artist's answer in an ArtistResponse (version 1).
struct ArtistAnswer {
    int32_t serverNumber = 0;
    int32_t type = 0;
    bool hasProfile = false;
    std::array<double, kAnalysisValueCount + 1> profile{}; // 35 values, then the sample count

    // A profile value that is not a finite number fails the stream.
    void read(DataInput& in);
    void applyTo(Artist& artist, int64_t now) const;
};

} // namespace sonavix
