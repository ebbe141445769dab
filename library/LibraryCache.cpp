#include "library/Library.h"
#include "library/core/DataInput.h"
#include "platform/Random.h"

#include <ctime>

namespace sonavix {

std::atomic<bool> libraryCacheIsNewer{false};

std::unique_ptr<Library> Library::load(const std::u16string& path, [[maybe_unused]] bool secondary,
                                       [[maybe_unused]] ListenerContext ctx)
{
    // Mixes made after a load differ from run to run.
    seedRandom(static_cast<unsigned>(std::time(nullptr)));
    libraryCacheIsNewer = false;
    FileDataInput in;
    if (!in.open(path))
        return nullptr;
    const int version = in.readByte();
    if (in.failed() || version == 0)
        return nullptr;
    if (version > kLibraryCacheVersion) {
        libraryCacheIsNewer = true;
        return nullptr;
    }
    // The body of the cache file is not read here yet: no library comes from it.
    return nullptr;
}

} // namespace sonavix
