/*
 * Lets a test exercise real D-Bus traffic without touching the desktop's own session. A test
 * creates the bus, checks started(), passes address() to the fake manager and checks owned()
 * before it runs the code under test, which finds the bus through the environment. The manager
 * answers on a thread of its own and hands the recorded calls to the test through a list guarded
 * by a mutex. It has to be destroyed before the bus, so it is declared after it. As the
 * environment belongs to the whole process, two buses must not overlap except when strictly
 * nested.
 */
#pragma once

// A session bus of its own for one test (dbus-daemon on a socket in a temporary folder, named
// by DBUS_SESSION_BUS_ADDRESS while the object lives), and a fake file manager on it that
// records what ShowItems was asked.

#include "platform/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dbus/dbus.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonavix::test {

class PrivateBus {
public:
    PrivateBus()
    {
        const std::string socket = (folder_ / "bus").string();
        address_ = "unix:path=" + socket;
        // With --nofork the daemon stays the direct child, so the destructor's kill and wait reach
        // the daemon itself.
        started_ = daemon_.start(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address_});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The daemon creates the socket some time after it was started, and connecting earlier
        // would fail. The loop looks every 10 ms for at most 30 seconds and is skipped if the
        // start failed.
        while (started_ && !std::filesystem::exists(socket) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Turns a timeout into a failed start, as the loop also ends when the deadline has passed.
        started_ = started_ && std::filesystem::exists(socket);
        // Both variables are saved even if the daemon did not start, so the destructor can restore
        // them in either case.
        save("DBUS_SESSION_BUS_ADDRESS");
        // Clients may look for the user's bus socket in this folder, so the variable is removed
        // along with the redirected address.
        save("XDG_RUNTIME_DIR");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~PrivateBus()
    {
        for (const auto& [name, value] : saved_) {
            // A variable that was unset is removed again rather than set to an empty text, which
            // programs may treat differently.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The daemon is ended and reaped here, before the members are destroyed and the folder
        // with its socket goes.
        daemon_.kill();
        daemon_.wait();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool started() const { return started_; }
    const std::string& address() const { return address_; }

private:
    void save(const char* name)
    {
        const char* value = std::getenv(name);
        // The text is copied because a later setenv may invalidate the pointer. A null pointer
        // becomes nullopt, the mark for a variable that was not set.
        saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }

    TempDir folder_;
    ChildProcess daemon_;
    std::string address_;
    bool started_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Owns org.freedesktop.FileManager1 on the bus and answers ShowItems, recording its items and
// start-up id; every other call gets an error.
class FakeFileManager {
public:
    struct Call {
        std::vector<std::string> items;
        std::string startupId;
    };

    explicit FakeFileManager(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other users of libdbus in this process. The
        // serving thread therefore takes no messages meant for the code under test, and the
        // destructor is allowed to close it.
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        // A connection opened by address must register with the bus before it can request a name.
        // DO_NOT_QUEUE makes a name that is already taken fail at once instead of leaving this
        // connection waiting for it.
        if (connection_ && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, "org.freedesktop.FileManager1",
                                  DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                  &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            owned_ = true;
        dbus_error_free(&error);
        // Started last, when the connection is ready; without the name there is nothing to serve.
        if (owned_)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeFileManager()
    {
        // The thread notices the flag after its current wait of at most 50 ms. It must be joined
        // before the connection it reads from is closed.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool owned() const { return owned_; }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void serve()
    {
        // The 50 ms timeout bounds how long a stop request goes unnoticed. The call gives false
        // once the connection is lost, which ends the loop as well.
        while (!stop_ && dbus_connection_read_write(connection_, 50)) {
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                answer(message);
                dbus_message_unref(message);
            }
        }
    }
    void answer(DBusMessage* message)
    {
        // The bus also sends signals, for instance when the name is acquired; these expect no
        // answer.
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return;
        DBusMessage* reply = nullptr;
        // The signature "ass" is an array of strings followed by one string. Checking it first
        // allows the arguments to be read below without testing their types again.
        if (dbus_message_is_method_call(message, "org.freedesktop.FileManager1", "ShowItems") &&
            dbus_message_has_path(message, "/org/freedesktop/FileManager1") &&
            dbus_message_has_signature(message, "ass")) {
            Call call;
            DBusMessageIter args;
            DBusMessageIter items;
            dbus_message_iter_init(message, &args);
            dbus_message_iter_recurse(&args, &items);
            // At the end of the array the type is no longer a string, so an empty array gives no
            // items.
            for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING;
                 dbus_message_iter_next(&items)) {
                const char* item = nullptr;
                dbus_message_iter_get_basic(&items, &item);
                // The text belongs to the message, which is released after answer returns, so it
                // has to be copied.
                call.items.emplace_back(item);
            }
            dbus_message_iter_next(&args);
            const char* startup = nullptr;
            dbus_message_iter_get_basic(&args, &startup);
            call.startupId = startup;
            {
                // The call is recorded before the reply is sent: a test that has seen the reply is
                // sure to find the call in calls().
                std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            reply = dbus_message_new_method_return(message);
        } else {
            reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not here");
        }
        dbus_connection_send(connection_, reply, nullptr);
        // Writes the reply out now, so the waiting caller need not depend on the next round of the
        // loop.
        dbus_connection_flush(connection_);
        dbus_message_unref(reply);
    }

    DBusConnection* connection_ = nullptr;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards calls_, which the serving thread fills and the test reads; mutable so that calls()
    // can be const.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace sonavix::test
