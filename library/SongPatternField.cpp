#include "library/SongPatternField.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/text/Paths.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>

namespace sonavix {

namespace {

std::u16string roleName(const Song& song, int type, bool& found)
{
    const Artist* artist = song.roleArtist(type);
    found = artist != nullptr;
    return artist ? artist->name : std::u16string();
}

std::u16string artistInitials(const Song& song, size_t count)
{
    if (!song.artist)
        return {};
    const std::u16string_view name = song.artist->sortName();
    return std::u16string(name.substr(0, std::min(count, name.size())));
}

} // namespace

std::u16string songPatternField(const Song& song, std::string_view key, bool& found)
{
    const std::string k = asciiLower(key);
    found = true;
    if (k == "artist" || k == "a")
        return song.artist ? song.artist->name : std::u16string();
    if (k == "composer")
        return roleName(song, SongAttributeType::kComposer, found);
    if (k == "lyricist")
        return roleName(song, SongAttributeType::kLyricist, found);
    if (k == "orchestra")
        return roleName(song, SongAttributeType::kOrchestra, found);
    if (k == "conductor")
        return roleName(song, SongAttributeType::kConductor, found);
    if (k == "name" || k == "n" || k == "title")
        return song.title;
    if (k == "album")
        return song.album() ? song.album()->name : std::u16string();
    if (k == "genre" || k == "g")
        return song.genre ? song.genre->name : std::u16string();
    if (k == "file" || k == "f")
        return std::u16string(song.fileName());
    if (k == "abc")
        return artistInitials(song, 1);
    if (k == "abc2")
        return artistInitials(song, 2);
    if (k == "abc3")
        return artistInitials(song, 3);
    if (k == "year" || k == "y") {
        found = song.year != 0;
        return found ? formatText(u"%d", song.year) : std::u16string();
    }
    if (k == "track" || k == "t" || k == "0track" || k == "0t") {
        found = song.track != 0;
        if (!found)
            return {};
        return formatText(k.front() == '0' ? u"%02d" : u"%d", song.track);
    }
    if (k == "1" || k == "2" || k == "3") {
        // The root has no name: a path that reaches it has no folder that deep.
        std::u16string folder = pathComponentFromEnd(song.fullPath(), k[0] - '0', &found);
        found = found && !folder.empty();
        return found ? folder : std::u16string();
    }
    if (k == "x" || k == "ext") {
        const std::u16string_view name = song.fileName();
        const size_t dot = name.rfind(u'.');
        found = dot != std::u16string_view::npos && dot + 1 < name.size();
        return found ? std::u16string(name.substr(dot + 1)) : std::u16string();
    }
    found = false;
    return {};
}

std::u16string Song::fieldText(std::string_view key, bool& found) const
{
    return songPatternField(*this, key, found);
}

} // namespace sonavix
