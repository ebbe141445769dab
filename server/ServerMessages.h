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

// Class name, version byte and the reserved word (the server client's reservedNumber).
void writeRequestHeader(DataOutput& out, std::u16string_view className, int version,
                        int32_t reservedNumber);

// Throws "unsupported version": a record or answer newer than this program reads.
[[noreturn]] void throwUnsupportedVersion();

// Reads an answer's class name: the expected one gives true; an ErrorResponse is read and
// its text logged; any other name, or a failed read, gives false.
bool expectAnswer(DataInput& in, std::u16string_view expected);

// Reads the rest of an ErrorResponse (its class name already read) and logs its text.
void logErrorAnswer(DataInput& in);

// "Exception in " and the request's name to the diagnostics log, when exceptions are logged.
void logServerException(std::u16string_view request);

// The error answer any request may get (the class name already read).
struct ErrorResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.ErrorResponse";

    int status = 0;
    std::u16string text;
    int64_t value = 0;

    // Throws "unsupported version" for a version other than 1.
    void read(DataInput& in);
};

// One song in a SongRequest. The bare form carries the tags only; the full form adds the
// print when the song has one and the values when they are confirmed.
struct SongRecord {
    static constexpr int kVersion = 2;
    static void write(DataOutput& out, const Song& song, bool full);
};

// Songs to identify: after the header, client numbers A and B, a reserved number (0), a
// reserved text (empty), the count and the songs' records.
struct SongRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.SongRequest";
    static constexpr int kVersion = 7;
    static constexpr int32_t kClientNumberA = 1;
    static constexpr int32_t kClientNumberB = 11;
};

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

// The answer to a SongRequest: one result per song asked, in order.
struct SongResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.SongResponse";

    // The header after the class name: version 1 to 3 (else "unsupported version"), the
    // unused value of versions 2 and 3; returns the result count.
    static int32_t readHeader(DataInput& in);
};

// Artists to describe: after the header, a reserved text (empty), the count and the names.
struct ArtistRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.ArtistRequest";
    static constexpr int kVersion = 2;
};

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

// The answer to an ArtistRequest: version 1, the count and one ArtistAnswer per artist asked.
struct ArtistResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.ArtistResponse";
    static constexpr int kVersion = 1;
};

} // namespace sonavix
