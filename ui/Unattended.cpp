#include "ui/Unattended.h"

#include "controller/Startup.h"

#include <cstdio>
#include <mutex>

namespace sonavix {

void printProgramLine(const std::string& line)
{
    // standard output is the process's: one line at a time, whatever thread writes it
    static std::mutex printMutex;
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
