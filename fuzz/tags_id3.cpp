// ID3 tags of MP3 and WAV files from arbitrary bytes: reading never fails, and a save to
// another file either fails or writes a file whose new title reads back.
#include "fuzz/FuzzFiles.h"
#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tags/TagSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace sonavix;

namespace {

void check(const std::string& extension, const uint8_t* data, size_t size, bool exact)
{
    const std::string song = fuzz::writeFuzzInput("song" + extension, data, size);
    const std::string copy = fuzz::fuzzFolder() + "/copy" + extension;
    TagSettings settings;
    settings.scanVbrExactLength = exact;
    ID3Reader reader(utf8ToWide(song), false, settings);
    fuzz::readEveryField(reader);

    const bool fixedTitle = reader.isReadOnly(TagField::Title);
    reader.setTitle(u"Fuzz");
    reader.setLyrics(u"Words");
    if (reader.saveTo(utf8ToWide(copy)) && !fixedTitle) {
        const ID3Reader back(utf8ToWide(copy), true);
        if (back.getTitle() != u"Fuzz")
            __builtin_trap();
    }
    ::unlink(copy.c_str());
    ::unlink(song.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool exact = size > 0 && (data[size - 1] & 1);
    check(".mp3", data, size, exact);
    check(".wav", data, size, exact);
    return 0;
}
