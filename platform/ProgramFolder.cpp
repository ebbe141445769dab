#include "platform/ProgramFolder.h"

#include "platform/Text.h"

#include <climits>
#include <unistd.h>

namespace sonavix {

std::u16string programFolderOf(std::u16string_view executablePath)
{
    const size_t slash = executablePath.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return std::u16string(executablePath);
    return std::u16string(executablePath.substr(0, slash + 1));
}

std::u16string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    return programFolderOf(utf8ToWide(std::string_view(buffer, static_cast<size_t>(length))));
}

} // namespace sonavix
