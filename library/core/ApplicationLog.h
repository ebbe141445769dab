#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <string_view>

namespace sonavix {

// The diagnostics log: a UTF-8 text file to which errors, trapped exceptions and analysis
// timings are appended, one entry at a time, for people looking into problems. Nothing is
// written until a path is set; nothing that goes wrong while logging is reported. Entries
// from several threads never interleave (each is one write on an append-mode file).

// The "-logex" switch: the log entries that only matter when looking into a problem.
extern std::atomic<bool> errorLogging;

// An empty path turns the log off again.
void setLogPath(std::u16string path);
std::u16string logPath();
// "log.txt" in the data folder (the relative "log.txt" when there is no data folder).
void setLogPathToDataFolder();

// time (seconds since 1970) 0 writes the text alone; any other time writes the time as
// ctime gives it in local time (which ends in a newline) and then " " and the text.
void writeLog(std::time_t time, std::u16string_view text);
// "Trapped exception in " and the context name, without a time.
void logTrappedException(std::u16string_view context);
// The time, then " [minutes:seconds] status: fileName".
void logSongTiming(std::time_t endTime, int elapsedSeconds, std::u16string_view status,
                   std::u16string_view fileName);

} // namespace sonavix
