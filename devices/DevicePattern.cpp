/*
 * Expands naming patterns for song files, taking the values from the tags inside a file and from
 * its path. The constructor opens the tags once, and fieldText then answers one key at a time from
 * them or from the path. pathForSong builds such a source for a single file and hands it to
 * cleanFileName with the pattern. devicePath accepts any PatternSource and adds the rule that the
 * result must lie below a root folder. Both functions report failure through ok, together with an
 * empty string.
 */
#include "devices/DevicePattern.h"

#include "library/NameDifferences.h"
#include "library/core/NameRules.h"
#include "library/text/Paths.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "tags/MediaFileFactory.h"
#include "tags/NamePattern.h"

#include <algorithm>

namespace sonavix {

namespace {

// Both separators count, so "C:\music/a.mp3" gives "a.mp3", and a path with neither comes back
// whole. The view points into the argument's characters, which must outlive it.
std::u16string_view fileNameOf(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// A text tag trimmed, or not found when that leaves nothing.
std::u16string optionalText(const std::u16string& text, bool& found)
{
    std::u16string value = trimmedOrDefault(text, u"");
    found = !value.empty();
    return value;
}

// Zero stands for a missing number. Otherwise the format decides the padding: 7 becomes "7" with
// %d and "07" with %02d.
std::u16string numberText(int32_t value, const char16_t* format, bool& found)
{
    found = value != 0;
    return found ? formatText(format, value) : std::u16string();
}

} // namespace

DevicePattern::DevicePattern(std::u16string path) : path_(std::move(path))
{
    // Uses path_, as the parameter has already been moved from.
    tags_ = createMediaFile(path_, true);
}

// Defined here because the header only declares MediaFile, and unique_ptr needs the complete type
// to delete it.
DevicePattern::~DevicePattern() = default;

// The keys answered from the path come before the check for tags, so they work for a file without
// a tag class too. found starts out true, so the branches with a default text leave it alone and
// only those that can miss change it.
std::u16string DevicePattern::fieldText(std::string_view key, bool& found) const
{
    found = true;
    const std::string k = asciiLower(key);
    if (k == "file" || k == "f")
        return std::u16string(fileNameOf(path_));
    if (k == "1" || k == "2" || k == "3") {
        // The digit is the count handed to pathComponentFromEnd: "2" becomes 2. An empty component
        // counts as not found.
        std::u16string folder = pathComponentFromEnd(path_, k[0] - '0', &found);
        found = found && !folder.empty();
        return found ? folder : std::u16string();
    }
    if (k == "x" || k == "ext") {
        const std::u16string_view name = fileNameOf(path_);
        // The last dot decides: "a.b.mp3" gives "mp3", while "song." and "song" have no extension
        // and are not found.
        const size_t dot = name.rfind(u'.');
        found = dot != std::u16string_view::npos && dot + 1 < name.size();
        return found ? std::u16string(name.substr(dot + 1)) : std::u16string();
    }
    if (!tags_) {
        found = false;
        return {};
    }
    const MediaFile& tags = *tags_;
    if (k == "artist" || k == "a")
        return trimmedOrDefault(tags.getArtist(), u"Various Artists");
    if (k == "composer")
        return optionalText(tags.getComposer(), found);
    if (k == "lyricist")
        return optionalText(tags.getLyricist(), found);
    if (k == "conductor")
        return optionalText(tags.getConductor(), found);
    if (k == "orchestra")
        return optionalText(tags.getOrchestra(), found);
    if (k == "name" || k == "n" || k == "title") {
        std::u16string_view fallback = fileNameOf(path_);
        // Without a dot rfind gives npos, and substr then keeps the whole name. A name such as
        // ".mp3" leaves nothing, so "Untitled" is used.
        fallback = fallback.substr(0, fallback.rfind(u'.'));
        return trimmedOrDefault(tags.getTitle(), trimmedOrDefault(fallback, u"Untitled"));
    }
    if (k == "album")
        return trimmedOrDefault(tags.getAlbum(), u"Miscellaneous");
    if (k == "genre" || k == "g")
        return trimmedOrDefault(tags.getGenre(), u"Miscellaneous");
    if (k == "year" || k == "y")
        return numberText(tags.getYear(), u"%d", found);
    if (k == "track" || k == "t")
        return numberText(tags.getTrackNumber(), u"%d", found);
    if (k == "0track" || k == "0t")
        return numberText(tags.getTrackNumber(), u"%02d", found);
    if (k == "abc" || k == "abc2" || k == "abc3") {
        // Kept in a local because name is a view that may point into it.
        const std::u16string artist = trimmedOrDefault(tags.getArtist(), u"Various Artists");
        const std::u16string_view name = skipLeadingArticle(artist);
        // "abc" takes one character, and for the others the digit at index 3 is the count: "abc2"
        // turns "Larks" into "La". A shorter name is taken whole.
        const size_t count = k == "abc" ? 1 : static_cast<size_t>(k[3] - '0');
        return std::u16string(name.substr(0, std::min(count, name.size())));
    }
    found = false;
    return {};
}

std::u16string DevicePattern::pathForSong(std::u16string_view pattern, const std::u16string& path,
                                          bool& ok, bool fileNames)
{
    const DevicePattern source(path);
    if (!source.hasTags()) {
        ok = false;
        return {};
    }
    // The pattern goes in as given, with its backslashes; only devicePath turns those into
    // slashes.
    std::u16string text = cleanFileName(wideToUtf8(pattern), source, ok, fileNames);
    if (!ok)
        text.clear();
    return text;
}

std::u16string devicePath(std::u16string_view root, std::u16string_view pattern,
                          const PatternSource& source, bool& ok)
{
    std::u16string slashed(pattern);
    // Done before the expansion, so only backslashes written in the pattern become folder
    // separators, not those that come from a tag value.
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    // Set before the first check, so that each early return below reports failure.
    ok = false;
    if (root.empty() || slashed.empty())
        return {};
    // Only the pattern is expanded: a '%' in the root's own name stays what it is.
    bool complete = false;
    const std::u16string below = cleanFileName(wideToUtf8(slashed), source, complete, true);
    if (!complete)
        return {};
    // Both paths are normalized before they are compared as text. The prefix ends in a slash, so
    // the root "/mnt/d" takes "/mnt/d/a.mp3" but neither "/mnt/d2/a.mp3" nor "/mnt/d" itself. The
    // root "/" already ends in one and gets no second.
    const std::u16string top = normalizePath(root);
    const std::u16string path = normalizePath(joinPath(top, below));
    const std::u16string prefix = top == u"/" ? top : top + u"/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    ok = true;
    return path;
}

} // namespace sonavix
