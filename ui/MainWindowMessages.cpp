// The messages other threads post to the user-interface thread: folder-watcher events and
// song status, source tree rebuilds, the update check's answer and device changes.
#include "ui/MainWindowMessages.h"

#include "controller/DeviceOps.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SourceTree.h"
#include "platform/Volumes.h"

namespace sonavix {

UpdateAnswers::UpdateAnswers(UpdateAnswerHandler handler)
    : handler_(std::make_shared<const UpdateAnswerHandler>(std::move(handler)))
{
}

void UpdateAnswers::post(PostedMessageQueue& queue, std::unique_ptr<UpdateAnswer> answer,
                         bool quiet) const
{
    if (!answer)
        return;
    // the closure holds the answer: whatever the handler does, the answer goes with the closure
    std::shared_ptr<const UpdateAnswer> owned(std::move(answer));
    // the handler is looked up when the call runs, on the thread that drops this object
    queue.post([target = std::weak_ptr<const UpdateAnswerHandler>(handler_), owned, quiet] {
        const std::shared_ptr<const UpdateAnswerHandler> handler = target.lock();
        if (handler && *handler)
            (*handler)(owned->page, owned->description, owned->available, quiet);
    });
}

void postTreeRebuild(MusicClient& client)
{
    client.queue().post([&client] { client.sourceTree().buildSourceTree(); });
}

bool handleDeviceChange(MusicClient& client, int event)
{
    if (event == kDeviceArrival || event == kDeviceRemoveComplete)
        client.devices().rescanDevices();
    return true;
}

struct DeviceChangeWatcher::State {
    MountWatcher watcher;
    bool watching = false;
};

DeviceChangeWatcher::DeviceChangeWatcher(MusicClient& client) : state_(std::make_unique<State>())
{
    // the mount table tells arrivals and removals apart only by comparison; the rescan looks
    // at every device either way
    state_->watching = state_->watcher.start([&client] {
        client.queue().post([&client] { handleDeviceChange(client, kDeviceArrival); });
    });
}

DeviceChangeWatcher::~DeviceChangeWatcher()
{
    state_->watcher.stop();
}

bool DeviceChangeWatcher::watching() const
{
    return state_->watching;
}

} // namespace sonavix
