// "custom.vxcfg" of each version, and cut short, read into the start-up state.
#include "controller/CommandLine.h"
#include "controller/CustomConfig.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/Startup.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool slim; // the player of slot 10 present
    int defaultPlayer;
    std::optional<int> musicSource;
    std::u16string skin;
};

// Presets in place before the file is read: what a file leaves alone keeps them.
constexpr int kBeforePlayer = 10;
const std::u16string kBeforeSkin = u"Before";

TEST(CustomConfigTest, VersionsAndDamage)
{
    const Case cases[] = {
        // version 1: player 10, skin "Blue"
        {"version 1", {1, 0, 0, 0, 10, 0, 4, 'B', 'l', 'u', 'e'}, true, 10, std::nullopt, u"Blue"},
        // version 2: music source 3, player 10, empty skin (the built-in one)
        {"version 2", {2, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0}, true, 10, 3, u""},
        // a player that is not present becomes -1
        {"absent player", {1, 0, 0, 0, 6, 0, 0}, false, -1, std::nullopt, u""},
        {"player out of range", {1, 0, 0, 0, 12, 0, 0}, true, -1, std::nullopt, u""},
        {"system association", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, false, -1, std::nullopt, u""},
        // version 3 is not read, yet the player check runs on the preset
        {"version 3", {3, 0, 0, 0, 1, 0, 0, 0, 2}, false, -1, std::nullopt, kBeforeSkin},
        {"version 3, player present", {3}, true, kBeforePlayer, std::nullopt, kBeforeSkin},
        // cut short: what was read stays
        {"empty file", {}, true, kBeforePlayer, std::nullopt, kBeforeSkin},
        {"cut in the source", {2, 0, 0}, true, kBeforePlayer, std::nullopt, kBeforeSkin},
        {"cut in the player", {2, 0, 0, 0, 5, 0, 0}, true, kBeforePlayer, 5, kBeforeSkin},
        {"cut in the skin", {1, 0, 0, 0, 10, 0, 4, 'B'}, true, 10, std::nullopt, kBeforeSkin},
        {"cut in the skin, player absent",
         {1, 0, 0, 0, 10, 0},
         false,
         -1,
         std::nullopt,
         kBeforeSkin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions options;
        options.slim = c.slim;
        findPlayers(options);
        options.defaultPlayer = kBeforePlayer;
        options.skinName = kBeforeSkin;
        MemoryDataInput in(c.bytes.data(), c.bytes.size());
        readCustomConfig(in, options);
        EXPECT_EQ(options.defaultPlayer, c.defaultPlayer);
        EXPECT_EQ(options.musicSource, c.musicSource);
        EXPECT_EQ(options.skinName, c.skin);
    }
}

TEST(CustomConfigTest, MissingFileChangesNothing)
{
    test::TempDir folder;
    ProgramOptions options;
    options.defaultPlayer = 6; // not present, but no file means no check
    loadCustomConfig((folder / "custom.vxcfg").string(), options);
    EXPECT_EQ(options.defaultPlayer, 6);
    const uint8_t bytes[] = {1, 0, 0, 0, 10, 0, 2, 'X', 'y'};
    std::ofstream(folder / "custom.vxcfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    options.slim = true;
    findPlayers(options);
    loadCustomConfig((folder / "custom.vxcfg").string(), options);
    EXPECT_EQ(options.defaultPlayer, 10);
    EXPECT_EQ(options.skinName, u"Xy");
}

// The version-2 preset's music source is the program's until the user's preferences name
// one, and so goes out with the preferences (field 38); without a preset it is source 2.
TEST(CustomConfigTest, MusicSourceReachesThePreferences)
{
    PostedMessageQueue queue;
    const auto savedAndRead = [&queue](MusicClient& client) {
        MemoryDataOutput out;
        client.preferencesFile().writePreferences(out);
        MusicClient fresh(queue);
        MemoryDataInput in(out.data(), out.size());
        fresh.preferencesFile().readPreferences(in);
        return fresh.recommendations().recommendSourceId();
    };
    for (const bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "preset" : "none");
        test::TempDir folder;
        if (preset) {
            const uint8_t bytes[] = {2, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
            std::ofstream(folder / "custom.vxcfg", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
        MusicClient client(queue);
        ProgramOptions options;
        runStartupSteps({}, client, options, folder.path().string() + "/");
        EXPECT_EQ(client.recommendations().recommendSourceId(), preset ? 5 : 2);
        EXPECT_EQ(savedAndRead(client), preset ? 5 : 2);
    }
}

} // namespace
} // namespace sonavix
