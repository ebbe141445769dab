// One batch of 10 songs looked up on the song server: encode, exchange on the kept-open
// loopback connection with an answering thread in this process, apply. Keeps the connection
// honest: no connect per exchange and no wait for delayed acknowledgements.
#include "library/Library.h"
#include "server/ServerClient.h"
#include "server/ServerRequests.h"
#include "tests/library/SongMaker.h"
#include "tests/server/AnswerWriter.h"
#include "tests/server/LoopbackServer.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

void server_batch_roundtrip_us(benchmark::State& state)
{
    Library library;
    std::vector<Song*> songs;
    std::vector<test::ResultDraft> results;
    for (int i = 0; i < 10; ++i) {
        test::SongDraft draft;
        draft.path = u"/music/song " + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".mp3";
        draft.title =
            u"A title of some length " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        songs.push_back(test::addSong(library, draft));
        results.push_back({2, 1000 + i, 3, static_cast<int16_t>(i)});
    }
    ServerSettings settings;
    LibrarySettings librarySettings;
    ServerClient client(settings, librarySettings);
    const size_t requestSize = encodeSongRequest(songs, false, client.reservedNumber()).size();
    const std::vector<uint8_t> answer = test::framed(test::songResponse(results));
    test::LoopbackServer server([&](int fd) {
        std::vector<uint8_t> request(requestSize);
        while (test::readAll(fd, request.data(), request.size()) &&
               test::writeAll(fd, answer.data(), answer.size())) {
        }
    });
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    for (auto _ : state) {
        if (!doMultipleNameLookups(client, songs, &library))
            state.SkipWithError("no answer");
    }
    if (server.accepted() != 1)
        state.SkipWithError("the connection was not kept open");
    client.close(Endpoint::SongServer);
}
BENCHMARK(server_batch_roundtrip_us)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace sonavix

BENCHMARK_MAIN();
