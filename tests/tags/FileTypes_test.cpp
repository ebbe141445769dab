#include "library/core/FileType.h"
#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tags/MediaFileFactory.h"

#include <array>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

class FakeType : public FileType {
public:
    FakeType(std::u16string_view name, std::u16string_view extension)
        : name_(name), extension_(extension)
    {
    }
    std::u16string name() const override { return std::u16string(name_); }
    std::span<const std::u16string_view> extensions() const override { return {&extension_, 1}; }
    std::unique_ptr<MediaFile> create(const std::u16string&, bool) const override
    {
        return nullptr;
    }
    void destroy(std::unique_ptr<MediaFile>) const override {}

private:
    std::u16string_view name_;
    std::u16string_view extension_;
};

// Registers for the length of a test only.
struct Registered {
    explicit Registered(const FileType& type) : type(type) { registerFileType(type); }
    ~Registered() { unregisterFileType(type); }
    const FileType& type;
};

TEST(FileTypeRegistry, EmptyRegistryAcceptsNothing)
{
    ASSERT_TRUE(registeredFileTypes().empty());
    for (const char16_t* path : {u"a.ogg", u"a.mp3", u"", u".flac"})
        EXPECT_EQ(findFileType(path), nullptr) << wideToUtf8(path);
}

TEST(FileTypeRegistry, FirstRegisteredTypeThatAcceptsWins)
{
    const FakeType ogg(u"Ogg", u".ogg");
    const FakeType alsoOgg(u"Other", u".OGG");
    const FakeType flac(u"FLAC", u".flac");
    Registered a(ogg), b(alsoOgg), c(flac);

    EXPECT_EQ(findFileType(u"/m/Song.OgG"), &ogg);
    EXPECT_EQ(findFileType(u".flac"), &flac);
    EXPECT_EQ(findFileType(u"x.fla"), nullptr);
    EXPECT_EQ(findFileType(u"x.ogg.txt"), nullptr);
    {
        unregisterFileType(ogg);
        EXPECT_EQ(findFileType(u"a.ogg"), &alsoOgg);
        registerFileType(ogg);
    }
    EXPECT_EQ(registeredFileTypes().size(), 3u);
}

AnalysisObj* seenAnalysis = nullptr;
std::u16string seenPath;
int32_t seenLimit = 0;

bool recordingHook(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs)
{
    seenAnalysis = &analysis;
    seenPath = path;
    seenLimit = limitMs;
    return limitMs > 0;
}

TEST(FileTypeRegistry, OpenDecoderRunsTheInstalledHook)
{
    FakeType ogg(u"Ogg", u".ogg");
    // The hook only passes the analysis object on.
    alignas(64) static unsigned char storage[64];
    auto& analysis = *reinterpret_cast<AnalysisObj*>(storage);
    EXPECT_FALSE(ogg.openDecoder(analysis, u"a.ogg", 1000));

    ogg.setDecodeHook(recordingHook);
    EXPECT_TRUE(ogg.openDecoder(analysis, u"a.ogg", 1000));
    EXPECT_EQ(seenAnalysis, &analysis);
    EXPECT_EQ(seenPath, u"a.ogg");
    EXPECT_EQ(seenLimit, 1000);
    EXPECT_FALSE(ogg.openDecoder(analysis, u"b.ogg", -1));
    EXPECT_EQ(seenLimit, -1);
}

TEST(MediaFileFactory, PicksTheClassByExtension)
{
    struct Case {
        const char16_t* path;
        bool id3;
    };
    // Files that do not exist still give an object with empty fields.
    const std::array<Case, 9> cases = {{{u"/no/such/a.MP3", true},
                                        {u"/no/such/b.wav", true},
                                        {u".mp3", true},
                                        {u"mp3", false},
                                        {u"x.aac", false},
                                        {u"x.ogg", false},
                                        {u"x.flac", false},
                                        {u".fla", false},
                                        {u"x.wma", false}}};
    for (const Case& c : cases) {
        const auto file = createMediaFile(c.path, true);
        EXPECT_EQ(dynamic_cast<ID3Reader*>(file.get()) != nullptr, c.id3) << wideToUtf8(c.path);
        if (file) {
            EXPECT_EQ(file->getPath(), c.path);
            EXPECT_EQ(file->getTitle(), u"");
        }
    }
    EXPECT_TRUE(mp3FileType().accepts(u"a.Mp3"));
    EXPECT_FALSE(mp3FileType().accepts(u"a.wav"));
    EXPECT_TRUE(wavFileType().accepts(u"a.WAV"));
}

TEST(MediaFileFactory, SupportedSongFiles)
{
    for (const char16_t* yes : {u"song.WAV", u"a.mp3", u"b.Ogg", u".ogg"})
        EXPECT_TRUE(isSupportedSongFile(yes)) << wideToUtf8(yes);
    for (const char16_t* no : {u"song.flac", u"a.fla", u"a.wma", u"a.asf", u"ogg", u""})
        EXPECT_FALSE(isSupportedSongFile(no)) << wideToUtf8(no);
}

} // namespace
} // namespace sonavix
