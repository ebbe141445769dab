// Ogg Vorbis files from arbitrary bytes: reading never fails, and a save to another file
// either fails or writes a file whose comment header starts with the new title.
#include "platform/Text.h"
#include "tags/OggReader.h"
#include "tags/VorbisCommentEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// vorbisfile itself leaks a few bytes on some damaged multi-stream files (a known fault of
// the library, not of ours); only leaks that start there are let through.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string song = folder() + "/song.ogg";
    const std::string copy = folder() + "/copy.ogg";
    FILE* file = std::fopen(song.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    OggReader reader(utf8ToWide(song));
    (void)(reader.getTitle() + reader.getArtist() + reader.getLyrics() + reader.getTrackText());
    (void)(int64_t{reader.getDuration()} + reader.getBitrate() + reader.getTrackNumber());
    std::string mime;
    (void)reader.getPicture(mime);

    reader.setTitle(u"Fuzz");
    if (reader.saveTo(utf8ToWide(copy))) {
        const int fd = ::open(copy.c_str(), O_RDONLY);
        VorbisCommentEditor editor;
        if (fd < 0 || !editor.open(fd) || editor.comments().empty() ||
            editor.comments()[0] != "TITLE=Fuzz")
            __builtin_trap();
        ::close(fd);
    }
    ::unlink(copy.c_str());
    ::unlink(song.c_str());
    return 0;
}
