#pragma once

// Tag fix-ups from the song server (endpoint 1): which tags of the songs the server would
// change, as proposals the user checks before anything is written.

#include "tags/NamePattern.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

class DataInput;
class DataOutput;
class Library;
class ServerClient;
class Song;

// MetaDataRequest (version 2): the header, a reserved text, the request word, the count and
// per song its server id and its bare SongRecord.
struct MetaDataRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.MetaDataRequest";
    static constexpr int kVersion = 2;
    // The request word the tagging panel passes.
    static constexpr int32_t kTaggingWord = 63;
};
std::vector<uint8_t> encodeMetaDataRequest(std::span<Song* const> songs, int32_t requestWord,
                                           int32_t reservedNumber);

// MetaDataResponse (version 1): an unused value, the count and per song asked a present flag,
// when set followed by a MetaDataRecord and two unused numbers.
struct MetaDataResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.MetaDataResponse";
    static constexpr int kVersion = 1;
};

// The server's tags of one song (versions 1 to 3; version 3 adds the year, 2 and 3 the
// track). Missing year and track are 0.
struct MetaDataRecord {
    int16_t year = 0;
    int16_t track = 0;
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string genre;
    int32_t number = 0;

    // Throws "unsupported version" for an unknown version or a set reserved flag.
    void read(DataInput& in);
    // The version 2 form.
    void write(DataOutput& out) const;
};

// Appends a proposal (checked 0) for every field of the record that differs from the song's:
// title, artist, album, genre (non-empty record texts, by textsMatch), track and year
// (non-zero record numbers).
void proposeMetaData(const Song& song, const MetaDataRecord& record,
                     std::vector<TagProposal>& proposals, bool ignoreCase, bool ignoreSpace);

// Applies a MetaDataResponse to the songs asked, by position: entries beyond the songs are
// not read, and an entry counts only when the stream has not failed after it. True when the
// answer was read to its end; proposals made before a fault stay.
bool applyMetaDataAnswer(std::span<const uint8_t> answer, std::span<Song* const> songs,
                         std::vector<TagProposal>& proposals, bool ignoreCase, bool ignoreSpace);

// Empties the proposals, identifies songs without server id that have a print (talkToServer),
// asks the listener of the library whether the user cancelled after each song, and sends one
// MetaDataRequest for the songs with a server id. False when nothing was asked, the user
// cancelled, the server could not be reached or the answer was an error or broken. The songs
// are read under the analysis lock, never during the exchange.
bool requestMetaData(ServerClient& client, Library& library, std::span<Song* const> songs,
                     std::vector<TagProposal>& proposals, int32_t requestWord, bool ignoreCase,
                     bool ignoreSpace, const std::atomic<bool>* cancel = nullptr);
// The tagging panel's entry: requestMetaData.
bool lookupMetadata(ServerClient& client, Library& library, std::span<Song* const> songs,
                    std::vector<TagProposal>& proposals, int32_t requestWord, bool ignoreCase,
                    bool ignoreSpace, const std::atomic<bool>* cancel = nullptr);

} // namespace sonavix
