#include "server/SongServer.h"

#include "server/ServerClient.h"
#include "server/ServerRequests.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

namespace {

// One request of the song server client, in its three steps.
class ClientExchange : public ServerExchange {
public:
    ClientExchange(ServerClient& client, std::vector<uint8_t> request, Library& library,
                   SongAnswerMode mode)
        : client_(client), request_(std::move(request)), library_(library), mode_(mode)
    {
    }
    bool exchange(const std::atomic<bool>* cancel) override
    {
        answer_ = client_.exchange(request_, Endpoint::SongServer, cancel);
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
    ServerClient& client_;
    std::vector<uint8_t> request_;
    Library& library_;
    SongAnswerMode mode_;
    std::optional<std::vector<uint8_t>> answer_;
};

} // namespace

bool SongServerClient::connectToServer() const
{
    return client_.settings().connectToServer.load();
}

void SongServerClient::closeServerConnection()
{
    client_.close(Endpoint::SongServer);
}

std::unique_ptr<ServerExchange> SongServerClient::encodeSong(Song& song, Library& library,
                                                             ListenerContext)
{
    Song* const songs[] = {&song};
    return std::make_unique<ClientExchange>(
        client_, encodeSongRequest(songs, true, client_.reservedNumber()), library,
        SongAnswerMode::Single);
}

std::unique_ptr<ServerExchange>
SongServerClient::encodeNameLookups(std::span<Song* const> songs, Library& library, ListenerContext)
{
    return std::make_unique<ClientExchange>(
        client_, encodeSongRequest(songs, false, client_.reservedNumber()), library,
        SongAnswerMode::Batch);
}

std::unique_ptr<ServerExchange> SongServerClient::encodeArtists(std::span<Artist* const> artists,
                                                                Library& library, ListenerContext)
{
    return std::make_unique<ClientExchange>(client_,
                                            encodeArtistRequest(artists, client_.reservedNumber()),
                                            library, SongAnswerMode::Batch);
}

void configureSongServer(ServerSettings& settings, std::string_view hostAndPort, bool connect)
{
    if (!hostAndPort.empty())
        settings.setServerAddress(hostAndPort);
    settings.connectToServer = connect;
}

} // namespace sonavix
