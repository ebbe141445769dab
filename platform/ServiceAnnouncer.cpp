#include "platform/ServiceAnnouncer.h"

#include <atomic>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <climits>
#include <mutex>
#include <unistd.h>

namespace sonavix {

struct ServiceAnnouncer::State {
    std::string name;
    std::string type;
    uint16_t port = 0;
    Report report;

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::atomic<bool> established{false};
    mutable std::mutex nameMutex;

    void tell(const std::string& message) const
    {
        if (report)
            report(message);
    }
    void setName(std::string next)
    {
        std::lock_guard lock(nameMutex);
        name = std::move(next);
    }
    std::string currentName() const
    {
        std::lock_guard lock(nameMutex);
        return name;
    }

    // The rest run on the poll's thread (or under its lock).

    void renameAfterCollision()
    {
        char* next = avahi_alternative_service_name(currentName().c_str());
        if (next) {
            tell("service name in use, now \"" + std::string(next) + "\"");
            setName(next);
            avahi_free(next);
        }
    }

    void addService(AvahiClient* c)
    {
        if (!group) {
            group = avahi_entry_group_new(c, &State::groupChanged, this);
            if (!group) {
                tell(std::string("avahi_entry_group_new: ") +
                     avahi_strerror(avahi_client_errno(c)));
                return;
            }
        }
        if (!avahi_entry_group_is_empty(group))
            return;
        for (int attempt = 0; attempt < 16; ++attempt) {
            // No TXT strings: the list ends at once.
            int error = avahi_entry_group_add_service(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
                currentName().c_str(), type.c_str(), nullptr, nullptr, port, nullptr);
            if (error == AVAHI_ERR_COLLISION) {
                renameAfterCollision();
                continue;
            }
            if (error < 0) {
                tell(std::string("avahi_entry_group_add_service: ") + avahi_strerror(error));
                return;
            }
            error = avahi_entry_group_commit(group);
            if (error < 0)
                tell(std::string("avahi_entry_group_commit: ") + avahi_strerror(error));
            return;
        }
    }

    static void groupChanged(AvahiEntryGroup* g, AvahiEntryGroupState groupState, void* data)
    {
        auto* self = static_cast<State*>(data);
        switch (groupState) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->established = true;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self->established = false;
            self->renameAfterCollision();
            avahi_entry_group_reset(g);
            self->addService(avahi_entry_group_get_client(g));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->established = false;
            self->tell(std::string("service registration failed: ") +
                       avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))));
            break;
        default:
            break;
        }
    }

    static void clientChanged(AvahiClient* c, AvahiClientState clientState, void* data)
    {
        auto* self = static_cast<State*>(data);
        switch (clientState) {
        case AVAHI_CLIENT_S_RUNNING:
            self->addService(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name changes: the records are announced again once it is settled.
            self->established = false;
            if (self->group)
                avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_FAILURE:
            self->established = false;
            if (avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: wait for the next one with a new client.
                self->group = nullptr;
                avahi_client_free(c);
                if (self->client == c)
                    self->client = nullptr;
                self->connect();
            } else {
                self->tell(std::string("Avahi client failed: ") +
                           avahi_strerror(avahi_client_errno(c)));
            }
            break;
        default:
            break;
        }
    }

    bool connect()
    {
        int error = 0;
        // The callback may run before the client is returned: it uses the pointer it gets.
        AvahiClient* made = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL,
                                             &State::clientChanged, this, &error);
        if (!made) {
            tell(std::string("avahi_client_new: ") + avahi_strerror(error));
            return false;
        }
        client = made;
        return true;
    }
};

ServiceAnnouncer::ServiceAnnouncer(std::string name, std::string type, uint16_t port, Report report)
    : state_(std::make_unique<State>())
{
    state_->name = std::move(name);
    state_->type = std::move(type);
    state_->port = port;
    state_->report = std::move(report);
}

ServiceAnnouncer::~ServiceAnnouncer()
{
    State& state = *state_;
    if (!state.poll)
        return;
    avahi_threaded_poll_stop(state.poll);
    // Freeing the client frees its entry group, which withdraws the service.
    if (state.client)
        avahi_client_free(state.client);
    avahi_threaded_poll_free(state.poll);
}

bool ServiceAnnouncer::start()
{
    State& state = *state_;
    if (state.poll)
        return true;
    state.poll = avahi_threaded_poll_new();
    if (!state.poll) {
        state.tell("avahi_threaded_poll_new failed");
        return false;
    }
    if (!state.connect()) {
        avahi_threaded_poll_free(state.poll);
        state.poll = nullptr;
        return false;
    }
    if (avahi_threaded_poll_start(state.poll) < 0) {
        state.tell("avahi_threaded_poll_start failed");
        avahi_client_free(state.client);
        state.client = nullptr;
        avahi_threaded_poll_free(state.poll);
        state.poll = nullptr;
        return false;
    }
    return true;
}

std::string ServiceAnnouncer::currentName() const
{
    return state_->currentName();
}

bool ServiceAnnouncer::established() const
{
    return state_->established;
}

std::string shortMachineName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    std::string name(buffer);
    return name.substr(0, name.find('.'));
}

} // namespace sonavix
