#include "platform/Path.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace sonavix {

namespace {

// The current folder; empty when it cannot be had (it was removed, or is absurdly deep).
std::u16string currentFolder()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return utf8ToWide(buffer.data());
}

} // namespace

bool isAbsolutePath(std::u16string_view path)
{
    return !path.empty() && path[0] == u'/';
}

bool isNormalAbsolutePath(std::u16string_view path)
{
    if (!isAbsolutePath(path))
        return false;
    if (path.size() == 1)
        return true;
    for (size_t start = 1;;) {
        const size_t end = path.find(u'/', start);
        const std::u16string_view segment =
            path.substr(start, (end == std::u16string_view::npos ? path.size() : end) - start);
        if (segment.empty() || segment == u"." || segment == u"..")
            return false;
        if (end == std::u16string_view::npos)
            return true;
        start = end + 1;
    }
}

std::u16string normalizePath(std::u16string_view path)
{
    if (path.empty())
        return {};
    // Most paths are in that form already: no segments to gather.
    if (isNormalAbsolutePath(path))
        return std::u16string(path);
    std::u16string joined;
    if (!isAbsolutePath(path)) {
        joined = currentFolder();
        if (!joined.empty())
            joined += u'/';
    }
    joined += path;
    const bool absolute = isAbsolutePath(joined);

    std::vector<std::u16string_view> segments;
    const std::u16string_view text = joined;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        const std::u16string_view segment = text.substr(start, end - start);
        if (segment == u"..") {
            // Above the root is the root; a relative path (no current folder) keeps its
            // leading "..".
            if (!segments.empty() && segments.back() != u"..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
        } else if (!segment.empty() && segment != u".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::u16string result;
    for (const std::u16string_view segment : segments) {
        if (absolute || !result.empty())
            result += u'/';
        result += segment;
    }
    if (result.empty())
        return absolute ? u"/" : u".";
    return result;
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

bool listFolder(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

std::string openedPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(link, target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<size_t>(length));
    return target;
}

bool openedInside(int fd, const std::vector<std::string>& folders)
{
    const std::string opened = openedPath(fd);
    if (opened.empty())
        return false;
    for (const std::string& folder : folders) {
        char* real = realpath(folder.c_str(), nullptr);
        if (!real)
            continue;
        std::string root = real;
        std::free(real);
        if (!root.ends_with('/'))
            root += '/';
        if (opened.starts_with(root))
            return true;
    }
    return false;
}

} // namespace sonavix
