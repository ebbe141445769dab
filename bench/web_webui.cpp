// The web pages for network players, in process (no sockets):
//   webui_page_100k   one "down" (or "up") on the artists page of a 100,000-song synthetic
//                     library: the command, the page drawn in a skin of 10 rows and the
//                     answer made ready to send (target: under 10 ms)
#include "bench/Smoke.h"
#include "library/Library.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "web/SVServer.h"
#include "web/WebUiService.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace sonavix;

namespace {

HttpAnswer ask(SVServer& server, const std::string& command)
{
    HttpExchange exchange;
    exchange.request.method = "GET";
    exchange.request.target = "/webui/" + command + "?player=blue";
    exchange.request.fromLoopback = true;
    server.serve(exchange);
    return std::move(exchange.answer);
}

void webui_page_100k(benchmark::State& state)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 7;
    options.songs = sonavix::bench::sized(100000, 2000);
    options.artists = options.songs * 66 / 1000;
    options.albums = options.songs * 9 / 100;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    library->applyFilter();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "WebUI/blue");
    std::ofstream(dir / "WebUI/blue/config.txt") << "rows=10\nshownumbers=yes\ntitle=yes\n";
    WebUiService service;
    service.setUp((dir / "WebUI").string() + "/", nullptr);
    SVServer server(library.get(), {&service});
    ask(server, "top");
    for (int i = 0; i < 4; ++i)
        ask(server, "down");
    ask(server, "right"); // the artists page
    size_t artists = service.state().shownEntries.size();
    bool down = true;
    for (auto _ : state) {
        // Down through the list and back up again, one row a request.
        const int cursor = service.state().cursor;
        if (cursor <= 1)
            down = true;
        else if (static_cast<size_t>(cursor) >= artists)
            down = false;
        HttpAnswer answer = ask(server, down ? "down" : "up");
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.counters["artists"] = static_cast<double>(artists);
}

} // namespace

BENCHMARK(webui_page_100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
