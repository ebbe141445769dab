#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonavix {

class MusicClient;
class PostedMessageQueue;

// What the update check found: the update page's address, the description of the updates and
// whether any are available.
struct UpdateAnswer {
    std::u16string page;
    std::u16string description;
    bool available = false;
};

// The handler of an update answer on the user-interface thread (the update check's own).
using UpdateAnswerHandler = std::function<void(
    const std::u16string& page, const std::u16string& description, bool available, bool quiet)>;

// Where update answers go: the handler, for as long as this object lives (made and dropped on
// the user-interface thread); an answer that arrives after it is gone is dropped.
class UpdateAnswers {
public:
    explicit UpdateAnswers(UpdateAnswerHandler handler);

    // Any thread: hands an answer to the user-interface thread. The queued call owns the
    // answer, so it is freed once the call is done, also when the handler throws or the queue
    // is dropped before it drains.
    void post(PostedMessageQueue& queue, std::unique_ptr<UpdateAnswer> answer, bool quiet) const;

private:
    std::shared_ptr<const UpdateAnswerHandler> handler_;
};

// Any thread: the source tree is built again on the user-interface thread.
void postTreeRebuild(MusicClient& client);

// A change of the attached devices: an arrival or a completed removal makes the controller
// look for devices again; every other event is taken without action. Always true (handled).
inline constexpr int kDeviceArrival = 0x8000;
inline constexpr int kDeviceRemoveComplete = 0x8004;
bool handleDeviceChange(MusicClient& client, int event);

// Watches the mount table while it lives: every change posts a device arrival to the
// user-interface thread. Does nothing where the mount table cannot be watched. The controller
// (and its queue) must outlive the watcher.
class DeviceChangeWatcher {
public:
    explicit DeviceChangeWatcher(MusicClient& client);
    ~DeviceChangeWatcher();
    DeviceChangeWatcher(const DeviceChangeWatcher&) = delete;
    DeviceChangeWatcher& operator=(const DeviceChangeWatcher&) = delete;
    bool watching() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sonavix
