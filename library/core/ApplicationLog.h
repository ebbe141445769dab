#pragma once

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace sonavix {

// The diagnostics log: a UTF-8 text file to which errors, trapped exceptions and analysis
// timings are appended, one entry at a time, for people looking into problems. Nothing is
// written until a path is set; nothing that goes wrong while logging is reported. Entries
// from several threads never interleave (each is one write on an append-mode file).
//
// The process has one (applicationLog()): every thread of either program writes to it.
class ApplicationLog {
public:
    // The "-logex" switch: the log entries that only matter when looking into a problem.
    std::atomic<bool> errorLogging{false};

    // An empty path turns the log off again.
    void setPath(std::u16string path);
    std::u16string path() const;
    // "log.txt" in the data folder (the relative "log.txt" when there is no data folder).
    void setPathToDataFolder();

    // Appends one whole entry (nothing while the log is off).
    void append(const std::string& entry) const;

private:
    mutable std::mutex pathMutex_;
    std::string path_; // UTF-8; empty while the log is off
};

ApplicationLog& applicationLog();

// The process's log, by the names the rest of the program calls it.
void setLogPath(std::u16string path);
std::u16string logPath();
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
