// FLAC files from arbitrary bytes: reading never fails, and a save either fails or leaves
// a file whose comments read back with the new title.
#include "platform/Text.h"
#include "tags/FLACDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace sonavix;

namespace {

const std::string& folder()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/sonavix-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string song = folder() + "/song.flac";
    FILE* file = std::fopen(song.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    FLACDecoder reader(utf8ToWide(song));
    (void)(reader.getTitle() + reader.getArtist() + reader.getLyrics() + reader.getTrackText());
    (void)(int64_t{reader.getDuration()} + reader.getBitrate() + reader.getYear());
    std::string mime;
    (void)reader.getPicture(mime);

    reader.setTitle(u"Fuzz");
    reader.setAnalysisData({'S', 'o', 'n', 'a', 'v', 'i', 'x'});
    if (reader.saveChanges() && FLACDecoder(utf8ToWide(song)).getTitle() != u"Fuzz")
        __builtin_trap();
    ::unlink(song.c_str());
    ::unlink((song + ".metadata_edit").c_str());
    return 0;
}
