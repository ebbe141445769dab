#pragma once

#include "jobs/JobServer.h"

#include <string_view>

namespace sonavix {

class ServerClient;
class ServerSettings;

// The song server as the analysis jobs ask it (once the client is installed in their queue,
// JobQueue::setServer), through a server client that must outlive it.
class SongServerClient : public JobServer {
public:
    explicit SongServerClient(ServerClient& client) : client_(client) {}

    bool connectToServer() const override;
    void closeServerConnection() override;
    std::unique_ptr<ServerExchange> encodeSong(Song& song, Library& library,
                                               ListenerContext ctx) override;
    std::unique_ptr<ServerExchange>
    encodeNameLookups(std::span<Song* const> songs, Library& library, ListenerContext ctx) override;
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const> artists,
                                                  Library& library, ListenerContext ctx) override;

private:
    ServerClient& client_;
};

// The "-host HOST[:PORT]" and "-noserver" options of the tools: where the song server is and
// whether to talk to it at all.
void configureSongServer(ServerSettings& settings, std::string_view hostAndPort, bool connect);

} // namespace sonavix
