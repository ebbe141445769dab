#pragma once

#include "library/LibraryListener.h"

#include <atomic>
#include <memory>
#include <span>
#include <string_view>

namespace sonavix {

class Artist;
class Library;
class Song;

// One request to the song server in its three steps, so that no one holds the analysis lock
// while it travels: it was encoded under the lock (from the songs or artists as they were
// then), exchange() runs without the lock, apply() runs under the lock again and changes the
// entries that are still there (an entry set to null meanwhile is skipped).
class ServerExchange {
public:
    virtual ~ServerExchange() = default;
    // False when there was no answer (no server, no connection, an error answer). A set
    // cancel flag (a stop of the analysis) ends the wait promptly.
    virtual bool exchange(const std::atomic<bool>* cancel) = 0;
    // Position i of the list is position i of the request.
    virtual void applySongs(std::span<Song* const> songs) { (void)songs; }
    virtual void applyArtists(std::span<Artist* const> artists) { (void)artists; }
};

// What the analysis jobs ask of the song server. The queue holds one; tests give it a fake.
class JobServer {
public:
    virtual ~JobServer() = default;
    // The user option "Connect to server".
    virtual bool connectToServer() const = 0;
    // Closes the song server's kept-open connection.
    virtual void closeServerConnection() = 0;
    // Under the analysis lock: a request of one song with its full record (its print and
    // values too), of songs by their tags, or of artists.
    virtual std::unique_ptr<ServerExchange> encodeSong(Song& song, Library& library,
                                                       ListenerContext ctx) = 0;
    virtual std::unique_ptr<ServerExchange>
    encodeNameLookups(std::span<Song* const> songs, Library& library, ListenerContext ctx) = 0;
    virtual std::unique_ptr<ServerExchange>
    encodeArtists(std::span<Artist* const> artists, Library& library, ListenerContext ctx) = 0;
};

} // namespace sonavix
