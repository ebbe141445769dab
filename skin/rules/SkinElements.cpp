#include "skin/rules/SkinElements.h"

#include <algorithm>

namespace sonavix {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

std::string findFileIgnoringCase(const std::vector<std::string>& names, std::string_view wanted)
{
    const std::string* first = nullptr;
    for (const std::string& name : names) {
        if (name == wanted)
            return name;
        if (!first && sameIgnoringCase(name, wanted))
            first = &name;
    }
    return first ? *first : std::string();
}

std::string findElementFile(const std::vector<std::string>& folderNames, std::string_view element,
                            std::string_view language)
{
    if (!language.empty()) {
        std::string found = findFileIgnoringCase(folderNames, std::string(element) + "_" +
                                                                  std::string(language) + ".bmp");
        if (!found.empty())
            return found;
    }
    return findFileIgnoringCase(folderNames, std::string(element) + ".bmp");
}

} // namespace sonavix
