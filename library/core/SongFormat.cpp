/*
 * Recognises a song's format from the suffix of its path, through one constant table that serves
 * both directions. songFormatOf tries the rows in order and each row's suffixes in turn, while
 * songFormatRow goes straight from a format to its row. The UTF-8 and UTF-16 overloads share the
 * templates endsWithSuffix and formatOf.
 */
#include "library/core/SongFormat.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace sonavix {

namespace {

constexpr SongFormatRow kSongFormats[] = {
    {SongFormat::Mp3, u"MP3 audio", {".mp3", ""}, true},
    {SongFormat::Wav, u"WAV audio", {".wav", ""}, true},
    {SongFormat::Ogg, u"Ogg Vorbis", {".ogg", ""}, false},
    {SongFormat::Flac, u"FLAC", {".flac", ".fla"}, false},
    {SongFormat::WindowsMedia, u"Windows Media audio", {".wma", ".asf"}, true},
};

// songFormatRow indexes the table by the format's value: rows in enum order.
constexpr bool inFormatOrder()
{
    for (std::size_t i = 0; i < std::size(kSongFormats); ++i) {
        if (static_cast<std::size_t>(kSongFormats[i].format) != i)
            return false;
    }
    // The size test catches a row missing at the end, which leaves the order of the others intact.
    return std::size(kSongFormats) == kSongFormatCount;
}
static_assert(inFormatOrder());

template <class Char>
bool endsWithSuffix(std::basic_string_view<Char> text, std::string_view suffix)
{
    // An empty suffix would match any text, so unused places are passed over. The size test keeps
    // the subtraction below from wrapping and refuses a bare ".mp3".
    if (suffix.empty() || text.size() <= suffix.size())
        return false;
    const auto tail = text.substr(text.size() - suffix.size());
    const auto fold = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // The unsigned type keeps a UTF-8 byte above 0x7F from being sign-extended where char is
        // signed.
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

} // namespace

std::span<const SongFormatRow> songFormats()
{
    return kSongFormats;
}

const SongFormatRow& songFormatRow(SongFormat format)
{
    // Unchecked: a value cast from outside the enum would read beyond the table.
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

} // namespace sonavix
