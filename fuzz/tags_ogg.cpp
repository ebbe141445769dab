// Ogg Vorbis files from arbitrary bytes: reading never fails, and a save to another file
// either fails or writes a file whose comment header starts with the new title.
#include "fuzz/FuzzFiles.h"
#include "fuzz/OggPages.h"
#include "platform/Text.h"
#include "tags/OggReader.h"
#include "tags/VorbisCommentEditor.h"

#include <fcntl.h>
#include <unistd.h>

using namespace sonavix;

// vorbisfile itself leaks a few bytes on some damaged multi-stream files (a known fault of
// the library, not of ours), and with them the codebooks libvorbis had unpacked for that
// stream; only leaks that start in those two libraries are let through.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = fuzz::resealedOggPages(data, size);
    const std::string song = fuzz::writeFuzzInput("song.ogg", bytes.data(), bytes.size());
    const std::string copy = fuzz::fuzzFolder() + "/copy.ogg";
    OggReader reader(utf8ToWide(song));
    fuzz::readEveryField(reader);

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
