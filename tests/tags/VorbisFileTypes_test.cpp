#include "platform/Text.h"
#include "tags/FLACDecoder.h"
#include "tags/FlacFileType.h"
#include "tags/MediaFileFactory.h"
#include "tags/OggFileType.h"
#include "tags/OggReader.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using ::testing::ElementsAre;

TEST(VorbisFileTypes, NamesExtensionsAndPaths)
{
    EXPECT_EQ(oggFileType().name(), u"Ogg Vorbis");
    EXPECT_THAT(oggFileType().extensions(), ElementsAre(u".ogg"));
    EXPECT_EQ(flacFileType().name(), u"FLAC");
    EXPECT_THAT(flacFileType().extensions(), ElementsAre(u".flac", u".fla"));

    struct Case {
        const char16_t* path;
        bool ogg;
        bool flac;
    };
    const Case cases[] = {
        {u"x.OGG", true, false},  {u"/m/a.Ogg", true, false},   {u".ogg", false, false},
        {u"ogg", false, false},   {u"x.ogg.mp3", false, false}, {u"x.fla", false, true},
        {u"x.FLAC", false, true}, {u".fla", false, false},      {u".flac", false, false},
        {u"a.flac", false, true}, {u"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oggFileType().accepts(c.path), c.ogg) << wideToUtf8(c.path);
        EXPECT_EQ(flacFileType().accepts(c.path), c.flac) << wideToUtf8(c.path);
    }
}

TEST(VorbisFileTypes, FactoryAndCreateGiveTheTagClasses)
{
    EXPECT_NE(dynamic_cast<OggReader*>(createMediaFile(u"/no/such/a.OGG", true).get()), nullptr);
    EXPECT_NE(dynamic_cast<FLACDecoder*>(createMediaFile(u"/no/such/a.flac", true).get()), nullptr);
    EXPECT_NE(dynamic_cast<FLACDecoder*>(createMediaFile(u"/no/such/a.Fla", false).get()), nullptr);
    auto ogg = oggFileType().create(u"/no/such/b.ogg");
    ASSERT_NE(dynamic_cast<OggReader*>(ogg.get()), nullptr);
    EXPECT_EQ(ogg->getPath(), u"/no/such/b.ogg");
    oggFileType().destroy(std::move(ogg));
    flacFileType().destroy(flacFileType().create(u"/no/such/b.flac"));
    flacFileType().destroy(nullptr);
}

std::u16string hookedPath;

bool recordingHook(AnalysisObj&, const std::u16string& path, int32_t limitMs)
{
    hookedPath = path;
    return limitMs != 0;
}

TEST(VorbisFileTypes, RegistrationAndDecodeHooks)
{
    registerOggFileType();
    registerFlacFileType();
    EXPECT_THAT(registeredFileTypes(), ElementsAre(&oggFileType(), &flacFileType()));
    EXPECT_EQ(findFileType(u"/m/a.fla"), &flacFileType());

    alignas(64) static unsigned char storage[64];
    auto& analysis = *reinterpret_cast<AnalysisObj*>(storage);
    EXPECT_FALSE(oggFileType().openDecoder(analysis, u"a.ogg", -1));
    flacFileType().setDecodeHook(recordingHook);
    EXPECT_TRUE(flacFileType().openDecoder(analysis, u"a.flac", -1));
    EXPECT_EQ(hookedPath, u"a.flac");
    EXPECT_FALSE(oggFileType().openDecoder(analysis, u"a.ogg", -1));

    flacFileType().setDecodeHook(nullptr);
    unregisterFileType(oggFileType());
    unregisterFileType(flacFileType());
}

} // namespace
} // namespace sonavix
