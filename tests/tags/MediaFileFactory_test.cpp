#include "platform/Text.h"
#include "tags/FLACDecoder.h"
#include "tags/ID3Reader.h"
#include "tags/MediaFileFactory.h"
#include "tags/OggReader.h"
#include "tags/WMAReader.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

enum class TagClass { None, Id3, Ogg, Flac, Wma };

TagClass classOf(const MediaFile* file)
{
    if (dynamic_cast<const ID3Reader*>(file))
        return TagClass::Id3;
    if (dynamic_cast<const OggReader*>(file))
        return TagClass::Ogg;
    if (dynamic_cast<const FLACDecoder*>(file))
        return TagClass::Flac;
    if (dynamic_cast<const WMAReader*>(file))
        return TagClass::Wma;
    return TagClass::None;
}

TEST(MediaFileFactory, PicksTheClassBySuffix)
{
    struct Case {
        const char16_t* path;
        TagClass tagClass;
    };
    // Files that do not exist still give an object with empty fields.
    const Case cases[] = {
        {u"/no/such/a.MP3", TagClass::Id3},
        {u"/no/such/b.wav", TagClass::Id3},
        {u"/no/such/a.OGG", TagClass::Ogg},
        {u"/no/such/a.flac", TagClass::Flac},
        {u"/no/such/a.Fla", TagClass::Flac},
        {u"/no/such/a.wma", TagClass::Wma},
        {u"/no/such/b.ASF", TagClass::Wma},
        {u".mp3", TagClass::None},
        {u"mp3", TagClass::None},
        {u"x.aac", TagClass::None},
        {u"x.ogg.txt", TagClass::None},
        {u".wm", TagClass::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.path));
        const auto file = createMediaFile(c.path, true);
        EXPECT_EQ(classOf(file.get()), c.tagClass);
        if (file) {
            EXPECT_EQ(file->getPath(), c.path);
            EXPECT_EQ(file->getTitle(), u"");
        }
    }
    EXPECT_EQ(mediaFileTypes().size(), songFormats().size());
}

TEST(MediaFileFactory, SupportedSongFiles)
{
    for (const char16_t* yes : {u"song.WAV", u"a.mp3", u"b.Ogg"})
        EXPECT_TRUE(isSupportedSongFile(yes)) << wideToUtf8(yes);
    for (const char16_t* no :
         {u"song.flac", u"a.fla", u"a.wma", u"a.asf", u"a.aac", u"ogg", u".ogg", u""})
        EXPECT_FALSE(isSupportedSongFile(no)) << wideToUtf8(no);
}

} // namespace
} // namespace sonavix
