#include "library/core/ApplicationLog.h"

#include "platform/DataFolder.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace sonavix {

namespace {

// The time as ctime gives it in local time, with its newline; the number itself followed by
// a newline when the C library cannot convert it.
std::string timeText(std::time_t time)
{
    std::tm local{};
    char text[64];
    if (localtime_r(&time, &local) && asctime_r(&local, text))
        return text;
    return std::to_string(static_cast<long>(time)) + "\n";
}

} // namespace

ApplicationLog& applicationLog()
{
    // Never destroyed: other objects' destructors may still log while the process ends.
    static auto* log = new ApplicationLog;
    return *log;
}

void ApplicationLog::append(const std::string& entry) const
{
    std::string path;
    {
        std::lock_guard lock(pathMutex_);
        path = path_;
    }
    if (path.empty())
        return;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    // One write per entry: appends of other threads land before or after it, never inside.
    size_t done = 0;
    while (done < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void ApplicationLog::setPath(std::u16string path)
{
    std::string narrow = wideToUtf8(path);
    std::lock_guard lock(pathMutex_);
    path_ = std::move(narrow);
}

std::u16string ApplicationLog::path() const
{
    std::lock_guard lock(pathMutex_);
    return utf8ToWide(path_);
}

void ApplicationLog::setPathToDataFolder()
{
    const std::string path = dataFilePath("log.txt");
    setPath(utf8ToWide(path.empty() ? std::string("log.txt") : path));
}

void setLogPath(std::u16string path)
{
    applicationLog().setPath(std::move(path));
}

std::u16string logPath()
{
    return applicationLog().path();
}

void setLogPathToDataFolder()
{
    applicationLog().setPathToDataFolder();
}

void writeLog(std::time_t time, std::u16string_view text)
{
    std::string entry;
    if (time != 0)
        entry = timeText(time) + " ";
    entry += wideToUtf8(text);
    entry += '\n';
    applicationLog().append(entry);
}

void logTrappedException(std::u16string_view context)
{
    writeLog(0, u"Trapped exception in " + std::u16string(context));
}

void logSongTiming(std::time_t endTime, int elapsedSeconds, std::u16string_view status,
                   std::u16string_view fileName)
{
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "[%d:%02d]", elapsedSeconds / 60, elapsedSeconds % 60);
    applicationLog().append(timeText(endTime) + " " + elapsed + " " + wideToUtf8(status) + ": " +
                            wideToUtf8(fileName) + "\n");
}

} // namespace sonavix
