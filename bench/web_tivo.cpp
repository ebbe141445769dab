// The TiVo media service over a synthetic library of 100,000 songs that does not change
// between requests:
//   tivo_page_recurse_100k   ms for a 50-song page deep inside "/TivoMusic" with Recurse
//                            (sorted by title), anchored on a song of the page before
//   tivo_page_artists_100k   ms for a 50-entry page of "/TivoMusic/Artists"
//   tivo_stream              GB/s of one 1 GiB song, already in the page cache, to curl
// The pages are answered by the service's dispatch as a connection thread runs it.
#include "bench/Smoke.h"
#include "bench/WebBench.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "web/TiVoService.h"

#include <regex>

using namespace sonavix;
using namespace sonavix::bench;

namespace {

Library& library100k()
{
    static std::unique_ptr<Library> library = [] {
        synthetic::SyntheticLibraryOptions options;
        options.seed = 7;
        options.songs = sonavix::bench::sized(100000, 2000);
        options.artists = options.songs * 6 / 100;
        options.albums = options.songs * 9 / 100;
        return synthetic::makeSyntheticLibrary(options);
    }();
    return *library;
}

// One service for every run, so that its listings are kept between runs as the program's are.
TiVoService& tivoService()
{
    static TiVoService service;
    return service;
}

std::string answer(const std::string& query)
{
    HttpAnswer reply;
    tivoService().dispatch(&library100k(), "TiVoConnect?Command=QueryContainer&" + query, reply);
    return reply.body;
}

// The anchor argument that names the last link of an answer, as a recorder sends it back.
std::string lastLinkAnchor(const std::string& body)
{
    size_t at = body.rfind("<Url>");
    if (at == std::string::npos)
        return {};
    std::string url = body.substr(at + 5, body.find("</Url>", at) - at - 5);
    url = std::regex_replace(url, std::regex("&amp;"), "&");
    return "&AnchorItem=" + percentEncode(url);
}

// A 50-entry page that starts at the index: its anchor is the last entry of the page before.
void page(benchmark::State& state, const std::string& container, const std::string& recurse,
          int index)
{
    std::string base = "Container=" + container + recurse;
    std::string before = answer(base + "&ItemCount=50&AnchorOffset=" + std::to_string(index - 51));
    std::string query = base + "&ItemCount=50" + lastLinkAnchor(before);
    bool answered = true;
    for (auto _ : state) {
        std::string body = answer(query);
        answered = answered && body.find("<ItemCount>50</ItemCount>") != std::string::npos;
        benchmark::DoNotOptimize(body);
    }
    if (!answered)
        state.SkipWithError("the page did not list 50 entries");
}

void tivo_page_recurse_100k(benchmark::State& state)
{
    page(state, "%2FTivoMusic", "&Recurse=Yes", 50000);
}

void tivo_page_artists_100k(benchmark::State& state)
{
    page(state, "%2FTivoMusic%2FArtists", "", 3000);
}

void tivo_stream(benchmark::State& state)
{
    double best = -1;
    {
        test::TempDir dir;
        const std::string path = (dir / "big song.mp3").string();
        writeBigSong(path);
        Library library;
        // The song lies in the library's music folder, as a scanned song does.
        library.musicFolders.push_back({utf8ToWide(dir.path().string())});
        Song* song = test::addSong(library, {.path = utf8ToWide(path)});
        TiVoService tivo;
        BenchServer server(&library, {&tivo});
        if (server.started()) {
            best = bestDownloadGBps(
                server.url("/TiVoConnect?Command=QueryContainer&Container=%2FTivoMusic%2FSong%2F" +
                           std::to_string(recordId(*song))));
        }
    }
    report(state, best, "GB/s");
}

} // namespace

BENCHMARK(tivo_page_recurse_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(tivo_page_artists_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(tivo_stream)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
