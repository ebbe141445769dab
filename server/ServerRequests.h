#pragma once

// Song and artist requests to the song server (endpoint 1).
//
// Each request comes in three steps so that no caller holds the analysis lock during network
// I/O:
//   1. encode (reads the songs or artists; hold the analysis lock),
//   2. exchangeWithServer(request, 1, cancel) (server/ServerConnection.h; no lock),
//   3. apply (writes the songs or artists; hold the analysis lock). An entry the caller set
//      to null between the steps (its record left the library) is skipped.
// The one-call forms talkToServer, doMultipleNameLookups and talkToServerArtists do all three
// and take the analysis lock for steps 1 and 3 only (the lock is re-entrant: a caller that
// already holds it keeps it through the exchange).
//
// Every change made from an answer marks the library changed (Library::touch); that library
// is the one the caller names, else the server client's serverLibrary(). Nothing here throws: a
// failed exchange changes nothing, and a bad answer is logged ("Exception in ..." with -logex)
// with the records applied before the fault kept.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavix {

class Artist;
class Library;
class ServerClient;
class Song;

// Step 1. A SongRequest (version 7) of the songs (none of them null): full records (print
// and confirmed values) or bare ones (tags only); the header carries the reserved word.
std::vector<uint8_t> encodeSongRequest(std::span<Song* const> songs, bool full,
                                       int32_t reservedNumber);
// Step 1. An ArtistRequest (version 2) of the artists' names (none of them null).
std::vector<uint8_t> encodeArtistRequest(std::span<Artist* const> artists, int32_t reservedNumber);

// How step 3 treats the "not yet identified" flag (0x40) and names itself in the log.
enum class SongAnswerMode {
    Single, // talkToServer: flag cleared once a SongResponse arrives, before its results
    Batch,  // doMultipleNameLookups: flag of song i cleared with result i
};

// Step 3. Applies a SongResponse to the songs by position (results beyond the songs are
// ignored) or logs an ErrorResponse; true when the answer was a readable SongResponse. The
// library (none: no library) is marked changed.
bool applySongAnswer(std::span<const uint8_t> answer, std::span<Song* const> songs,
                     SongAnswerMode mode, Library* library = nullptr);
// Step 3. Stores an ArtistResponse in the artists by position, with now (seconds since
// 1970) as their server-answer time, or logs an ErrorResponse; true for a readable
// ArtistResponse.
bool applyArtistAnswer(std::span<const uint8_t> answer, std::span<Artist* const> artists,
                       int64_t now, Library* library = nullptr);

// One-call forms through the client; true when an answer of the expected kind was applied.
// The song's full record; the answer applies to the song.
bool talkToServer(ServerClient& client, Song* song, Library* library = nullptr,
                  const std::atomic<bool>* cancel = nullptr);
// The songs' bare records in list order; result i applies to song i.
bool doMultipleNameLookups(ServerClient& client, std::vector<Song*> songs,
                           Library* library = nullptr, const std::atomic<bool>* cancel = nullptr);
// The artists' names; answer i is stored in artist i.
bool talkToServerArtists(ServerClient& client, std::vector<Artist*> artists,
                         Library* library = nullptr, const std::atomic<bool>* cancel = nullptr);

} // namespace sonavix
