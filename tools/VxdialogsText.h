#pragma once

// The line protocol of vxdialogs: texts in and out with their escapes, and small parsers.
#include "platform/Text.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace sonavix::vxdialogs {

inline std::string out(std::u16string_view text)
{
    std::string escaped;
    for (const char c : wideToUtf8(text)) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

inline std::u16string unescape(std::string_view text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return utf8ToWide(plain);
}

inline void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

inline bool parseInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

inline std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The search panel, the chooser and the message list (vxdialogs_search.cpp); 2 for wrong
// usage.
int runListDialogs(const std::string& dialog, int argc, char** argv);

} // namespace sonavix::vxdialogs
