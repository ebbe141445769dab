/*
 * Turns a song list into "/status.txt" commands and sends them to the server on this computer one
 * at a time. slimServerPlay gets the commands from slimServerPlayRequests and passes each to
 * slimServerGet, which the probe and the stop also use. No state is kept between calls.
 */
#include "players/SlimServer.h"

#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "server/ServerConnection.h"

namespace sonavix {

bool slimServerGet(const SlimServer& server, std::string_view path)
{
    const std::string request = "GET " + std::string(path) + "\n";
    HttpRequestLimits limits;
    limits.step = server.timeout;
    limits.maxReply = SlimServer::kMaxReply;
    limits.keepPartialReply = true;
    return !sendHttpRequest("127.0.0.1", server.port, request, limits).empty();
}

std::vector<std::string> slimServerPlayRequests(const std::vector<std::u16string>& songs)
{
    std::vector<std::string> requests;
    if (songs.empty())
        return requests;
    requests.push_back("/status.txt?p0=display&p1=" + percentEncode(kSlimDisplayText) + "&p2=");
    requests.push_back("/status.txt?p0=playlist&p1=clear");
    for (const std::u16string& song : songs)
        requests.push_back("/status.txt?p0=playlist&p1=add&p2=" + percentEncode(wideToUtf8(song)));
    requests.push_back("/status.txt?p0=playlist&p1=play&p2=" +
                       percentEncode(wideToUtf8(songs.front())));
    return requests;
}

bool slimServerPlay(const SlimServer& server, const std::vector<std::u16string>& songs)
{
    // An empty list sends nothing and counts as a failure.
    bool all = !songs.empty();
    // The call stands left of the &&, so one failed request does not keep the later ones from
    // being sent.
    for (const std::string& request : slimServerPlayRequests(songs))
        all = slimServerGet(server, request) && all;
    return all;
}

bool slimServerProbe(const SlimServer& server)
{
    return slimServerGet(server, "/status.txt");
}

bool slimServerStop(const SlimServer& server)
{
    return slimServerGet(server, "status.txt?p0=stop");
}

} // namespace sonavix
