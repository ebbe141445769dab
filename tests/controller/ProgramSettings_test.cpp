#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/JobQueue.h"
#include "web/ApiService.h"

#include <gtest/gtest.h>
#include <memory>

namespace sonavix {
namespace {

// The services that outlive every controller work with a living controller's settings, and
// never with those of one that is gone.
TEST(ProgramSettingsTest, LongLivedServicesFollowTheLivingController)
{
    PostedMessageQueue queue;
    auto first = std::make_unique<MusicClient>(queue);
    EXPECT_EQ(&JobQueue::global().settings(), &first->settings.jobs);
    EXPECT_EQ(&DiskDeviceManager::instance().tagSettings(), &first->settings.tags);
    EXPECT_EQ(&getApiService().tagSettings(), &first->settings.tags);

    // A second controller takes over; the first one going leaves it in place.
    auto second = std::make_unique<MusicClient>(queue);
    first.reset();
    EXPECT_EQ(&JobQueue::global().settings(), &second->settings.jobs);
    EXPECT_EQ(&DiskDeviceManager::instance().tagSettings(), &second->settings.tags);
    EXPECT_EQ(&getApiService().tagSettings(), &second->settings.tags);

    second.reset();
    EXPECT_EQ(&JobQueue::global().settings(), &JobSettings::defaults());
    EXPECT_EQ(&DiskDeviceManager::instance().tagSettings(), &TagSettings::defaults());
    EXPECT_EQ(&getApiService().tagSettings(), &TagSettings::defaults());
}

} // namespace
} // namespace sonavix
