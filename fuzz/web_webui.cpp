// The web pages for network players: request texts through the service's dispatch (cursor,
// commands, arguments, skin files) and "config.txt" contents through the settings reader and
// the page they draw. Input: a byte whose bit 0 chooses a config text (set) or a request
// (clear), then the text.
#include "library/Library.h"
#include "tests/library/SongMaker.h"
#include "web/SVServer.h"
#include "web/WebUiService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
            test::addSong(*made, {.path = path,
                                  .title = n ? u"<b>&" : u"T",
                                  .artist = n ? u"Two" : u"One",
                                  .album = n ? u"B" : u"A",
                                  .genre = n ? u"Jazz" : u"Rock",
                                  .flags = n ? 0u : SongFlag::kAnalysed});
            ++n;
        }
        made->applyFilter();
        return made;
    }();
    return *library;
}

// A web UI folder with one skin, made once.
std::string skinFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/sonavix-fuzz-webui-XXXXXX";
        std::string root = mkdtemp(pattern) ? pattern : "/tmp";
        std::string skins = root + "/WebUI/";
        mkdir(skins.c_str(), 0700);
        mkdir((skins + "blue").c_str(), 0700);
        std::ofstream(skins + "blue/config.txt") << "rows=3\nshownumbers=yes\ntitle=yes\n";
        std::ofstream(skins + "blue/style.css") << "body {}\n";
        return skins;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static WebUiService service;
    static SVServer server = [] {
        service.setUp(skinFolder(), nullptr);
        return SVServer(&fuzzLibrary(), {&service});
    }();
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        SkinSettings settings;
        settings.skin = "blue";
        WebUiService::parseSkinConfig(settings, text);
        std::lock_guard lock(service.state().mutex);
        WebUiService::renderPage(service.state().shownEntries, service.state().cursor, settings);
        return 0;
    }
    HttpExchange exchange;
    exchange.request.method = "GET";
    exchange.request.fromLoopback = true;
    exchange.request.target = "/webui/" + text.substr(0, text.find(' '));
    if (server.serve(exchange) && exchange.wantsWorker) {
        exchange.onWorker = true;
        exchange.wantsWorker = false;
        server.serve(exchange);
    }
    return 0;
}
