#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(ProgramFolder, EndsAfterTheLastSlash)
{
    EXPECT_EQ(programFolderOf("/opt/sonavix/SonavixMixer"), "/opt/sonavix/");
    EXPECT_EQ(programFolderOf("/SonavixMixer"), "/");
    EXPECT_EQ(programFolderOf("SonavixMixer"), "SonavixMixer");
    const std::string here = programFolder();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.front(), '/');
    EXPECT_EQ(here.back(), '/');
}

} // namespace
} // namespace sonavix
