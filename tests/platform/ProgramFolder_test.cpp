#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(ProgramFolder, EndsAfterTheLastSlash)
{
    EXPECT_EQ(programFolderOf(u"/opt/sonavix/SonavixMixer"), u"/opt/sonavix/");
    EXPECT_EQ(programFolderOf(u"/SonavixMixer"), u"/");
    EXPECT_EQ(programFolderOf(u"SonavixMixer"), u"SonavixMixer");
    const std::u16string here = programFolder();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.front(), u'/');
    EXPECT_EQ(here.back(), u'/');
}

} // namespace
} // namespace sonavix
