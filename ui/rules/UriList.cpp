/*
 * Turns text/uri-list data into local paths and entries back into such data. Reading cuts the data
 * into lines, trims them and hands the remaining ones to decodeFileUri, whose empty result stands
 * for every kind of refusal, so one bad entry drops out without ending the list. Writing sends
 * absolute paths through fileUri and tests other entries with isUriAddress. No state is kept
 * between calls.
 */
#include "ui/rules/UriList.h"

#include "platform/Text.h"

namespace sonavix {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// The '\r' is included so that trimming a line cut at '\n' also removes the CR of a CR LF ending.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

std::string decodeFileUri(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalsIgnoringAsciiCase(uri.substr(0, 5), scheme))
        return {};
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return {};
        const std::string_view host = rest.substr(0, slash);
        // a name on another machine is no file of ours
        if (!host.empty() && !equalsIgnoringAsciiCase(host, "localhost"))
            return {};
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return {};
    // a query or a fragment is no part of a file's name (a '#' or '?' in one is escaped)
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // Both digits must be present: in "/a%4" the '%' stands at 2, and 2 + 2 reaches the
            // size 4, so the URI is refused.
            if (i + 2 >= rest.size())
                return {};
            const int high = hexDigitValue(rest[i + 1]);
            const int low = hexDigitValue(rest[i + 2]);
            if (high < 0 || low < 0)
                return {};
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%00" is refused like a raw NUL.
        if (c == '\0')
            return {};
        path.push_back(c);
        if (path.size() > kUriListMaxPathBytes)
            return {};
    }
    return path;
}

std::vector<std::u16string> readUriList(std::string_view data)
{
    std::vector<std::u16string> paths;
    size_t start = 0;
    while (start < data.size() && paths.size() < kUriListMaxEntries) {
        size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(start, end - start);
        // Must come before the skip below, whose continue would otherwise meet the same line for
        // ever.
        start = end + 1;
        while (!line.empty() && isBlank(line.back()))
            line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        // The length limit applies to the trimmed line and leaves room for a path of 4096 bytes
        // escaped throughout, 12288 characters, plus 64 more.
        if (line.empty() || line.front() == '#' || line.size() > kUriListMaxLineBytes)
            continue;
        const std::string path = decodeFileUri(line);
        if (!path.empty())
            paths.push_back(utf8ToWide(path));
    }
    return paths;
}

std::string fileUri(std::u16string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = wideToUtf8(path);
    size_t size = 7;
    for (unsigned char c : bytes)
        size += isUnreserved(c) ? 1 : 3;
    std::string uri;
    uri.reserve(size);
    uri += "file://";
    for (unsigned char c : bytes) {
        if (isUnreserved(c)) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            // The unsigned byte keeps both indexes within 0 to 15: 0xE9 gives 14 and 9, written
            // "%E9".
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}

bool isUriAddress(std::u16string_view text)
{
    const size_t colon = text.find(u"://");
    if (colon == std::u16string_view::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = text[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    // Covers the whole text, since a line break inside an address would split it into two entries
    // of the list.
    for (char16_t c : text) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string writeUriList(const std::vector<std::u16string>& entries)
{
    std::string list;
    for (const std::u16string& entry : entries) {
        if (!entry.empty() && entry.front() == u'/')
            list += fileUri(entry);
        else if (isUriAddress(entry))
            list += wideToUtf8(entry);
        else
            continue;
        list += "\r\n";
    }
    return list;
}

} // namespace sonavix
