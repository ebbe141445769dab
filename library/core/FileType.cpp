#include "library/core/FileType.h"

#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace sonavix {

namespace {

std::vector<const FileType*>& registry()
{
    static std::vector<const FileType*> types;
    return types;
}

} // namespace

bool endsWithExtension(std::u16string_view path, std::u16string_view extension)
{
    if (path.size() < extension.size())
        return false;
    const std::u16string_view tail = path.substr(path.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), extension.end(),
                      [](char16_t a, char16_t b) { return toWideLower(a) == toWideLower(b); });
}

bool FileType::accepts(std::u16string_view path) const
{
    const auto list = extensions();
    return std::any_of(list.begin(), list.end(), [path](std::u16string_view extension) {
        return endsWithExtension(path, extension);
    });
}

bool FileType::openDecoder(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs) const
{
    return decodeHook_ != nullptr && decodeHook_(analysis, path, limitMs);
}

void registerFileType(const FileType& type)
{
    // A type registered again keeps its first place instead of being looked at twice.
    auto& types = registry();
    if (std::find(types.begin(), types.end(), &type) == types.end())
        types.push_back(&type);
}

void unregisterFileType(const FileType& type)
{
    auto& types = registry();
    types.erase(std::remove(types.begin(), types.end(), &type), types.end());
}

const FileType* findFileType(std::u16string_view path)
{
    for (const FileType* type : registry()) {
        if (type->accepts(path))
            return type;
    }
    return nullptr;
}

std::span<const FileType* const> registeredFileTypes()
{
    return registry();
}

} // namespace sonavix
