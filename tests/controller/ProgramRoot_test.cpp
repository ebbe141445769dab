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

// The analysis queue and the devices read their own parts' settings; two parts share nothing.
TEST(ProgramPartsTest, ThePartsWorkWithTheirOwnSettings)
{
    const ProgramParts first;
    const ProgramParts second;
    for (const ProgramParts* parts : {&first, &second}) {
        EXPECT_EQ(&parts->jobs.settings(), &parts->settings.jobs);
        EXPECT_EQ(&parts->devices.registry.librarySettings(), &parts->settings.library);
        EXPECT_EQ(&parts->devices.disks.librarySettings(), &parts->settings.library);
        EXPECT_EQ(&parts->devices.players.librarySettings(), &parts->settings.library);
        EXPECT_EQ(&parts->devices.disks.tagSettings(), &parts->settings.tags);
    }
    EXPECT_NE(&first.devices.registry, &second.devices.registry);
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

// A library the controller shows follows its views, also a device's, which goes with the
// controller's parts (it is never left with their settings).
TEST(ProgramPartsTest, ShownLibrariesReadTheControllersSettings)
{
    PostedMessageQueue queue;
    auto client = std::make_unique<MusicClient>(queue);
    auto made = std::make_unique<Library>();
    Library* main = made.get();
    client->adoptLibrary(std::move(made));
    EXPECT_EQ(&main->settings(), &client->settings.library);

    test::FakeDeviceFactory kind(client->programDevices().registry);
    auto device = std::make_shared<test::FakeDevice>(kind);
    device->setEngine(std::make_unique<Library>());
    device->connected = true;
    client->programDevices().registry.addDevice(device);
    client->setLibrary(device->engine());
    EXPECT_EQ(&device->engine()->settings(), &client->settings.library);
    client.reset();
    EXPECT_EQ(device->engine(), nullptr);
    EXPECT_FALSE(device->connected);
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
