#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class MusicClient;

// vxclient's commands over folder watching:
//
//   scan                    scans the library's music folders (those with "Scan" set) and
//                           returns when the scan and every change it queued are handled
//   watch SECONDS           start-up's folder steps as the program takes them (the scan
//                           unless "-noauto" or "-nowatcher" or the library says no; watches
//                           when "Monitor folders continuously" is on), "ready" once the
//                           watches are armed, then the changes for SECONDS or until SIGINT or
//                           SIGTERM; the watches stop at the end
//   settle NEW MODIFIED REMOVE RENAME
//                           the settle times in seconds (60 5 5 5 at start)
//
// Both print "watch TIME CODE PATH [NEWPATH]" (TIME in seconds since 1970) for every message
// handed to the controller. None for a command it does not know; else whether the command was
// well formed.
std::optional<bool>
runWatchCommand(MusicClient& client, const std::string& command, const std::string& rest,
                const std::function<void(const std::vector<std::u16string>&)>& print);

} // namespace sonavix
