#include "platform/Path.h"
#include "platform/Text.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(NormalizePath, WorksOnTheTextAlone)
{
    const struct {
        std::u16string path;
        std::u16string expected;
    } cases[] = {
        {u"", u""},
        {u"/", u"/"},
        {u"//", u"/"},
        {u"/..", u"/"},
        {u"/a/./b//c/", u"/a/b/c"},
        {u"/a/b/../../../c", u"/c"},
        {u"/a/../b/.", u"/b"},
        {u"/a/.../b", u"/a/.../b"},
        {u"/a\\..\\b", u"/a\\..\\b"},
        {u"/\xDCE9/..x", u"/\xDCE9/..x"},
        {u"/a/b", u"/a/b"},
        {u"/a/", u"/a"},
        {u"/a/.", u"/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizePath(c.path), c.expected) << testing::PrintToString(c.path);
        EXPECT_EQ(isNormalAbsolutePath(c.path), isAbsolutePath(c.path) && c.expected == c.path)
            << testing::PrintToString(c.path);
    }

    const std::u16string here = utf8ToWide(std::filesystem::current_path().string());
    EXPECT_EQ(normalizePath(u"x/../y"), here + u"/y");
    EXPECT_EQ(normalizePath(u"."), here);
    EXPECT_FALSE(isAbsolutePath(u"C:/x"));
    EXPECT_TRUE(isAbsolutePath(u"/x"));
    EXPECT_FALSE(isNormalAbsolutePath(u"x/y"));
}

} // namespace
} // namespace sonavix
