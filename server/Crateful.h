#pragma once

// Recommendations of music to buy from a music source that sounds like seed songs, albums or
// artists: one CratefulRequest to the recommendation server (endpoint 2), answered by album
// ideas (CratefulResponse) or song ideas (SongIdeasResponse).

#include "library/Profile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

class DataInput;
class DataOutput;
class ServerClient;

// A seed of a recommendation request: a type byte and its data.
class CratefulSeed {
public:
    virtual ~CratefulSeed() = default;
    virtual void write(DataOutput& out) const = 0;
};

// Type 1: one text.
class CratefulTextSeed : public CratefulSeed {
public:
    explicit CratefulTextSeed(std::u16string text) : text_(std::move(text)) {}
    void write(DataOutput& out) const override;

private:
    std::u16string text_;
};

// A profile in its versioned form, with the type given: 2 for an artist, 4 for an album. The
// profile is not owned and must outlive the request's encoding.
class CratefulProfileSeed : public CratefulSeed {
public:
    CratefulProfileSeed(int type, const Profile& profile) : type_(type), profile_(profile) {}
    void write(DataOutput& out) const override;

private:
    int type_;
    const Profile& profile_;
};

// Type 3: two texts.
class CratefulTextPairSeed : public CratefulSeed {
public:
    CratefulTextPairSeed(std::u16string first, std::u16string second)
        : first_(std::move(first)), second_(std::move(second))
    {
    }
    void write(DataOutput& out) const override;

private:
    std::u16string first_;
    std::u16string second_;
};

// Type 5: two texts and a number.
class CratefulTextPairCountSeed : public CratefulSeed {
public:
    CratefulTextPairCountSeed(std::u16string first, std::u16string second, int32_t count)
        : first_(std::move(first)), second_(std::move(second)), count_(count)
    {
    }
    void write(DataOutput& out) const override;

private:
    std::u16string first_;
    std::u16string second_;
    int32_t count_;
};

// Type 6: a song's 35 analysis values and, when given, its profile in the versioned form.
// Neither is owned.
class CratefulAnalysisSeed : public CratefulSeed {
public:
    CratefulAnalysisSeed(const std::array<int16_t, kAnalysisValueCount>& values,
                         const Profile* profile)
        : values_(values), profile_(profile)
    {
    }
    void write(DataOutput& out) const override;

private:
    const std::array<int16_t, kAnalysisValueCount>& values_;
    const Profile* profile_;
};

// CratefulRequest (version 2): the header, a reserved text, the source id, the page (from 1),
// whether song ideas are wanted, the mix style, the seed count and the seeds.
struct CratefulRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.CratefulRequest";
    static constexpr int kVersion = 2;

    int32_t source = 0;
    int32_t page = 1;
    bool wantSongs = false;
    int32_t style = 0;
    std::vector<const CratefulSeed*> seeds;

    // With the reserved word of the header.
    std::vector<uint8_t> encode(int32_t reservedNumber) const;
};

// An album to buy (stream form version 1).
struct CratefulEntry {
    std::u16string title;
    std::optional<std::u16string> artist; // an empty text in the stream is none
    std::u16string link;                  // the album's page at the source
    std::u16string image;                 // its cover picture
    int32_t number = 0;

    // Throws "unsupported version" for a version other than 1.
    void read(DataInput& in);
    void write(DataOutput& out) const;
    bool operator==(const CratefulEntry&) const = default;
};

// A song to buy (stream form version 1), with the album it comes from when the server named
// one.
struct CratefulSongEntry {
    std::u16string title;
    std::u16string playLink; // a sample or the store's song page
    int32_t number = 0;
    std::u16string artist;
    std::u16string genre;
    std::optional<CratefulEntry> album;
    int32_t length = 0; // seconds; 0 when unknown

    void read(DataInput& in);
    void write(DataOutput& out) const;
    bool operator==(const CratefulSongEntry&) const = default;
};

// The answers: album ideas or song ideas, by their class names (both version 1).
struct CratefulResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.CratefulResponse";
};
struct SongIdeasResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.SongIdeasResponse";
};
inline constexpr int kCratefulAnswerVersion = 1;

// What an answer held: album ideas or song ideas, in the server's order.
struct CratefulAnswer {
    std::vector<CratefulEntry> albums;
    std::vector<CratefulSongEntry> songs;

    bool empty() const { return albums.empty() && songs.empty(); }
};

// Reads an answer. Records read whole before a fault are kept; an ErrorResponse is logged.
CratefulAnswer readCratefulAnswer(std::span<const uint8_t> answer);

// Sends the request (seeds in the order given) to the recommendation server; an empty answer
// on any failure. A set cancel flag ends the exchange promptly.
CratefulAnswer getCrateful(ServerClient& client, std::span<const CratefulSeed* const> seeds,
                           int32_t source, int32_t page, bool wantSongs, int32_t style,
                           const std::atomic<bool>* cancel = nullptr);

} // namespace sonavix
