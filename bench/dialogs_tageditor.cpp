// Opening the tag editor on 1,000 tagged MP3 files: every file's tags read into the model
// (from the page cache) and compared with the library's records, behind the progress dialog.
#include "bench/Smoke.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/tags/Mp3Builder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// Measures opening the tag editor model on a set of tagged files. The files are written to a
// temporary folder and scanned into a library, which a client then adopts, and the scanned songs
// are opened in the model again on each pass. The client has a headless progress dialog, so no
// window is needed. The constant is the number of files, and the folder is removed at the end.
const int kFiles = sonavix::bench::sized(1000, 100);

void BM_TagEditorLoad(benchmark::State& state)
{
    char pattern[] = "/tmp/sonavix-bench-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    const std::filesystem::path folder = pattern;
    const Bytes audio = mpegFrames(150);
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        // The fields mix shared and differing values. File 137 gets artist 13, album 11, track 6
        // (137 % 12 + 1) and composer 2, while genre and year are the same throughout.
        const Bytes tag =
            id3Tag(3,
                   {id3Frame("TIT2", latin1("Song number " + n)),
                    id3Frame("TPE1", latin1("Artist " + std::to_string(i / 10))),
                    id3Frame("TALB", latin1("Album " + std::to_string(i / 12))),
                    id3Frame("TCON", latin1("Rock")), id3Frame("TYER", latin1("1999")),
                    id3Frame("TRCK", latin1(std::to_string(i % 12 + 1))),
                    id3Frame("TCOM", latin1("Composer " + std::to_string(i / 50)))},
                   1024);
        writeFile(folder / ("song" + n + ".mp3"), join({tag, audio}));
    }
    PostedMessageQueue queue;
    MusicClient client(queue);
    // Declared after the queue it is built on and given to the client before the model opens
    // anything.
    HeadlessProgressDialog progress(queue);
    client.setProgressDialog(&progress);
    auto library = std::make_unique<Library>();
    std::vector<Song*> songs;
    // The scan fills both the library and the list of its songs. The list holds plain pointers,
    // which stay valid below because adopting moves ownership of the library and not the songs
    // themselves.
    addPath(*library, utf8ToWide(folder.string()), &songs, {});
    client.adoptLibrary(std::move(library));
    TagEditorModel model(client);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.open(songs, false));
    state.counters["songs"] = static_cast<double>(songs.size());
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_TagEditorLoad)->Name("tag_editor_load_1000")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
