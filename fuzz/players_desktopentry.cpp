// A desktop entry's command line from arbitrary bytes: it is refused or becomes an argument
// vector whose program is a non-empty literal, and the file stands in it whole, exactly as
// given, once when the line takes a file and never otherwise.
#include "players/DesktopPlayers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using sonavix::fileAddress;
    const std::string exec(reinterpret_cast<const char*>(data), size);
    // Two files: the words that differ between the two vectors are where the file went.
    const sonavix::ExecTarget first{"/music/a \"b\" $c.mp3", "", "", ""};
    const sonavix::ExecTarget second{"/other/%f 'x'.ogg", "", "", ""};
    const auto one = sonavix::expandExec(exec, first);
    const auto two = sonavix::expandExec(exec, second);
    if (one.has_value() != two.has_value())
        __builtin_trap();
    if (!one)
        return 0;
    if (one->empty() || one->front().empty() || one->size() != two->size())
        __builtin_trap();
    int files = 0;
    for (size_t i = 0; i < one->size(); ++i) {
        if ((*one)[i] == (*two)[i])
            continue;
        ++files;
        const bool path = (*one)[i] == first.file && (*two)[i] == second.file;
        const bool address =
            (*one)[i] == fileAddress(first.file) && (*two)[i] == fileAddress(second.file);
        if (i == 0 || !(path || address))
            __builtin_trap();
    }
    if (files != (sonavix::execTakesFile(exec) ? 1 : 0))
        __builtin_trap();
    return 0;
}
