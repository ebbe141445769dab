#include "library/core/SongFormat.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <vector>

namespace sonavix {

namespace {

constexpr SongFormatRow kSongFormats[] = {
    {SongFormat::Mp3, u"MP3 audio", {".mp3", ""}, true},
    {SongFormat::Wav, u"WAV audio", {".wav", ""}, true},
    {SongFormat::Ogg, u"Ogg Vorbis", {".ogg", ""}, false},
    {SongFormat::Flac, u"FLAC", {".flac", ".fla"}, false},
    {SongFormat::WindowsMedia, u"Windows Media audio", {".wma", ".asf"}, true},
};

template <std::size_t... I>
constexpr std::array<FileType, sizeof...(I)> makeFileTypes(std::index_sequence<I...>)
{
    return {FileType(kSongFormats[I].format)...};
}

// One file type per row.
constexpr auto kFileTypes = makeFileTypes(std::make_index_sequence<std::size(kSongFormats)>());

// songFormatRow and fileType index the tables by the format's value: rows in enum order.
constexpr bool inFormatOrder()
{
    for (std::size_t i = 0; i < std::size(kSongFormats); ++i) {
        if (static_cast<std::size_t>(kSongFormats[i].format) != i)
            return false;
    }
    return true;
}
static_assert(inFormatOrder());

template <class Char>
bool endsWithSuffix(std::basic_string_view<Char> text, std::string_view suffix)
{
    if (suffix.empty() || text.size() <= suffix.size())
        return false;
    const auto tail = text.substr(text.size() - suffix.size());
    const auto fold = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const uint32_t a = static_cast<std::make_unsigned_t<Char>>(tail[i]);
        const uint32_t b = static_cast<unsigned char>(suffix[i]);
        if (fold(a) != fold(b))
            return false;
    }
    return true;
}

template <class Char> std::optional<SongFormat> formatOf(std::basic_string_view<Char> path)
{
    for (const SongFormatRow& row : kSongFormats) {
        for (std::string_view suffix : row.suffixes) {
            if (endsWithSuffix(path, suffix))
                return row.format;
        }
    }
    return std::nullopt;
}

std::vector<const FileType*>& registry()
{
    static std::vector<const FileType*> types;
    return types;
}

} // namespace

std::span<const SongFormatRow> songFormats()
{
    return kSongFormats;
}

const SongFormatRow& songFormatRow(SongFormat format)
{
    return kSongFormats[static_cast<std::size_t>(format)];
}

bool hasSuffix(std::u16string_view text, std::string_view suffix)
{
    return endsWithSuffix(text, suffix);
}

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    return endsWithSuffix(text, suffix);
}

std::optional<SongFormat> songFormatOf(std::u16string_view path)
{
    return formatOf(path);
}

std::optional<SongFormat> songFormatOf(std::string_view path)
{
    return formatOf(path);
}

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

} // namespace sonavix
