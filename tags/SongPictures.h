#pragma once

#include "platform/Picture.h"
#include "tags/TagSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Song;

// A picture shown for songs: its encoded bytes, their MIME type as the tags or the file name
// give it (empty when unknown), and where it came from.
struct SongPicture {
    std::vector<uint8_t> bytes;
    std::string mimeType;
    std::u16string filePath; // the picture file; empty for a picture from tags
    bool fromFile = false;

    bool empty() const { return bytes.empty(); }
};

// Largest picture file that is read.
inline constexpr int64_t kMaxPictureFileSize = int64_t{64} << 20;

// A picture file's bytes (a regular file up to kMaxPictureFileSize); false when it cannot be
// read.
bool readPictureFile(const std::u16string& path, SongPicture& picture);

// The picture in the song's tags; false when its file has none.
bool extractSongImage(const Song& song, SongPicture& picture);
// The picture in the tags of the file at the path; false when it has none.
bool extractFileImage(const std::u16string& path, SongPicture& picture);
// The picture file of the song's folder: the first file (by name) called "folder.*", else
// "cover.*", any case and any extension; with anyFolderImage a random picture of the folder.
// Nothing when showFolderImage is off. False when no picture was read.
bool findFolderImage(const Song& song, SongPicture& picture,
                     const TagSettings& settings = TagSettings::defaults());
// findFolderImage for a song in the folder.
bool findFolderImageIn(std::u16string_view folder, SongPicture& picture,
                       const TagSettings& settings = TagSettings::defaults());
// A random ".gif", ".jpg", ".bmp" or ".png" file of the folder (any case).
bool pickRandomImage(std::u16string_view folder, SongPicture& picture);
// pickRandomImage of the artist's folder in artistPicturesFolder: the artist's name with
// '*', '/', ':', '?' and '\' as '_' (a name of only dots as "_").
bool findArtistImage(const Song& song, SongPicture& picture,
                     const TagSettings& settings = TagSettings::defaults());

// findArtistImage for a song of the artist of that name.
bool findArtistImageOf(std::u16string name, SongPicture& picture,
                       const TagSettings& settings = TagSettings::defaults());

// Whether two pictures have the same bytes (two empty ones included).
bool sameImageBytes(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Whether all songs have one album (a song without album counts only when it is alone), and
// likewise one artist; false for no songs.
bool songsShareAlbum(std::span<Song* const> songs);
bool songsShareArtist(std::span<Song* const> songs);

// The picture for a selection of songs: the first song's tag picture, else its folder picture,
// when all have one album; else, when artistPicturesFolder is set and all have one artist,
// an artist picture. Empty when none is found.
SongPicture pictureForSongs(std::span<Song* const> songs,
                            const TagSettings& settings = TagSettings::defaults());

// What pictureForSongs reads for a selection, taken from the songs on the thread that owns
// them, so that the files can be read on another while the songs change or go.
struct SongPictureSource {
    bool sharedAlbum = false;
    bool sharedArtist = false;
    std::u16string songPath; // the first song's file
    std::u16string songFolder;
    std::u16string artistName;
};
SongPictureSource pictureSourceOf(std::span<Song* const> songs);
// pictureForSongs over what was taken from the songs; any thread.
SongPicture readSongPicture(const SongPictureSource& source,
                            const TagSettings& settings = TagSettings::defaults());

// A rectangle in the coordinates of the surface a picture is drawn on.
struct PictureBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureBox&) const = default;
};

// Where a picture of width x height goes in the box: at its own size, centred, when it is
// smaller than the box both ways; else shrunk by the smaller of the two ratios, keeping its
// shape, and centred.
PictureBox fitPicture(int width, int height, const PictureBox& box);

// A picture ready to be drawn: its pixels at the size it is drawn, where, and whether it gets
// a frame (it is more than 4 pixels smaller than the box both ways).
struct PlacedPicture {
    RgbaImage image;
    PictureBox place;
    bool framed = false;
};

// Decodes the bytes and fits them into the box; none when they do not decode or the picture
// is smaller than 2 x 2 pixels.
std::optional<PlacedPicture> placePicture(std::span<const uint8_t> bytes, const PictureBox& box);

// The picture pane: the picture of the current selection, and what to draw when it changes.
class SongPicturePane {
public:
    // The picture settings must outlive the pane.
    explicit SongPicturePane(const TagSettings& settings = TagSettings::defaults())
        : settings_(settings)
    {
    }

    // What the pane shows after a change: a picture, or (none) the skin's default picture.
    struct Drawing {
        std::optional<PlacedPicture> picture;
    };

    // Picks the picture of the songs. None when the picture's bytes are the ones already
    // shown (nothing needs drawing); else what to draw into the box. A picture that does not
    // decode gives way to the first song's folder picture, and that to the default picture.
    std::optional<Drawing> update(std::span<Song* const> songs, const PictureBox& box);
    const SongPicture& current() const { return current_; }

private:
    const TagSettings& settings_;
    SongPicture current_;
};

} // namespace sonavix
