/*
 * Asks the song server about songs and artists and stores its answers in the library. The public
 * calls go through requestInThreeSteps, which encodes the request under the analysis lock,
 * exchanges it without the lock and applies the answer under the lock again. The encode and apply
 * functions take no lock themselves, so code that calls them directly must see to that. Answers
 * name no records: results are matched to the list by position, so the same list in the same order
 * must serve both steps. Exceptions end here as a log entry and a false result.
 */
#include "server/ServerRequests.h"

#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "server/ServerClient.h"
#include "server/ServerMessages.h"

#include <ctime>
#include <optional>

namespace sonavix {

namespace {

// The library is optional throughout; with none, records are still changed but nothing is touched.
void touchLibrary(Library* library)
{
    if (library)
        library->touch(false);
}

// Entries of an answer match the records asked by position. An entry is applied only when
// the stream has not failed after reading it (past the end the stream gives zeros); an entry
// beyond the records asked is not read, nor is anything for a negative count; a record set
// to null since the request was made is skipped.
template <class Entry, class Record, class Apply>
void applyByPosition(DataInput& in, int32_t count, std::span<Record* const> records, Apply apply)
{
    // The smaller of the two counts wins: an answer stating 5 entries for 3 records reads 3, and
    // one stating -1 reads none.
    const size_t entries = count > 0 ? std::min<size_t>(count, records.size()) : 0;
    for (size_t i = 0; i < entries; ++i) {
        // A fresh entry for each pass matters: SongResult::read leaves the values alone when the
        // answer carries none, so a reused entry would keep those of the song before.
        Entry entry;
        entry.read(in);
        // Entries applied before the failure stay applied; the broken one and those after it are
        // dropped.
        if (in.failed())
            return;
        // The entry of a null record has been read all the same, which keeps the stream in step
        // for the records after it.
        if (records[i])
            apply(entry, *records[i]);
    }
}

} // namespace

// The songs are dereferenced without a test, so the list must hold no null here, although
// applySongAnswer accepts nulls. The count goes before the records and must equal their number, as
// the records follow each other with no separator.
std::vector<uint8_t> encodeSongRequest(std::span<Song* const> songs, bool full,
                                       int32_t reservedNumber)
{
    MemoryDataOutput out;
    writeRequestHeader(out, SongRequest::kClassName, SongRequest::kVersion, reservedNumber);
    out.writeInt(SongRequest::kClientNumberA);
    out.writeInt(SongRequest::kClientNumberB);
    out.writeLong(0);
    out.writeUTF(u"");
    out.writeInt(static_cast<int32_t>(songs.size()));
    for (const Song* song : songs)
        SongRecord::write(out, *song, full);
    return out.take();
}

// Sends the names alone, in list order; applyArtistAnswer relies on that order to find the artist
// for each entry. No pointer may be null.
std::vector<uint8_t> encodeArtistRequest(std::span<Artist* const> artists, int32_t reservedNumber)
{
    MemoryDataOutput out;
    writeRequestHeader(out, ArtistRequest::kClassName, ArtistRequest::kVersion, reservedNumber);
    out.writeUTF(u"");
    out.writeInt(static_cast<int32_t>(artists.size()));
    for (const Artist* artist : artists)
        out.writeUTF(artist->name);
    return out.take();
}

bool applySongAnswer(std::span<const uint8_t> answer, std::span<Song* const> songs,
                     SongAnswerMode mode, Library* library)
{
    MemoryDataInput in(answer.data(), answer.size());
    try {
        if (!expectAnswer(in, SongResponse::kClassName))
            return false;
        // For a single song the mark goes as soon as the server has answered with a SongResponse,
        // even if the header then proves unreadable or the count is 0. A batch clears it only for
        // songs whose own entry was read.
        if (mode == SongAnswerMode::Single) {
            for (Song* song : songs) {
                if (song && (song->flags & SongFlag::kAddedWithoutValues)) {
                    song->flags &= ~SongFlag::kAddedWithoutValues;
                    touchLibrary(library);
                }
            }
        }
        const int32_t count = SongResponse::readHeader(in);
        if (in.failed())
            return false;
        applyByPosition<SongResult>(in, count, songs, [&](const SongResult& result, Song& song) {
            if (mode == SongAnswerMode::Batch)
                song.flags &= ~SongFlag::kAddedWithoutValues;
            // The result of applyTo is not used: the library is touched for each entry applied,
            // changed or not.
            result.applyTo(song);
            touchLibrary(library);
        });
        // True means that the header was read, not that each song got a result; the entries may
        // have run out early.
        return true;
    } catch (...) {
        // Reached for instance by the version checks in readHeader and SongResult::read, which
        // throw. Results applied before the throw remain.
        logServerException(mode == SongAnswerMode::Single ? u"talkToServer"
                                                          : u"doMultipleNameLookups");
        return false;
    }
}

bool applyArtistAnswer(std::span<const uint8_t> answer, std::span<Artist* const> artists,
                       int64_t now, Library* library)
{
    MemoryDataInput in(answer.data(), answer.size());
    try {
        if (!expectAnswer(in, ArtistResponse::kClassName))
            return false;
        // Caught by the handler below, so an unknown version is logged and gives false instead of
        // reaching the caller.
        if (in.readByte() != ArtistResponse::kVersion)
            throw std::runtime_error("unsupported version");
        const int32_t count = in.readInt();
        if (in.failed())
            return false;
        applyByPosition<ArtistAnswer>(in, count, artists,
                                      [&](const ArtistAnswer& entry, Artist& artist) {
                                          entry.applyTo(artist, now);
                                          touchLibrary(library);
                                      });
        return true;
    } catch (...) {
        logServerException(u"talkToServerArtists");
        return false;
    }
}

namespace {

// The one-call forms: encode and apply under the analysis lock of the records' library (when
// known), the exchange outside it.
template <class Record, class Encode, class Apply>
bool requestInThreeSteps(ServerClient& client, std::span<Record* const> records, Library* library,
                         const std::atomic<bool>* cancel, std::u16string_view name, Encode encode,
                         Apply apply)
{
    // The try block spans all three steps, so a failure while encoding, exchanging or applying
    // gives false and is logged under the given name.
    try {
        std::vector<uint8_t> request;
        {
            // Optional because there is no lock to take without a library. The inner block ends
            // the guard before the exchange.
            std::optional<AnalysisLockGuard> lock;
            if (library)
                lock.emplace(library->analysisLock());
            request = encode(records, client.reservedNumber());
        }
        // The lock is not held during the network wait, so others who need it are not held up by a
        // slow server. The records may change meanwhile, and they must still exist when the answer
        // is applied.
        const auto answer = client.exchange(request, Endpoint::SongServer, cancel);
        if (!answer)
            return false;
        std::optional<AnalysisLockGuard> lock;
        if (library)
            lock.emplace(library->analysisLock());
        return apply(*answer, records);
    } catch (...) {
        logServerException(name);
        return false;
    }
}

// A song request of the songs in their full or bare form.
bool songRequest(ServerClient& client, std::span<Song* const> songs, bool full, SongAnswerMode mode,
                 Library* library, const std::atomic<bool>* cancel)
{
    // Joins the song encoder and decoder to the three steps; the mode also picks the name used in
    // the log.
    return requestInThreeSteps<Song>(
        client, songs, library, cancel,
        mode == SongAnswerMode::Single ? u"talkToServer" : u"doMultipleNameLookups",
        [full](std::span<Song* const> list, int32_t reserved) {
            return encodeSongRequest(list, full, reserved);
        },
        [library, mode](std::span<const uint8_t> answer, std::span<Song* const> list) {
            return applySongAnswer(answer, list, mode, library);
        });
}

} // namespace

bool talkToServer(ServerClient& client, Song* song, Library* library,
                  const std::atomic<bool>* cancel)
{
    if (!song)
        return false;
    // A list of one lets a single song use the same path as a batch; it lives until the call
    // returns, which the span needs.
    Song* const songs[] = {song};
    // Uses the full form, so the print and confirmed values go along when the song has them.
    // Without a library given, the client's own supplies the lock and is touched.
    return songRequest(client, songs, true, SongAnswerMode::Single,
                       library ? library : client.serverLibrary(), cancel);
}

bool doMultipleNameLookups(ServerClient& client, std::vector<Song*> songs, Library* library,
                           const std::atomic<bool>* cancel)
{
    if (songs.empty())
        return false;
    // Uses the bare form, so only the tags are sent for each song.
    return songRequest(client, songs, false, SongAnswerMode::Batch,
                       library ? library : client.serverLibrary(), cancel);
}

bool talkToServerArtists(ServerClient& client, std::vector<Artist*> artists, Library* library,
                         const std::atomic<bool>* cancel)
{
    if (artists.empty())
        return false;
    // Settled before the lambda below copies the pointer, so the lock and the touch concern the
    // same library.
    if (!library)
        library = client.serverLibrary();
    return requestInThreeSteps<Artist>(
        client, artists, library, cancel, u"talkToServerArtists",
        [](std::span<Artist* const> list, int32_t reserved) {
            return encodeArtistRequest(list, reserved);
        },
        [library](std::span<const uint8_t> answer, std::span<Artist* const> list) {
            // The clock is read when the answer is applied, after the exchange, so serverTime
            // tells when the answer arrived and not when it was asked for.
            return applyArtistAnswer(answer, list, static_cast<int64_t>(std::time(nullptr)),
                                     library);
        });
}

} // namespace sonavix
