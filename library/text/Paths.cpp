/*
 * Resolves, splits and relates '/'-separated paths purely as text. The relative-path functions
 * share two templates, one finding the folder that both paths have in common and one building the
 * "../" steps from it, so wide and narrow paths follow the same rules. Conversion to narrow text
 * comes last, after the path has been worked out in UTF-16.
 */
#include "library/text/Paths.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstddef>

namespace sonavix {

namespace {

constexpr char16_t kSeparator = u'/';

bool fitsCodePage(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 254; });
}

char16_t lowered(char16_t c)
{
    return toWideLower(c);
}

// Bytes outside A-Z stay as they are, so the bytes of multi-byte UTF-8 characters are never
// altered.
char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Only a matching '/' moves the result on, so a partly equal name does not count: "/music/a/x" and
// "/music/b/y" give 7, "/music/x" and "/musicals/x" give 1. The result is -1 or at least 1, never
// 0.
template <class Char>
int commonFolder(std::basic_string_view<Char> a, std::basic_string_view<Char> b, bool caseBlind)
{
    int length = -1;
    const size_t limit = std::min(a.size(), b.size());
    for (size_t i = 0; i < limit; ++i) {
        const Char x = caseBlind ? lowered(a[i]) : a[i];
        const Char y = caseBlind ? lowered(b[i]) : b[i];
        if (x != y)
            break;
        if (x == static_cast<Char>(kSeparator))
            length = static_cast<int>(i + 1);
    }
    return length;
}

// For the playlist "/music/lists/rock/a.m3u" and the song "/music/b/c.mp3" the shared length is 7.
// Two '/' remain in the playlist's path after it, so the result is "../../b/c.mp3". The tail is
// cut from songPath itself and keeps its spelling even when caseBlind is set.
template <class Char>
std::basic_string<Char> relative(std::basic_string_view<Char> playlistPath,
                                 std::basic_string_view<Char> songPath, bool caseBlind)
{
    const int shared = commonFolder(playlistPath, songPath, caseBlind);
    if (shared < 0)
        return std::basic_string<Char>(songPath);
    // The character right after the shared folder cannot start a deeper folder.
    const size_t skip = std::min(playlistPath.size(), static_cast<size_t>(shared) + 1);
    const auto depth = std::count(playlistPath.begin() + static_cast<std::ptrdiff_t>(skip),
                                  playlistPath.end(), static_cast<Char>(kSeparator));
    std::basic_string<Char> result;
    for (std::ptrdiff_t i = 0; i < depth; ++i) {
        result += static_cast<Char>('.');
        result += static_cast<Char>('.');
        result += static_cast<Char>(kSeparator);
    }
    result += songPath.substr(static_cast<size_t>(shared));
    return result;
}

} // namespace

std::u16string fullLongPath(std::u16string_view path, std::u16string_view base, bool* wasRelative)
{
    if (wasRelative)
        *wasRelative = false;
    if (path.empty())
        return {};
    if (isAbsolutePath(path))
        return normalizePath(path);
    if (wasRelative)
        *wasRelative = true;
    // With base "/music/lists/a.m3u" the path "../b.mp3" becomes "/music/lists/../b.mp3" and then
    // "/music/b.mp3". A base without '/' adds nothing, so the result may stay relative.
    const size_t folderEnd = base.rfind(kSeparator);
    std::u16string joined;
    if (folderEnd != std::u16string_view::npos)
        joined = base.substr(0, folderEnd + 1);
    joined += path;
    return normalizePath(joined);
}

std::string toShortAnsiPath(std::u16string_view path)
{
    return fitsCodePage(path) ? wideToAnsi(path) : wideToUtf8(path);
}

std::u16string slashesToBackslashes(std::u16string_view path)
{
    return std::u16string(path);
}

std::u16string stripTrailingBackslash(std::u16string_view path)
{
    // The path is shortened only when its first '/' is not also its last character.
    if (!path.empty() && path.back() == kSeparator && path.find(kSeparator) != path.size() - 1)
        path.remove_suffix(1);
    return std::u16string(path);
}

std::u16string pathComponentFromEnd(std::u16string_view path, int n, bool* found)
{
    if (found)
        *found = false;
    if (n < 0)
        return {};
    size_t end = path.size();
    for (int i = 0;; ++i) {
        // At end 0 the search must be skipped: end - 1 would wrap to the largest value and search
        // the whole path again.
        const size_t separator =
            end == 0 ? std::u16string_view::npos : path.rfind(kSeparator, end - 1);
        const size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
        if (i == n) {
            // Tells an empty component, such as the one before the root, from a missing one; both
            // return empty text.
            if (found)
                *found = true;
            return std::u16string(path.substr(start, end - start));
        }
        if (separator == std::u16string_view::npos)
            return {};
        end = separator;
    }
}

// The prefix is compared by characters, not by folders: "/dev" also matches "/device/x". A prefix
// meant as a folder needs its final '/'. An empty prefix matches every path.
std::u16string mapPrefixedPath(std::u16string_view path, std::u16string_view prefix,
                               std::u16string_view replacement)
{
    if (!path.starts_with(prefix))
        return std::u16string(path);
    std::u16string result(replacement);
    result += path.substr(prefix.size());
    return result;
}

int commonFolderLength(std::u16string_view a, std::u16string_view b, bool caseBlind)
{
    return commonFolder(a, b, caseBlind);
}

int commonFolderLength(std::string_view a, std::string_view b, bool caseBlind)
{
    return commonFolder(a, b, caseBlind);
}

std::u16string relativePath(std::u16string_view playlistPath, std::u16string_view songPath,
                            bool caseBlind)
{
    return relative(playlistPath, songPath, caseBlind);
}

std::string relativePathNarrow(std::string_view playlistPath, std::string_view songPath,
                               bool caseBlind)
{
    return relative(playlistPath, songPath, caseBlind);
}

std::string playlistRelativePath(std::u16string_view playlistPath, std::u16string_view songPath,
                                 bool caseBlind)
{
    const std::u16string path = relativePath(playlistPath, songPath, caseBlind);
    // Both whole paths decide, not the result: "a.mp3" beside a playlist whose folder name has a
    // character above 254 goes through wideToUtf8, though "a.mp3" alone would fit.
    if (fitsCodePage(playlistPath) && fitsCodePage(songPath))
        return wideToAnsi(path);
    return wideToUtf8(path);
}

} // namespace sonavix
