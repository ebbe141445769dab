// FLAC files from arbitrary bytes: reading never fails, and a save either fails or leaves
// a file whose comments read back with the new title.
#include "fuzz/FuzzFiles.h"
#include "platform/Text.h"
#include "tags/FLACDecoder.h"

#include <unistd.h>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string song = fuzz::writeFuzzInput("song.flac", data, size);
    FLACDecoder reader(utf8ToWide(song));
    fuzz::readEveryField(reader);

    reader.setTitle(u"Fuzz");
    reader.setAnalysisData({'S', 'o', 'n', 'a', 'v', 'i', 'x'});
    if (reader.saveChanges() && FLACDecoder(utf8ToWide(song)).getTitle() != u"Fuzz")
        __builtin_trap();
    ::unlink(song.c_str());
    ::unlink((song + ".metadata_edit").c_str());
    return 0;
}
