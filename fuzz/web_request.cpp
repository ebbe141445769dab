// Request targets, POST bodies and Host/Origin values through path cutting and "/api"
// dispatch over a small library; no sockets. Input: a flag byte (bit 0: POST, bit 1: the
// request comes from loopback, bit 2: it carries the services' key), then the target, a line
// feed, the Host value, a line feed, the Origin value, a line feed and the body. The body's
// lines, cut at their first colon, also go through the body-framing check as header lines.
#include "library/Library.h"
#include "tests/library/SongMaker.h"
#include "web/ApiService.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

using namespace sonavix;

namespace {

Library& fuzzLibrary()
{
    static Library* library = [] {
        auto* made = new Library();
        const char16_t* paths[] = {u"/nonexistent-sonavix/a.mp3", u"/nonexistent-sonavix/b c.ogg",
                                   u"/nonexistent-sonavix/x/\u00e9.flac"};
        int n = 0;
        for (const char16_t* path : paths) {
            FileSong* song = test::addSong(*made, {.path = path,
                                                   .artist = n ? u"Two" : u"One",
                                                   .album = n ? u"B" : u"A",
                                                   .genre = n ? u"Jazz" : u"Rock",
                                                   .flags = n ? 0u : SongFlag::kAnalysed});
            song->serverId = ++n;
        }
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = u"P";
        playlist->loaded = true;
        playlist->addSong(made->songAt(0));
        made->addPlaylist(std::move(playlist));
        auto filter = std::make_unique<SongFilter>();
        filter->name = u"F";
        made->addFilter(std::move(filter));
        return made;
    }();
    return *library;
}

std::string_view takeLine(std::string_view& rest)
{
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static ServicesSettings settings;
    settings.remoteAccess = true;
    // The services' key of settings made without a store lives in memory only.
    static ApiService api;
    static SVServer server(&fuzzLibrary(), {&api}, &settings);
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    HttpExchange exchange;
    exchange.request.method = (data[0] & 1) ? "POST" : "GET";
    exchange.request.fromLoopback = (data[0] & 2) != 0;
    exchange.request.target = std::string(takeLine(rest));
    exchange.request.host = std::string(takeLine(rest));
    exchange.request.hasHost = !exchange.request.host.empty();
    exchange.request.origin = std::string(takeLine(rest));
    exchange.request.hasOrigin = !exchange.request.origin.empty();
    if (data[0] & 4) {
        exchange.request.key = settings.key.value();
        exchange.request.hasKey = true;
    }
    exchange.request.body = std::string(rest.substr(0, kMaxRequestBody));
    std::vector<std::pair<std::string_view, std::string_view>> headers;
    for (std::string_view lines = rest; !lines.empty();) {
        const std::string_view line = takeLine(lines);
        const size_t colon = line.find(':');
        headers.emplace_back(line.substr(0, colon), colon == std::string_view::npos
                                                        ? std::string_view()
                                                        : line.substr(colon + 1));
    }
    const int refused = bodyFramingRefusal(headers);
    if (refused != 0 && refused != 400 && refused != 413 && refused != 501)
        __builtin_trap();
    if (server.serve(exchange) && exchange.wantsWorker) {
        exchange.onWorker = true;
        exchange.wantsWorker = false;
        server.serve(exchange);
    }
    server.stopRequested = false;
    return 0;
}
