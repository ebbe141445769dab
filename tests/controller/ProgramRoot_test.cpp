#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgramRoot.h"
#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"
#include "tests/library/FakeDevice.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace sonavix {
namespace {

// Whether every service that outlives the parts works with these settings.
void expectServicesUse(const LibrarySettings& library, const TagSettings& tags)
{
    EXPECT_EQ(&DiskDeviceManager::instance().librarySettings(), &library);
    EXPECT_EQ(&NetDeviceManager::instance().librarySettings(), &library);
    EXPECT_EQ(&DiskDeviceManager::instance().tagSettings(), &tags);
}

// The analysis queue reads its parts' settings; the services that outlive every parts work
// with living parts' settings, and never with those of parts that are gone.
TEST(ProgramPartsTest, LongLivedServicesFollowTheLivingParts)
{
    auto first = std::make_unique<ProgramParts>();
    EXPECT_EQ(&first->jobs.settings(), &first->settings.jobs);
    expectServicesUse(first->settings.library, first->settings.tags);

    // Newer parts take over; the first ones going leave them in place.
    auto second = std::make_unique<ProgramParts>();
    first.reset();
    expectServicesUse(second->settings.library, second->settings.tags);

    second.reset();
    expectServicesUse(LibrarySettings::defaults(), TagSettings::defaults());
}

// A controller made over parts works with them; one made alone has parts of its own.
TEST(ProgramPartsTest, AControllerUsesThePartsItIsGiven)
{
    PostedMessageQueue queue;
    ProgramRoot root(queue);
    EXPECT_EQ(&root.client.settings, &root.parts.settings);
    EXPECT_EQ(&root.client.jobs(), &root.parts.jobs);
    EXPECT_EQ(&root.client.folderWatches(), &root.parts.folderWatches);
    MusicClient alone(queue);
    EXPECT_NE(&alone.jobs(), &root.parts.jobs);
    EXPECT_EQ(&alone.jobs().settings(), &alone.settings.jobs);
}

// A library the controller shows follows its views, also a device's, which goes back to the
// defaults when the controller and its parts go.
TEST(ProgramPartsTest, ShownLibrariesReadTheControllersSettings)
{
    PostedMessageQueue queue;
    auto client = std::make_unique<MusicClient>(queue);
    auto made = std::make_unique<Library>();
    Library* main = made.get();
    client->adoptLibrary(std::move(made));
    EXPECT_EQ(&main->settings(), &client->settings.library);

    auto device = std::make_shared<test::FakeDevice>(test::fakeDeviceFactory());
    device->setEngine(std::make_unique<Library>());
    DeviceThunk::addDevice(device);
    client->setLibrary(device->engine());
    EXPECT_EQ(&device->engine()->settings(), &client->settings.library);
    client.reset();
    EXPECT_EQ(&device->engine()->settings(), &LibrarySettings::defaults());
    DeviceThunk::takeOut(device.get());
}

// The root's stop saves a changed library last when asked to, and only its first call acts.
TEST(ProgramRootTest, StopSavesAChangedLibraryWhenAsked)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save);
        test::TempDir dir;
        const std::filesystem::path cache = dir / "main.vxlib";
        PostedMessageQueue queue;
        ProgramRoot root(queue);
        auto library = std::make_unique<Library>();
        library->setCachePath(cache.u16string());
        root.client.adoptLibrary(std::move(library));
        root.client.mainLibrary()->touch(false);
        ASSERT_TRUE(root.client.mainLibrary()->dirty);

        EXPECT_TRUE(root.stop(save));
        EXPECT_EQ(std::filesystem::exists(cache), save);
        EXPECT_EQ(root.client.mainLibrary()->dirty, !save);
        // A second stop does nothing more.
        EXPECT_TRUE(root.stop(true));
        EXPECT_EQ(std::filesystem::exists(cache), save);
    }
}

} // namespace
} // namespace sonavix
