#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sonavix {

// Asks the desktop's file manager, over the session bus, to show these items (file://
// addresses) selected in their folders: org.freedesktop.FileManager1.ShowItems with an empty
// start-up id. Only when a file manager owns that name or the bus can start one; the bus is
// found through DBUS_SESSION_BUS_ADDRESS or the user's runtime folder ("bus" in
// XDG_RUNTIME_DIR), never by starting a bus. True when the file manager answered without an
// error within the wait; false otherwise (the caller opens the folder instead).
bool showItemsInFileManager(const std::vector<std::string>& addresses,
                            std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

} // namespace sonavix
