#include "server/SongServer.h"

#include "server/ServerConnection.h"
#include "server/ServerRequests.h"
#include "server/ServerSettings.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

namespace {

// One request of the song server client, in its three steps.
class ClientExchange : public ServerExchange {
public:
    ClientExchange(std::vector<uint8_t> request, Library& library, SongAnswerMode mode)
        : request_(std::move(request)), library_(library), mode_(mode)
    {
    }
    bool exchange(const std::atomic<bool>* cancel) override
    {
        answer_ = exchangeWithServer(request_, 1, cancel);
        return answer_.has_value();
    }
    void applySongs(std::span<Song* const> songs) override
    {
        if (answer_)
            applySongAnswer(*answer_, songs, mode_, &library_);
    }
    void applyArtists(std::span<Artist* const> artists) override
    {
        if (answer_)
            applyArtistAnswer(*answer_, artists, static_cast<int64_t>(std::time(nullptr)),
                              &library_);
    }

private:
    std::vector<uint8_t> request_;
    Library& library_;
    SongAnswerMode mode_;
    std::optional<std::vector<uint8_t>> answer_;
};

class SongServerClient : public JobServer {
public:
    bool connectToServer() const override { return sonavix::connectToServer.load(); }
    void closeServerConnection() override { sonavix::closeServerConnection(1); }
    std::unique_ptr<ServerExchange> encodeSong(Song& song, Library& library,
                                               ListenerContext) override
    {
        Song* const songs[] = {&song};
        return std::make_unique<ClientExchange>(encodeSongRequest(songs, true), library,
                                                SongAnswerMode::Single);
    }
    std::unique_ptr<ServerExchange> encodeNameLookups(std::span<Song* const> songs,
                                                      Library& library, ListenerContext) override
    {
        return std::make_unique<ClientExchange>(encodeSongRequest(songs, false), library,
                                                SongAnswerMode::Batch);
    }
    std::unique_ptr<ServerExchange> encodeArtists(std::span<Artist* const> artists,
                                                  Library& library, ListenerContext) override
    {
        return std::make_unique<ClientExchange>(encodeArtistRequest(artists), library,
                                                SongAnswerMode::Batch);
    }
};

} // namespace

JobServer& songServerClient()
{
    static SongServerClient client;
    return client;
}

void configureSongServer(std::string_view hostAndPort, bool connect)
{
    if (!hostAndPort.empty())
        setServerAddress(hostAndPort);
    connectToServer = connect;
}

} // namespace sonavix
