#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// The kinds of song file the programs know, told apart by the file name's suffix. This is
// the one table of song formats: a new format is a value here and a row in songFormats().
// Each layer maps the value to its own code in a switch that the compiler checks for
// completeness: the tag class (tags/MediaFileFactory.cpp) and the analysis program's PCM
// reader or decoder (service/SongDecoders.cpp).
enum class SongFormat : uint8_t { Mp3, Wav, Ogg, Flac, WindowsMedia };
inline constexpr std::size_t kSongFormatCount = 5;

struct SongFormatRow {
    SongFormat format;
    // The display name of the file type.
    std::u16string_view name;
    // Each with its dot, in lower case; the first is the usual one, unused places are empty.
    std::array<std::string_view, 2> suffixes;
    // A folder scan takes these files as songs by their suffix alone; the others only once
    // start-up has registered their file type (registerFileType).
    bool builtIn;
};

// Every format, in the order files are matched against them.
std::span<const SongFormatRow> songFormats();
const SongFormatRow& songFormatRow(SongFormat format);

// Whether text ends in suffix with at least one character before it, ASCII letters compared
// without regard to case. The one test of a file name's suffix.
bool hasSuffix(std::u16string_view text, std::string_view suffix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// The format a path names by its suffix; none for any other path. Paths are UTF-8 or UTF-16.
std::optional<SongFormat> songFormatOf(std::u16string_view path);
std::optional<SongFormat> songFormatOf(std::string_view path);

} // namespace sonavix
