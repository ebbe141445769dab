#include "library/core/FileType.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace sonavix {

namespace {

template <std::size_t... I>
constexpr std::array<FileType, sizeof...(I)> makeFileTypes(std::index_sequence<I...>)
{
    return {FileType(SongFormat(I))...};
}

// One file type per format, in the order of the values.
constexpr auto kFileTypes = makeFileTypes(std::make_index_sequence<kSongFormatCount>());

std::vector<const FileType*>& registry()
{
    static std::vector<const FileType*> types;
    return types;
}

} // namespace

std::u16string FileType::name() const
{
    return std::u16string(songFormatRow(format_).name);
}

std::span<const std::string_view> FileType::extensions() const
{
    const auto& suffixes = songFormatRow(format_).suffixes;
    const auto used = std::find(suffixes.begin(), suffixes.end(), std::string_view());
    return {suffixes.begin(), used};
}

bool FileType::accepts(std::u16string_view path) const
{
    return songFormatOf(path) == format_;
}

const FileType& fileType(SongFormat format)
{
    return kFileTypes[static_cast<std::size_t>(format)];
}

void registerFileType(const FileType& type)
{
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

void registerOggFileType()
{
    registerFileType(fileType(SongFormat::Ogg));
}

void registerFlacFileType()
{
    registerFileType(fileType(SongFormat::Flac));
}

bool isSongFile(std::u16string_view path)
{
    const std::optional<SongFormat> format = songFormatOf(path);
    return format && (songFormatRow(*format).builtIn || findFileType(path) != nullptr);
}

bool isPlaylistFile(std::u16string_view path)
{
    return hasSuffix(path, ".m3u");
}

} // namespace sonavix
