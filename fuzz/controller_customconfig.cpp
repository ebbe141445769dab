// "custom.vxcfg" from arbitrary bytes: read up to where it ends, and the default player is
// always -1 or a present player afterwards.
#include "controller/CommandLine.h"
#include "controller/CustomConfig.h"
#include "library/core/DataInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sonavix::ProgramOptions options;
    options.slim = size % 2 == 0;
    sonavix::findPlayers(options);
    sonavix::MemoryDataInput in(data, size);
    sonavix::readCustomConfig(in, options);
    const int player = options.defaultPlayer;
    if (player != -1 && !(player == sonavix::kSlimServerSlot && options.slim))
        __builtin_trap();
    return 0;
}
