// Full paths and relative paths for playlists agree with coreutils' realpath working on the
// text alone (-m -s).
#include "library/text/Paths.h"
#include "platform/Text.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

std::string realpath(std::vector<std::string> args)
{
    args.insert(args.begin(), {"realpath", "-m", "-s"});
    std::string out;
    EXPECT_EQ(test::runProgram(args, &out), 0);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(RealpathPaths, FullAndRelativePathsAgree)
{
    if (!test::programOnPath("realpath"))
        GTEST_SKIP() << "realpath is not installed";
    const struct {
        std::string playlist;
        std::string song;
    } cases[] = {
        {"/music/lists/mix.m3u", "x.mp3"},
        {"/music/lists/mix.m3u", "sub/deeper/x.mp3"},
        {"/music/lists/mix.m3u", "/music/rock/x.mp3"},
        {"/music/lists/mix.m3u", "../../x.mp3"},
        {"/music/lists/mix.m3u", "./a/../../rock/./x.mp3"},
        {"/music/lists/mix.m3u", "/music/listsx/y.mp3"},
        {"/music/lists/mix.m3u", "/media/usb/x.mp3"},
        {"/music/lists/mix.m3u", "../../../../../x.mp3"},
        {"/mix.m3u", "/media/x.mp3"},
        {"/home/u/Sigur R\xC3\xB3s/mix.m3u", "../\xE6\x97\xA5 \xC3\xA9/x.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        const std::string folder = c.playlist.substr(0, c.playlist.rfind('/') + 1);
        const std::string joined = c.song[0] == '/' ? c.song : folder + c.song;
        const std::u16string full = fullLongPath(utf8ToWide(c.song), utf8ToWide(c.playlist));
        EXPECT_EQ(wideToUtf8(full), realpath({joined}));
        EXPECT_EQ(wideToUtf8(relativePath(utf8ToWide(c.playlist), full, false)),
                  realpath({"--relative-to=" + folder, joined}));
    }
}

} // namespace
} // namespace sonavix
