#pragma once

#include "library/PatternSource.h"

#include <memory>
#include <string>
#include <string_view>

namespace sonavix {

class MediaFile;

// The pattern source of a song file that is not (yet) a library song: its fields come from
// the tags inside the file. Lives for one expansion.
class DevicePattern : public PatternSource {
public:
    // Reads the file's tags through the tag class of its suffix (none for a file of no song
    // format).
    explicit DevicePattern(std::u16string path);
    ~DevicePattern() override;

    bool hasTags() const { return tags_ != nullptr; }
    // Keys (any case): artist, a ("Various Artists" when empty); composer, lyricist,
    // conductor, orchestra (not found when empty); name, n, title (the file name without
    // folder and extension, then "Untitled", when empty); album, genre, g ("Miscellaneous"
    // when empty); year, y, track, t, 0track, 0t (not found for 0); file, f; abc, abc2, abc3;
    // 1, 2, 3 (the folders above the file); x, ext. Any other key is not found.
    std::u16string fieldText(std::string_view key, bool& found) const override;

    // The pattern written for the file's tags (file-name cleaning with fileNames); empty and
    // ok false when the file has no tag class or a key has no value.
    static std::u16string pathForSong(std::u16string_view pattern, const std::u16string& path,
                                      bool& ok, bool fileNames);

private:
    std::u16string path_;
    std::unique_ptr<MediaFile> tags_;
};

// The device path rule: the pattern (a '\' in it separates folders too, as in records
// written on Windows) written for the source with file-name cleaning, below the root. Empty
// and ok false when a key has no value, or when the result would not name something below
// the root (a pattern that climbs out with "..").
std::u16string devicePath(std::u16string_view root, std::u16string_view pattern,
                          const PatternSource& source, bool& ok);

} // namespace sonavix
