/*
 * Keeps one job server for the whole process, which stores whether to connect and answers each
 * encode call with an exchange that reports no answer. configureSongServer and defaultJobServer
 * reach the same object through client(), so a changed choice shows at the next connectToServer()
 * call, whichever function was called first.
 */
#include "jobs/JobServer.h"

#include <atomic>

namespace sonavix {

namespace {

// Until the song server client is linked in, every request goes unanswered, as the client's
// do while no server host is configured.
class UnansweredExchange : public ServerExchange {
public:
    bool exchange() override { return false; }
};

class SongServerClient : public JobServer {
public:
    bool connectToServer() const override { return connect.load(); }
    void closeServerConnection() override {}
    std::unique_ptr<ServerExchange> encodeSong(Song&, Library&, ListenerContext) override
    {
        return std::make_unique<UnansweredExchange>();
    }
    std::unique_ptr<ServerExchange> encodeNameLookups(std::span<Song* const>, Library&,
                                                      ListenerContext) override
    {
        return std::make_unique<UnansweredExchange>();
    }
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const>, Library&,
                                                  ListenerContext) override
    {
        return std::make_unique<UnansweredExchange>();
    }

    // Atomic, so that the option can change on one thread while another reads it; true until
    // configureSongServer is called.
    std::atomic<bool> connect{true};
};

SongServerClient& client()
{
    static SongServerClient instance;
    return instance;
}

} // namespace

JobServer& defaultJobServer()
{
    return client();
}

void configureSongServer(std::string_view hostAndPort, bool connect)
{
    (void)hostAndPort;
    client().connect = connect;
}

} // namespace sonavix
