// File-name patterns from arbitrary text. The input's lines are a pattern, a text to read by
// it, and a song's title, artist and album. Reading never fails; a path made by the pattern
// never leaves its target folder, whatever the song's tags hold.
#include "library/Library.h"
#include "platform/Text.h"
#include "tags/FileOrganising.h"
#include "tags/NamePattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace sonavix;

namespace {

std::vector<std::string_view> linesOf(std::string_view input, size_t count)
{
    std::vector<std::string_view> lines;
    while (lines.size() + 1 < count) {
        const size_t end = input.find('\n');
        if (end == std::string_view::npos)
            break;
        lines.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    lines.push_back(input);
    lines.resize(count);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size), 5);
    const std::string_view pattern = lines[0];
    Library library;
    auto made = std::make_unique<FileSong>();
    made->setPath(u"/music/Artist/Album/07 Song.mp3", library);
    made->title = utf8ToWide(lines[2]);
    made->artist = library.getArtist(utf8ToWide(lines[3]));
    made->genre = library.getGenre(u"Rock");
    made->track = 7;
    made->year = 1999;
    FileSong* song = library.appendSong(std::move(made));
    song->setAlbum(library.getAlbum(utf8ToWide(lines[4]), song));

    std::vector<TagProposal> proposals;
    const std::u16string text = utf8ToWide(lines[1]);
    proposeTagsFromPattern(*song, text, pattern, proposals, false, false, true);
    proposeTagsFromPattern(*song, text, pattern, proposals, true, true, false);
    parseSourcePattern(*song, pattern, proposals, true, true);
    buildPatternFileName(*song, pattern, "%artist - %title", proposals, false, true);
    (void)listPatternKeys(pattern, *song);

    bool complete = true;
    const std::u16string path = organisedPath(*song, pattern, u"/target", complete);
    if (!path.empty()) {
        if (!path.starts_with(u"/target/"))
            std::abort();
        std::u16string_view rest = std::u16string_view(path).substr(8);
        while (true) {
            const size_t slash = rest.find(u'/');
            const std::u16string_view part = rest.substr(0, slash);
            if (part.empty() || part == u"." || part == u"..")
                std::abort();
            if (slash == std::u16string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
    }
    return 0;
}
