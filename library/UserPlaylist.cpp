#include "library/UserPlaylist.h"

#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "platform/Text.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace sonavix {

UserPlaylist::~UserPlaylist()
{
    forgetRecordId(this);
}

namespace {

// An entry path takes at least its two count bytes.
constexpr size_t kMinimumEntryBytes = 2;

} // namespace

Song* SongRef::resolve(const Library* library)
{
    if (song || !library)
        return song;
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return nullptr;
    song = library->findSongByFile(std::u16string_view(path).substr(0, slash),
                                   std::u16string_view(path).substr(slash + 1));
    return song;
}

void UserPlaylist::setPath(std::u16string_view filePath)
{
    filePath = fitToCacheField(filePath);
    path = filePath;
    std::u16string_view fileName = filePath;
    if (const size_t slash = fileName.rfind(u'/'); slash != std::u16string_view::npos)
        fileName.remove_prefix(slash + 1);
    name = fileName.substr(0, fileName.rfind(u'.'));
}

void UserPlaylist::addPath(std::u16string_view songPath)
{
    entries_.push_back({std::u16string(fitToCacheField(songPath)), nullptr});
}

void UserPlaylist::addSong(Song* song)
{
    entries_.push_back({song->fullPath(), song});
}

void UserPlaylist::assignSongs(std::span<Song* const> songs)
{
    modified = true;
    entries_.clear();
    for (Song* song : songs)
        addSong(song);
}

void UserPlaylist::removeSong(const Song* song)
{
    if (!isCurrent(false))
        return;
    if (std::erase_if(entries_, [song](const SongRef& entry) { return entry.song == song; }) > 0)
        modified = true;
}

void UserPlaylist::forgetSong(const Song* song)
{
    for (SongRef& entry : entries_) {
        if (entry.song == song)
            entry.song = nullptr;
    }
}

void UserPlaylist::unload()
{
    entries_.clear();
    loaded = false;
}

void UserPlaylist::songs(std::vector<Song*>& list, const Library* library)
{
    list.clear();
    for (SongRef& entry : entries_) {
        if (Song* song = entry.resolve(library))
            list.push_back(song);
    }
}

bool UserPlaylist::containsSong(const Song* song) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [song](const SongRef& entry) { return entry.song == song; });
}

int32_t UserPlaylist::attribute(int type) const
{
    for (const Attribute& a : attributes_) {
        if (a.type == type)
            return a.value;
    }
    return 0;
}

void UserPlaylist::setAttribute(int type, int32_t value)
{
    if (value == 0) {
        removeAttribute(type);
        return;
    }
    for (Attribute& a : attributes_) {
        if (a.type == type) {
            a.value = value;
            return;
        }
    }
    attributes_.push_back({type, value});
}

void UserPlaylist::removeAttribute(int type)
{
    const auto found = std::find_if(attributes_.begin(), attributes_.end(),
                                    [type](const Attribute& a) { return a.type == type; });
    if (found != attributes_.end())
        attributes_.erase(found);
    if (attributes_.empty())
        attributes_.shrink_to_fit();
}

bool UserPlaylist::isCurrent(bool checkFile) const
{
    if (!loaded)
        return false;
    if (!checkFile || modified || path.empty())
        return true;
    struct stat status;
    if (::stat(wideToUtf8(path).c_str(), &status) != 0)
        return true;
    return static_cast<int32_t>(status.st_mtime) == fileTime;
}

void UserPlaylist::setExtended(bool value, bool markModified)
{
    if (extended == value)
        return;
    extended = value;
    if (markModified && loaded)
        modified = true;
}

void UserPlaylist::setRelativePaths(bool value, bool markModified)
{
    if (relativePaths == value)
        return;
    relativePaths = value;
    if (markModified && loaded)
        modified = true;
}

std::u16string UserPlaylist::fieldText(std::string_view key, bool& fieldFound) const
{
    const std::u16string wideKey = utf8ToWide(key);
    fieldFound = equalsCaseBlind(wideKey, u"name") || equalsCaseBlind(wideKey, u"n");
    return fieldFound ? name : std::u16string();
}

void UserPlaylist::read(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > kVersion)
        throw std::runtime_error("Unsupported version (UserPlaylist)");
    if (version >= 5)
        shortNames = in.readBoolean();
    if (version >= 4)
        loaded = in.readBoolean();
    if (version >= 3) {
        extended = in.readBoolean();
        relativePaths = in.readBoolean();
    }
    attributes_.clear();
    if (version >= 2) {
        const int count = in.readByte();
        for (int i = 0; i < count && !in.failed(); ++i) {
            Attribute a;
            a.type = in.readByte();
            a.value = in.readInt();
            attributes_.push_back(a);
        }
    }
    name = in.readUTF();
    path = in.readUTF();
    fileTime = static_cast<int32_t>(in.readLong());
    const int32_t count = in.readInt();
    entries_.clear();
    if (!in.checkCount(count, kMinimumEntryBytes))
        return;
    for (int32_t i = 0; i < count && !in.failed(); ++i)
        addPath(in.readUTF());
}

void UserPlaylist::write(DataOutput& out) const
{
    out.writeByte(kVersion);
    out.writeBoolean(shortNames);
    out.writeBoolean(loaded);
    out.writeBoolean(extended);
    out.writeBoolean(relativePaths);
    // The count is a byte; no playlist carries more than a few attributes.
    const size_t count = std::min<size_t>(attributes_.size(), 255);
    out.writeByte(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        out.writeByte(attributes_[i].type);
        out.writeInt(attributes_[i].value);
    }
    out.writeUTF(name);
    out.writeUTF(path);
    out.writeLong(fileTime);
    out.writeInt(static_cast<int32_t>(entries_.size()));
    for (const SongRef& entry : entries_)
        out.writeUTF(entry.path);
}

} // namespace sonavix
