#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class MusicClient;

// vxclient's commands over folder watching, as their lines of its usage text describe them.
inline constexpr char kWatchCommandsUsage[] =
    "  scan                    scans the library's music folders (those with \"Scan\" set) and\n"
    "                          returns when the scan and every change it queued are handled;\n"
    "                          prints \"watch TIME CODE PATH [NEWPATH]\" (TIME in seconds since\n"
    "                          1970) for every message handed to the controller\n"
    "  watch SECONDS           start-up's folder steps as the program takes them (the scan\n"
    "                          unless \"-noauto\" or \"-nowatcher\" or the library says no;\n"
    "                          watches when \"Monitor folders continuously\" is on), \"ready\"\n"
    "                          once the watches are armed, then the changes for SECONDS or\n"
    "                          until SIGINT or SIGTERM; the watches stop at the end; prints\n"
    "                          the messages as scan does\n"
    "  settle NEW MODIFIED REMOVE RENAME\n"
    "                          the settle times in seconds (60 5 5 5 at start)\n";

// None for a command it does not know; else whether the command was well formed.
std::optional<bool>
runWatchCommand(MusicClient& client, const std::string& command, const std::string& rest,
                const std::function<void(const std::vector<std::u16string>&)>& print);

} // namespace sonavix
