/*
 * Builds one D-Bus method call and waits for its answer, using a connection made for that request
 * and closed when it returns. The addresses are checked first, then the bus is located and joined,
 * then the bus is asked whether the service runs or can be started, and the message goes out after
 * that. A failed step returns false, and small owning types release the connection, messages and
 * error texts on the way out. No state outlives a call.
 */
#include "platform/FileManagerBus.h"

#include <algorithm>
#include <cstdlib>
#include <dbus/dbus.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace sonavix {

namespace {

// Serves both as the bus name to call and as the interface of the method.
constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

// libdbus wants a private connection closed before its last reference is dropped, so the close
// must come before the unref.
struct ConnectionCloser {
    void operator()(DBusConnection* connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Frees the error's texts whatever happens.
class BusError {
public:
    BusError() { dbus_error_init(&error_); }
    ~BusError() { dbus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    DBusError* get() { return &error_; }
    bool set() const { return dbus_error_is_set(&error_); }

private:
    DBusError error_;
};

// The session bus's address; empty when there is none to be had without starting one.
std::string sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // Fallback when the variable is unset or empty: with XDG_RUNTIME_DIR=/run/user/1000 the socket
    // is /run/user/1000/bus and the result unix:path=/run/user/1000/bus. A relative folder, or a
    // name that is no socket, counts as no bus.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    // Commas, semicolons and other special bytes have a meaning in a D-Bus address, so the path is
    // escaped. The result is libdbus's memory, copied before dbus_free; null means out of memory.
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (!escaped)
        return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

Connection connectToSessionBus()
{
    const std::string address = sessionBusAddress();
    if (address.empty())
        return nullptr;
    BusError error;
    // A private connection: ours to close, and closing it never ends the process.
    Connection connection(dbus_connection_open_private(address.c_str(), error.get()));
    if (!connection)
        return nullptr;
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // The bus takes no other message from a client before this registration. On failure the owning
    // pointer closes the connection.
    if (!dbus_bus_register(connection.get(), error.get()))
        return nullptr;
    return connection;
}

// libdbus reads -1 as its own default timeout, so zero and negative waits become 1 ms.
int milliseconds(std::chrono::milliseconds wait)
{
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, wait.count()));
}

// Whether the service's name has an owner, or the bus knows how to start one.
bool fileManagerOffered(DBusConnection* connection, std::chrono::milliseconds wait)
{
    BusError error;
    // FALSE stands for both "no owner" and "the question failed"; the error tells them apart, and
    // only the first goes on to the list of startable names.
    if (dbus_bus_name_has_owner(connection, kService, error.get()))
        return true;
    if (error.set())
        return false;
    Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                              DBUS_INTERFACE_DBUS, "ListActivatableNames"));
    if (!call)
        return false;
    Message reply(dbus_connection_send_with_reply_and_block(connection, call.get(),
                                                            milliseconds(wait), error.get()));
    if (!reply)
        return false;
    // The reply must be an array of strings before the iterator descends into it. The names read
    // from it point into the reply, which therefore has to outlive the loop.
    DBusMessageIter args;
    DBusMessageIter names;
    if (!dbus_message_iter_init(reply.get(), &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&args) != DBUS_TYPE_STRING)
        return false;
    dbus_message_iter_recurse(&args, &names);
    for (; dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&names)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&names, &name);
        if (name && std::string_view(name) == kService)
            return true;
    }
    return false;
}

} // namespace

bool showItemsInFileManager(const std::vector<std::string>& addresses,
                            std::chrono::milliseconds wait)
{
    if (addresses.empty())
        return false;
    // libdbus accepts only valid UTF-8 in a string argument. The validation stops at the first
    // NUL, as the sending would, so an embedded NUL is looked for separately. One unfit address
    // refuses the whole request.
    for (const std::string& address : addresses)
        if (!dbus_validate_utf8(address.c_str(), nullptr) ||
            address.find('\0') != std::string::npos)
            return false;
    Connection connection = connectToSessionBus();
    if (!connection || !fileManagerOffered(connection.get(), wait))
        return false;
    Message call(dbus_message_new_method_call(kService, kPath, kService, "ShowItems"));
    if (!call)
        return false;
    DBusMessageIter args;
    DBusMessageIter items;
    // The arguments have the signature "as" followed by "s". The array must be closed before the
    // start-up id is appended to the outer iterator, and abandoned when an append fails, so that
    // the message can be released.
    dbus_message_iter_init_append(call.get(), &args);
    if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING,
                                          &items))
        return false;
    for (const std::string& address : addresses) {
        const char* text = address.c_str();
        if (!dbus_message_iter_append_basic(&items, DBUS_TYPE_STRING, &text)) {
            dbus_message_iter_abandon_container(&args, &items);
            return false;
        }
    }
    const char* startupId = "";
    if (!dbus_message_iter_close_container(&args, &items) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &startupId))
        return false;
    BusError error;
    // An error reply from the service comes back as null with the error set, just like a timeout,
    // so a non-null reply means the call was carried out.
    Message reply(dbus_connection_send_with_reply_and_block(connection.get(), call.get(),
                                                            milliseconds(wait), error.get()));
    return reply != nullptr && !error.set();
}

} // namespace sonavix
