#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"
#include "tests/library/FakeDevice.h"
#include "web/ApiService.h"

#include <gtest/gtest.h>
#include <memory>

namespace sonavix {
namespace {

// Whether every service that outlives the controllers works with these settings.
void expectServicesUse(const LibrarySettings& library, const TagSettings& tags,
                       const JobSettings& jobs)
{
    EXPECT_EQ(&JobQueue::global().settings(), &jobs);
    EXPECT_EQ(&DiskDeviceManager::instance().librarySettings(), &library);
    EXPECT_EQ(&NetDeviceManager::instance().librarySettings(), &library);
    EXPECT_EQ(&DiskDeviceManager::instance().tagSettings(), &tags);
}

// The services that outlive every controller work with a living controller's settings, and
// never with those of one that is gone.
TEST(ProgramSettingsTest, LongLivedServicesFollowTheLivingController)
{
    PostedMessageQueue queue;
    auto first = std::make_unique<MusicClient>(queue);
    expectServicesUse(first->settings.library, first->settings.tags, first->settings.jobs);
    EXPECT_EQ(&first->servicesServer().api().tagSettings(), &first->settings.tags);

    // A second controller takes over; the first one going leaves it in place.
    auto second = std::make_unique<MusicClient>(queue);
    first.reset();
    expectServicesUse(second->settings.library, second->settings.tags, second->settings.jobs);

    second.reset();
    expectServicesUse(LibrarySettings::defaults(), TagSettings::defaults(),
                      JobSettings::defaults());
}

// A library the controller shows follows its views, also a device's, which goes back to the
// defaults when the controller goes.
TEST(ProgramSettingsTest, ShownLibrariesReadTheControllersSettings)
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

} // namespace
} // namespace sonavix
