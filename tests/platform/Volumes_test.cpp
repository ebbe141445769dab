#include "platform/Volumes.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

TEST(Volumes, SerialsFromVolumeIdentifiers)
{
    struct Case {
        const char* uuid;
        const char* type;
        uint32_t serial;
    };
    const Case cases[] = {
        {"1234-ABCD", "vfat", 0x1234ABCD},
        {"0123456789ABCDEF", "ntfs", 0x89ABCDEF},
        {"89abcdef-1111-2222-3333-444444444444", "ext4", 0x89ABCDEF},
        {"", "vfat", 0},
        {"12G4-0000", "vfat", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(serialFromUuid(c.uuid, c.type)), c.serial) << c.uuid;
}

TEST(Volumes, MountTableLinesThatAreDamagedArePassedOverAndEscapesDecoded)
{
    const auto entries =
        parseMountInfo("36 35 98:0 / /media/My\\040Disk rw master:1 - vfat /dev/sdb1 rw\n"
                       "garbage\n"
                       "37 35 98:1 / /x rw -\n"
                       "38 35 98:2 / relative rw - ext4 /dev/sdc rw\n"
                       "39 35 98:3 / /media/end\\04 rw - ext4 /dev/sdd rw");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/media/My Disk");
    EXPECT_EQ(entries[0].source, "/dev/sdb1");
    EXPECT_EQ(entries[0].fsType, "vfat");
    EXPECT_EQ(entries[1].mountPoint, "/media/end\\04");
}

} // namespace
} // namespace sonavix
