// WMA tags from arbitrary bytes: reading never fails, and a save either fails and leaves
// the file as it was, or gives a file whose new title reads back.
#include "fuzz/FuzzFiles.h"
#include "platform/Text.h"
#include "tags/WMAReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace sonavix;

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string song = fuzz::writeFuzzInput("song.wma", data, size);
    WMAReader reader(utf8ToWide(song));
    fuzz::readEveryField(reader);
    (void)reader.isProtected();

    reader.setTitle(u"Fuzz");
    reader.setAnalysisData(std::vector<uint8_t>{'S', 'o', 'n', 'a', 'v', 'i', 'x'});
    const std::string before = contents(song);
    if (reader.saveChanges()) {
        if (WMAReader(utf8ToWide(song)).getTitle() != u"Fuzz")
            __builtin_trap();
    } else if (contents(song) != before) {
        __builtin_trap();
    }
    ::unlink(song.c_str());
    return 0;
}
