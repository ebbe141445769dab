// The preferences file from arbitrary bytes: read up to where it ends; the worker count, the
// default player and the columns stay within what the program can use.
#include "controller/CommandLine.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/SongColumns.h"
#include "controller/SongList.h"
#include "jobs/JobSettings.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sonavix::PostedMessageQueue queue;
    // The file names no data folder here: the password is never opened with a real key.
    setenv("SONAVIX_HOME", "/nonexistent/sonavix-fuzz", 1);
    sonavix::MusicClient client(queue);
    // Nothing goes to a log file while fuzzing.
    sonavix::setLogPath(u"");
    sonavix::MemoryDataInput in(data, size);
    client.preferencesFile().readPreferences(in);
    const int threads = client.settings.jobs.analysisThreads.load();
    const int player = client.options().defaultPlayer;
    if (threads < 1 || threads > sonavix::defaultAnalysisThreads() || player < -1 ||
        player >= sonavix::kPlayerSlotCount)
        __builtin_trap();
    for (const int kind : client.songList().columnKinds()) {
        if (kind < 0 || kind >= sonavix::kColumnKindCount)
            __builtin_trap();
    }
    // A file that held columns gives each its width; without one the window sets them.
    if (!client.songList().columnWidths().empty() &&
        client.songList().columnKinds().size() != client.songList().columnWidths().size())
        __builtin_trap();
    queue.drain();
    return 0;
}
