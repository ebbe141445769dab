/*
 * Turns song lists into M3U and ASX files and M3U bytes back into paths. The writers send their
 * text to a SavingFile and end with commit, whose result they return; the M3U ones leave out a
 * location that holds a line break, because the format has one location per line. Reading goes
 * from readM3uFile, which loads the whole file within a size limit, to parseM3u, which settles the
 * encoding once for the file and splits it, and then to decodeLine, which turns each song line
 * into a path with its relative or absolute flag.
 */
#include "library/playlists/PlaylistFiles.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/CratefulSong.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/text/Encodings.h"
#include "library/text/Paths.h"
#include "platform/Path.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// Larger files are no playlists; reading them whole would only waste memory.
constexpr int64_t kMaximumPlaylistBytes = 64 * 1024 * 1024;

bool hasLineBreak(std::u16string_view text)
{
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Each break character becomes its own blank, so "\r\n" gives two and the length stays the same.
std::u16string withoutLineBreaks(std::u16string_view text)
{
    std::u16string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
    return out;
}

// 215 seconds and the title "Blue" give "#EXTINF:215,Blue" and a line end.
std::string extinfLine(int seconds, std::u16string_view text)
{
    return "#EXTINF:" + std::to_string(seconds) + "," + wideToUtf8(withoutLineBreaks(text)) + "\n";
}

// Characters XML 1.0 cannot carry become U+FFFD; the markup characters become references.
std::string xmlText(std::u16string_view text)
{
    std::u16string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // A complete surrogate pair is one character beyond U+FFFF and is copied whole; the
        // increment inside the index steps over its second half. A half without its partner falls
        // through to the test below and is replaced.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            clean += c;
            clean += text[++i];
            continue;
        }
        const bool allowed = (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') &&
                             !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
        clean += allowed ? c : u'\uFFFD';
    }
    return escapeMarkup(wideToUtf8(clean));
}

// '\n' is not in the list because parseM3u has already split on it; '\r' is, which is how "\r\n"
// files lose the rest of their line end.
bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Strict check of the whole text; plain ASCII and empty input pass. One bad sequence anywhere
// makes parseM3u treat the entire file as legacy code page text.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            // The mask strips the length marker from the lead byte. For C3 A9, cp starts as 3, and
            // the loop below makes it (3 << 6) | 0x29 = 0xE9.
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
        } else {
            // 80 to BF can only continue a sequence, C0 and C1 could only start overlong forms,
            // and F5 upward would pass U+10FFFF.
            return false;
        }
        // The last byte needed is at i + more, so a sequence cut off by the end of the text fails
        // here, before the loop reads past it.
        if (i + static_cast<size_t>(more) >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// Ignores the case of ASCII letters and compares only the beginning, so "#extm3u" followed by
// further text on the line counts too.
bool startsWithExtm3u(std::string_view line)
{
    constexpr std::string_view kMark = "#EXTM3U";
    if (line.size() < kMark.size())
        return false;
    for (size_t i = 0; i < kMark.size(); ++i) {
        const char c = line[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != kMark[i])
            return false;
    }
    return true;
}

bool pathExists(const std::u16string& path)
{
    struct stat status;
    return ::stat(wideToUtf8(path).c_str(), &status) == 0;
}

// "http://...", "mms://...": an address, not a path.
bool isAddress(std::u16string_view line)
{
    const size_t colon = line.find(u"://");
    if (colon == std::u16string_view::npos || colon == 0)
        return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char16_t c) {
                           return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                  (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
                       });
}

// "C:\Music\a.mp3", "\\server\share\a.mp3": a path of another system.
bool isWindowsAbsolute(std::u16string_view line)
{
    const bool drive =
        line.size() >= 3 && line[1] == u':' && (line[2] == u'\\' || line[2] == u'/') &&
        ((line[0] >= u'a' && line[0] <= u'z') || (line[0] >= u'A' && line[0] <= u'Z'));
    return drive || line.starts_with(u"\\\\");
}

// The order of the tests matters: addresses first, then an existing file under the exact bytes,
// then Windows paths, and only then are separators converted. An address leaves with both flags
// false, so it counts as neither relative nor absolute.
M3uLine decodeLine(std::string_view bytes, bool fileIsUtf8, std::u16string_view playlistPath)
{
    M3uLine line;
    std::u16string exact = utf8ToWide(bytes);
    if (isAddress(exact)) {
        line.path = std::move(exact);
        return line;
    }
    // A Linux file name need not be UTF-8 and may hold a '\': a line that names an existing
    // file by its exact bytes means that file.
    if (!fileIsUtf8 || exact.find(u'\\') != std::u16string::npos) {
        // Kept apart from line.relative until the file is known to exist, so a miss leaves the
        // result untouched for the later cases.
        bool relative = false;
        std::u16string path = fullLongPath(exact, playlistPath, &relative);
        if (pathExists(path)) {
            line.path = std::move(path);
            line.relative = relative;
            line.absolute = !relative;
            return line;
        }
    }
    std::u16string text = fileIsUtf8 ? std::move(exact) : ansiToWide(bytes);
    // Tested before the separators change, so such a path keeps its backslashes as written.
    if (isWindowsAbsolute(text)) {
        line.path = std::move(text);
        line.absolute = true;
        return line;
    }
    // "Rock\a.mp3" becomes "Rock/a.mp3" and is then resolved against the playlist's folder.
    std::replace(text.begin(), text.end(), u'\\', u'/');
    // Most lines are absolute paths in their plain form already: kept as they are.
    if (isNormalAbsolutePath(text)) {
        line.path = std::move(text);
        line.absolute = true;
        return line;
    }
    line.path = fullLongPath(text, playlistPath, &line.relative);
    line.absolute = !line.relative;
    return line;
}

const LibrarySettings& settingsOf(const Library* library)
{
    return library ? library->settings() : LibrarySettings::defaults();
}

bool writeSongs(SavingFile& file, std::span<Song* const> songs, bool extended,
                const LibrarySettings& settings)
{
    if (extended)
        file.write("#EXTM3U\n");
    for (const Song* song : songs) {
        const std::u16string location = songLocation(*song);
        // Skipped before the "#EXTINF" line is written; otherwise that line would stand without
        // its location and describe the next song instead.
        if (location.empty() || hasLineBreak(location))
            continue;
        if (extended)
            file.write(extinfLine(song->seconds, extinfText(*song, settings)));
        file.write(wideToUtf8(location));
        file.write("\n");
    }
    return file.commit();
}

} // namespace

std::u16string extinfText(const Song& song, const LibrarySettings& settings)
{
    std::u16string text;
    const std::string& pattern = settings.extinfPattern;
    // Text left by an expander that returns false is dropped, and the title is used.
    if (!pattern.empty() && settings.extinfExpander && settings.extinfExpander(song, pattern, text))
        return withoutLineBreaks(text);
    return withoutLineBreaks(song.title);
}

std::u16string songLocation(const Song& song)
{
    if (song.flags & SongFlag::kRecommended)
        return recommendedSongLocation(song);
    return song.fullPath();
}

bool writeSongsM3u(const std::u16string& path, std::span<Song* const> songs, const Library* library,
                   bool extended)
{
    SavingFile file;
    return file.open(wideToUtf8(path)) && writeSongs(file, songs, extended, settingsOf(library));
}

bool writeM3uFile(const std::u16string& path, std::span<Song* const> songs, const Library* library)
{
    const bool extended = !settingsOf(library).extinfPattern.empty() ||
                          std::any_of(songs.begin(), songs.end(), [](const Song* song) {
                              return (song->flags & SongFlag::kRecommended) != 0;
                          });
    return writeSongsM3u(path, songs, library, extended);
}

bool writeM3u(const std::u16string& path, std::span<const RecommendationEntry> entries)
{
    SavingFile file;
    if (!file.open(wideToUtf8(path)))
        return false;
    file.write("#EXTM3U\n");
    for (const RecommendationEntry& entry : entries) {
        // An entry is left out with its "#EXTINF" line, as in writeSongs.
        if (hasLineBreak(entry.location))
            continue;
        file.write(extinfLine(entry.seconds, entry.title));
        file.write(wideToUtf8(entry.location));
        file.write("\n");
    }
    return file.commit();
}

bool writeAsx(const std::u16string& path, std::span<Song* const> songs, const Library*)
{
    SavingFile file;
    if (!file.open(wideToUtf8(path)))
        return false;
    file.write("<ASX VERSION=\"3.0\">\n");
    file.write("<Param Name=\"Name\" Value=\"Sonavix Mixer\"/>\n");
    file.write("<Param Name=\"AllowShuffle\" Value=\"Yes\"/>\n");
    for (const Song* song : songs) {
        const std::string title = xmlText(song->title);
        const std::string artist = xmlText(song->artist ? song->artist->name : u"");
        file.write("<Entry>");
        file.write("<Title>" + title + "</Title>\n");
        file.write("<Param Name=\"Name\" Value=\"" + title + "\" />\n");
        file.write("<Param Name=\"Genre\" Value=\"" +
                   xmlText(song->genre ? song->genre->name : u"") + "\" />\n");
        file.write("<Param Name=\"Artist\" Value=\"" + artist + "\" />\n");
        file.write("<Author>" + artist + "</Author>\n");
        file.write("<Param Name=\"Album\" Value=\"" +
                   xmlText(song->album() ? song->album()->name : u"") + "\" />\n");
        file.write("<Param Name=\"MediaType\" Value=\"audio\" />\n");
        // A song without a location keeps its entry and its texts, but gets no REF element.
        if (const std::u16string location = songLocation(*song); !location.empty())
            file.write("<REF HREF=\"" + xmlText(location) + "\" />\n");
        file.write("</Entry>");
    }
    file.write("</ASX>");
    return file.commit();
}

M3uContents parseM3u(std::string_view bytes, std::u16string_view playlistPath)
{
    M3uContents contents;
    // The mark must go before splitting, or it would stick to the first line and hide a leading
    // '#'.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Decided for the file, not per line, so that all lines are decoded the same way.
    const bool utf8 = isValidUtf8(bytes);
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Takes the '\n' along with the line. "a\n\nb" gives the lines a and b and one blank line;
        // a final '\n' adds no blank line, and a last line without one is still read.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        while (!line.empty() && isTrailingSpace(line.back()))
            line.remove_suffix(1);
        if (line.empty()) {
            ++contents.blankLines;
            continue;
        }
        if (line[0] == '#') {
            // "#EXTM3U" is accepted on any line, not just the first.
            if (startsWithExtm3u(line))
                contents.extended = true;
            continue;
        }
        contents.lines.push_back(decodeLine(line, utf8, playlistPath));
    }
    return contents;
}

// On failure contents stays as the caller passed it, because it is assigned only after a complete
// read.
bool readM3uFile(const std::u16string& playlistPath, M3uContents& contents)
{
    const int fd = ::open(wideToUtf8(playlistPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    std::string bytes;
    // Directories and devices are turned away here, and oversized files before any byte is read.
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
              status.st_size <= kMaximumPlaylistBytes;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated, not treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is checked again for each block, since the file may grow after fstat.
        // Exceeding it fails the read, so a shortened playlist is never returned.
        if (n < 0 || static_cast<int64_t>(bytes.size()) + n > kMaximumPlaylistBytes)
            ok = false;
        // Zero is the end of the file and leaves ok true; a negative count has already cleared it.
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    contents = parseM3u(bytes, playlistPath);
    return true;
}

} // namespace sonavix
