// settings.txt is a text file that users edit by hand: any bytes must load, and what loaded
// must save and load again to the very same settings (keys and values survive their
// escaping), so a second save writes the first one's bytes.
#include "fuzz/FuzzFiles.h"
#include "platform/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Every save flushes to the disk: in memory, where the system has one, runs stay quick.
const std::string& folder()
{
    static const std::string name = [] {
        char pattern[] = "/dev/shm/sonavix-fuzz-XXXXXX";
        return mkdtemp(pattern) ? std::string(pattern) : sonavix::fuzz::fuzzFolder();
    }();
    return name;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonavix;
    const std::string path = folder() + "/settings.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SettingsStore store(path);
    if (!store.load() || !store.save())
        __builtin_trap();
    const std::string saved = contents(path);
    SettingsStore again(path);
    if (!again.load() || !again.save() || contents(path) != saved)
        __builtin_trap();
    return 0;
}
