#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sonavix {

// Announces one service on the local network by multicast DNS service discovery through the
// machine's Avahi daemon, from start until the object ends. The announcement runs on a thread
// of its own: a daemon that is not running yet (or restarts) gets the service when it comes;
// a name that another host already uses is replaced by the next free alternative ("Name #2").
// Nothing of it ever stops the caller: failures only go to the report function, which is
// called on the announcement's thread.
class ServiceAnnouncer {
public:
    using Report = std::function<void(const std::string& message)>;

    // name: the instance name; type: the service type such as "_http._tcp"; port in host
    // order; an empty TXT record.
    ServiceAnnouncer(std::string name, std::string type, uint16_t port, Report report);
    ~ServiceAnnouncer();
    ServiceAnnouncer(const ServiceAnnouncer&) = delete;
    ServiceAnnouncer& operator=(const ServiceAnnouncer&) = delete;

    // False when the announcement could not even be set up (no thread, no client); the
    // report tells why.
    bool start();
    // The name registered last (after collisions, the alternative); the asked name before.
    std::string currentName() const;
    // Whether the daemon confirmed the registration.
    bool established() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The machine's name up to its first "." ("" when the system does not tell).
std::string shortMachineName();

} // namespace sonavix
