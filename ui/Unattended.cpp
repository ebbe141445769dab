#include "ui/Unattended.h"

#include "controller/Startup.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace sonavix {

namespace {

std::atomic<bool> unattended{false};
std::mutex printMutex;

} // namespace

bool isUnattended()
{
    return unattended.load();
}

void setUnattended(bool on)
{
    unattended.store(on);
}

void printProgramLine(const std::string& line)
{
    const std::lock_guard lock(printMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

UnattendedDialogs::UnattendedDialogs()
{
    onCall = [](const Call& call) {
        const std::string line = dialogCallLine(call);
        if (!line.empty())
            printProgramLine(line);
    };
}

} // namespace sonavix
