#include "tags/SongPictures.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "tags/TagHelpers.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace sonavix {

namespace {

bool isRegularFile(const std::u16string& path)
{
    struct stat info;
    return ::stat(nativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The names of the folder's regular files that pass the test, in byte order.
template <typename Test>
std::vector<std::u16string> filesOf(std::u16string_view folder, Test&& accepts)
{
    std::vector<std::string> names;
    if (!listFolder(nativePath(folder), names))
        return {};
    std::erase_if(names, [&accepts](const std::string& name) { return !accepts(name); });
    std::vector<std::u16string> paths;
    for (const std::string& name : names) {
        std::u16string path = joinPath(folder, utf8ToWide(name));
        if (isRegularFile(path))
            paths.push_back(std::move(path));
    }
    return paths;
}

bool startsWithFolded(std::string_view name, std::string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool songsShare(std::span<Song* const> songs, auto&& key)
{
    if (songs.empty())
        return false;
    const auto first = key(*songs.front());
    if (!first && songs.size() > 1)
        return false;
    return std::all_of(songs.begin(), songs.end(),
                       [&](const Song* song) { return key(*song) == first; });
}

PictureBox centred(int width, int height, const PictureBox& box)
{
    return {box.left + (box.width - width) / 2, box.top + (box.height - height) / 2, width, height};
}

} // namespace

bool readPictureFile(const std::u16string& path, SongPicture& picture)
{
    FileDescriptor file(path, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || info.st_size > kMaxPictureFileSize)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!readExactly(file.get(), bytes.data(), info.st_size))
        return false;
    picture.bytes = std::move(bytes);
    picture.mimeType = imageMimeType(path);
    picture.filePath = path;
    picture.fromFile = true;
    return true;
}

bool extractSongImage(const Song& song, SongPicture& picture)
{
    return extractFileImage(song.fullPath(), picture);
}

bool extractFileImage(const std::u16string& path, SongPicture& picture)
{
    try {
        std::unique_ptr<MediaFile> file = createMediaFile(path, true);
        if (!file)
            return false;
        std::string mimeType;
        std::vector<uint8_t> bytes = file->getPicture(mimeType);
        if (bytes.empty())
            return false;
        picture = SongPicture{std::move(bytes), std::move(mimeType), {}, false};
        return true;
    } catch (...) {
        logTrappedException(u"extractSongImage");
        return false;
    }
}

bool findFolderImage(const Song& song, SongPicture& picture, const TagSettings& settings)
{
    return findFolderImageIn(song.folder(), picture, settings);
}

bool findFolderImageIn(std::u16string_view folder, SongPicture& picture,
                       const TagSettings& settings)
{
    if (!settings.showFolderImage)
        return false;
    if (settings.anyFolderImage)
        return pickRandomImage(folder, picture);
    for (const std::string_view prefix : {"folder.", "cover."}) {
        const std::vector<std::u16string> files = filesOf(
            folder, [prefix](std::string_view name) { return startsWithFolded(name, prefix); });
        if (!files.empty() && readPictureFile(files.front(), picture))
            return true;
    }
    return false;
}

bool pickRandomImage(std::u16string_view folder, SongPicture& picture)
{
    const std::vector<std::u16string> files = filesOf(folder, [](std::string_view name) {
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || name.size() - dot != 4)
            return false;
        static constexpr std::string_view kKnown[] = {".gif", ".jpg", ".bmp", ".png"};
        return std::any_of(std::begin(kKnown), std::end(kKnown), [&](std::string_view known) {
            return startsWithFolded(name.substr(dot), known);
        });
    });
    if (files.empty())
        return false;
    size_t index = static_cast<size_t>(randomUnit() * static_cast<double>(files.size()));
    if (index >= files.size())
        index = 0;
    return readPictureFile(files[index], picture);
}

bool findArtistImage(const Song& song, SongPicture& picture, const TagSettings& settings)
{
    return findArtistImageOf(song.artist ? song.artist->name : std::u16string(), picture, settings);
}

bool findArtistImageOf(std::u16string name, SongPicture& picture, const TagSettings& settings)
{
    if (settings.artistPicturesFolder.empty())
        return false;
    for (char16_t& c : name) {
        if (c == u'*' || c == u'/' || c == u':' || c == u'?' || c == u'\\')
            c = u'_';
    }
    // "." and ".." would name the pictures folder itself or the one above it.
    if (!name.empty() && name.find_first_not_of(u'.') == std::u16string::npos)
        name = u"_";
    return pickRandomImage(joinPath(settings.artistPicturesFolder, name), picture);
}

bool sameImageBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool songsShareAlbum(std::span<Song* const> songs)
{
    return songsShare(songs, [](const Song& song) { return song.album(); });
}

bool songsShareArtist(std::span<Song* const> songs)
{
    return songsShare(songs, [](const Song& song) { return song.artist; });
}

SongPictureSource pictureSourceOf(std::span<Song* const> songs)
{
    SongPictureSource source;
    if (songs.empty())
        return source;
    const Song& first = *songs.front();
    source.sharedAlbum = songsShareAlbum(songs);
    source.sharedArtist = songsShareArtist(songs);
    source.songPath = first.fullPath();
    source.songFolder = first.folder();
    source.artistName = first.artist ? first.artist->name : std::u16string();
    return source;
}

SongPicture readSongPicture(const SongPictureSource& source, const TagSettings& settings)
{
    SongPicture picture;
    if (source.sharedAlbum && !extractFileImage(source.songPath, picture))
        findFolderImageIn(source.songFolder, picture, settings);
    if (picture.empty() && !settings.artistPicturesFolder.empty() && source.sharedArtist)
        findArtistImageOf(source.artistName, picture, settings);
    return picture;
}

SongPicture pictureForSongs(std::span<Song* const> songs, const TagSettings& settings)
{
    return readSongPicture(pictureSourceOf(songs), settings);
}

PictureBox fitPicture(int width, int height, const PictureBox& box)
{
    if (width < box.width && height < box.height)
        return centred(width, height, box);
    int64_t fittedWidth = box.width;
    int64_t fittedHeight = box.height;
    if (int64_t{width} * box.height >= int64_t{height} * box.width)
        fittedHeight = std::max<int64_t>(1, int64_t{height} * box.width / width);
    else
        fittedWidth = std::max<int64_t>(1, int64_t{width} * box.height / height);
    return centred(static_cast<int>(fittedWidth), static_cast<int>(fittedHeight), box);
}

std::optional<PlacedPicture> placePicture(std::span<const uint8_t> bytes, const PictureBox& box)
{
    RgbaImage image;
    if (box.width < 1 || box.height < 1 || !decodePicture(bytes, image) || image.width < 2 ||
        image.height < 2)
        return std::nullopt;
    PlacedPicture placed;
    placed.place = fitPicture(image.width, image.height, box);
    placed.framed = image.width < box.width - 4 && image.height < box.height - 4;
    placed.image = placed.place.width == image.width && placed.place.height == image.height
                       ? std::move(image)
                       : scalePicture(image, placed.place.width, placed.place.height);
    return placed;
}

std::optional<SongPicturePane::Drawing> SongPicturePane::update(std::span<Song* const> songs,
                                                                const PictureBox& box)
{
    try {
        SongPicture previous = std::move(current_);
        current_ = pictureForSongs(songs, settings_);
        if (sameImageBytes(current_.bytes, previous.bytes)) {
            current_.filePath = std::move(previous.filePath);
            return std::nullopt;
        }
        Drawing drawing;
        if (!current_.empty()) {
            drawing.picture = placePicture(current_.bytes, box);
            SongPicture folder;
            if (!drawing.picture && findFolderImage(*songs.front(), folder, settings_)) {
                drawing.picture = placePicture(folder.bytes, box);
                current_ = std::move(folder);
            }
            if (!drawing.picture)
                current_ = SongPicture();
        }
        return drawing;
    } catch (...) {
        logTrappedException(u"setSongImage");
        return std::nullopt;
    }
}

} // namespace sonavix
