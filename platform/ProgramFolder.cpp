#include "platform/ProgramFolder.h"

#include <climits>
#include <unistd.h>

namespace sonavix {

std::string programFolderOf(std::string_view executablePath)
{
    const size_t slash = executablePath.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(executablePath);
    return std::string(executablePath.substr(0, slash + 1));
}

std::string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    return programFolderOf(std::string_view(buffer, static_cast<size_t>(length)));
}

} // namespace sonavix
