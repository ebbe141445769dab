/*
 * Finds the folder for the program's own files, makes it when missing and builds paths inside it.
 * dataFolder looks at the environment anew on each call, and the other functions go through it.
 * Failure is an empty string throughout, so callers must check for it before using a path.
 */
#include "platform/DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

std::string nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value && *value ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = nonEmptyEnv("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    return home;
}

} // namespace

std::string dataFolder()
{
    std::string folder = nonEmptyEnv("SONAVIX_HOME");
    if (folder.empty()) {
        std::string xdg = nonEmptyEnv("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is passed over, as it would depend on the current folder.
        if (!xdg.empty() && xdg.front() == '/') {
            folder = xdg + "/sonavix";
        } else {
            std::string home = homeFolder();
            if (home.empty())
                return {};
            folder = home + "/.local/share/sonavix";
        }
    }
    // "/data/music//" becomes "/data/music", while a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error of the creation is not looked at: whether a folder is there now is what decides.
    if (!std::filesystem::is_directory(folder, error))
        return {};
    return folder;
}

std::string dataFilePath(const std::string& name)
{
    std::string folder = dataFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

std::string privateWorkFolder()
{
    const std::string folder = dataFilePath("work");
    if (folder.empty())
        return {};
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Another user's folder, or a link planted in its place, would let others see or swap
    // the files we pass through it.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    // An existing folder may be open to others: mode 0755 leaves 055 under the mask and is set to
    // 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return folder;
}

} // namespace sonavix
