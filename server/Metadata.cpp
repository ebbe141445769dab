/*
 * Asks the song server which tags it would give a list of songs and turns the differences into
 * proposals. A lookup first collects the songs that have a server id, encodes them into one
 * request, exchanges it and walks the answer in step with the same list, as entries are matched to
 * songs by position alone. Each entry that is present is decoded into a record and compared with
 * its song field by field. The songs are read under the library's analysis lock, which is released
 * while a song is identified and while the request is exchanged.
 */
#include "server/Metadata.h"

#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/LibraryListener.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/NameRules.h"
#include "platform/Text.h"
#include "server/ServerClient.h"
#include "server/ServerMessages.h"
#include "server/ServerRequests.h"

#include <algorithm>

namespace sonavix {

std::vector<uint8_t> encodeMetaDataRequest(std::span<Song* const> songs, int32_t requestWord,
                                           int32_t reservedNumber)
{
    MemoryDataOutput out;
    writeRequestHeader(out, MetaDataRequest::kClassName, MetaDataRequest::kVersion, reservedNumber);
    out.writeUTF(u"");
    out.writeInt(requestWord);
    out.writeInt(static_cast<int32_t>(songs.size()));
    for (const Song* song : songs) {
        // Songs are dereferenced without a null test, so the caller must have dropped null
        // entries. The count written above must equal the number of id and record pairs that
        // follow.
        out.writeInt(song->serverId);
        SongRecord::write(out, *song, false);
    }
    return out.take();
}

void MetaDataRecord::read(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > 3)
        throwUnsupportedVersion();
    // The later additions stand at the front of the record: version 3 holds year then track,
    // version 2 the track alone, and version 1 starts with the title. The reads must keep this
    // order.
    year = version == 3 ? static_cast<int16_t>(in.readShort()) : 0;
    track = version >= 2 ? static_cast<int16_t>(in.readShort()) : 0;
    title = in.readUTF();
    artist = in.readUTF();
    album = in.readUTF();
    genre = in.readUTF();
    number = in.readInt();
    if (in.readBoolean())
        throwUnsupportedVersion();
    if (in.readBoolean()) {
        // The values are read just to move past them; without this the next field of the answer
        // would be decoded from the wrong offset.
        for (int i = 0; i < kAnalysisValueCount; ++i)
            in.readShort();
    }
}

void MetaDataRecord::write(DataOutput& out) const
{
    // Version 2 has no place for the year, so a record with year 2001 reads back with year 0. The
    // two false flags at the end tell the reader that no analysis values follow.
    out.writeByte(2);
    out.writeShort(track);
    out.writeUTF(title);
    out.writeUTF(artist);
    out.writeUTF(album);
    out.writeUTF(genre);
    out.writeInt(number);
    out.writeBoolean(false);
    out.writeBoolean(false);
}

namespace {

std::u16string decimal(int value)
{
    return utf8ToWide(std::to_string(value));
}

// A current track or year of 0 has no value to show.
std::u16string numberText(int value)
{
    return value == 0 ? std::u16string() : decimal(value);
}

} // namespace

void proposeMetaData(const Song& song, const MetaDataRecord& record,
                     std::vector<TagProposal>& proposals, bool ignoreCase, bool ignoreSpace)
{
    const auto propose = [&](SongField field, std::u16string oldValue, std::u16string newValue) {
        TagProposal proposal;
        proposal.path = song.fullPath();
        proposal.fileName = std::u16string(song.fileName());
        proposal.field = field;
        proposal.oldValue = std::move(oldValue);
        proposal.newValue = std::move(newValue);
        proposal.checked = 0;
        proposals.push_back(std::move(proposal));
    };
    const auto text = [&](SongField field, std::u16string_view current,
                          const std::u16string& server) {
        // An empty server text means it has nothing to offer, so a text the song already has is
        // not proposed for clearing.
        if (!server.empty() && !textsMatch(current, server, ignoreCase, ignoreSpace))
            propose(field, std::u16string(current), server);
    };
    text(SongField::Title, song.title, record.title);
    // A song without an artist compares as an empty text, so a server name becomes a proposal
    // whose old value is empty. Album and genre work the same way.
    text(SongField::Artist, song.artist ? std::u16string_view(song.artist->name) : u"",
         record.artist);
    text(SongField::Album, song.album() ? std::u16string_view(song.album()->name) : u"",
         record.album);
    text(SongField::Genre, song.genre ? std::u16string_view(song.genre->name) : u"", record.genre);
    // With song track 0 and record track 7 the proposal goes from an empty text to "7". A record
    // track of 0 proposes nothing, whatever the song holds.
    if (record.track != 0 && record.track != song.track)
        propose(SongField::Track, numberText(song.track), decimal(record.track));
    if (record.year != 0 && record.year != song.year)
        propose(SongField::Year, numberText(song.year), decimal(record.year));
}

bool applyMetaDataAnswer(std::span<const uint8_t> answer, std::span<Song* const> songs,
                         std::vector<TagProposal>& proposals, bool ignoreCase, bool ignoreSpace)
{
    MemoryDataInput in(answer.data(), answer.size());
    try {
        if (!expectAnswer(in, MetaDataResponse::kClassName))
            return false;
        if (in.readByte() != MetaDataResponse::kVersion)
            throwUnsupportedVersion();
        in.readLong();
        const int32_t count = in.readInt();
        // The loop is bounded by the songs asked: a count of 5 for 3 songs reads 3 entries. A
        // negative count reads none, where a plain conversion to size_t would make it huge.
        const size_t entries = count > 0 ? std::min<size_t>(count, songs.size()) : 0;
        for (size_t i = 0; i < entries && !in.failed(); ++i) {
            // An absent entry still uses up its position, so the entry after it belongs to the
            // next song.
            if (!in.readBoolean())
                continue;
            MetaDataRecord record;
            record.read(in);
            in.readInt();
            in.readInt();
            // Tested before the record is used, because a stream that ran out can leave it half
            // filled.
            if (in.failed())
                break;
            if (songs[i])
                proposeMetaData(*songs[i], record, proposals, ignoreCase, ignoreSpace);
        }
        return !in.failed();
    } catch (...) {
        logServerException(u"talkToServer(v)");
        return false;
    }
}

bool requestMetaData(ServerClient& client, Library& library, std::span<Song* const> songs,
                     std::vector<TagProposal>& proposals, int32_t requestWord, bool ignoreCase,
                     bool ignoreSpace, const std::atomic<bool>* cancel)
{
    proposals.clear();
    std::vector<Song*> asked;
    for (Song* song : songs) {
        if (!song)
            continue;
        bool identify = false;
        {
            AnalysisLockGuard lock(library.analysisLock());
            // The choice is made under the lock but acted on after its release, since talkToServer
            // may wait for the network.
            identify = song->serverId == 0 && song->print;
        }
        if (identify)
            talkToServer(client, song, &library, cancel);
        {
            AnalysisLockGuard lock(library.analysisLock());
            // The id is read afresh because talkToServer may just have set it. A song that still
            // has no positive id is left out of the request.
            if (song->serverId > 0)
                asked.push_back(song);
        }
        LibraryListener* listener = library.listener();
        if ((listener && listener->isCancelled(0)) || (cancel && cancel->load()))
            return false;
    }
    if (asked.empty())
        return false;
    std::vector<uint8_t> request;
    {
        AnalysisLockGuard lock(library.analysisLock());
        // Encoding copies what the server needs into bytes, so the exchange below can run without
        // the lock.
        request = encodeMetaDataRequest(asked, requestWord, client.reservedNumber());
    }
    const auto answer = client.exchange(request, Endpoint::SongServer, cancel);
    if (!answer)
        return false;
    AnalysisLockGuard lock(library.analysisLock());
    // The answer is matched against asked, not songs: if the second of three songs was left out,
    // the answer's second entry belongs to the third. The pointers are used again after the
    // unlocked exchange, so the songs must stay alive for the whole call.
    return applyMetaDataAnswer(*answer, asked, proposals, ignoreCase, ignoreSpace);
}

bool lookupMetadata(ServerClient& client, Library& library, std::span<Song* const> songs,
                    std::vector<TagProposal>& proposals, int32_t requestWord, bool ignoreCase,
                    bool ignoreSpace, const std::atomic<bool>* cancel)
{
    return requestMetaData(client, library, songs, proposals, requestWord, ignoreCase, ignoreSpace,
                           cancel);
}

} // namespace sonavix
