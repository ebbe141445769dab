#include "tags/MediaFileFactory.h"

#include "platform/FileReplace.h"
#include "tags/FLACDecoder.h"
#include "tags/ID3Reader.h"
#include "tags/OggReader.h"
#include "tags/WMAReader.h"

#include <vector>

namespace sonavix {

std::span<const FileType* const> mediaFileTypes()
{
    static const std::vector<const FileType*> types = [] {
        std::vector<const FileType*> all;
        for (const SongFormatRow& row : songFormats())
            all.push_back(&fileType(row.format));
        return all;
    }();
    return types;
}

std::unique_ptr<MediaFile> createMediaFile(SongFormat format, const std::u16string& path,
                                           bool tagsOnly, const TagSettings& settings)
{
    // A tag write that a kill stopped while it copied the new song over a hard-linked one is
    // finished before anything reads the song.
    finishInterruptedReplace(path);
    switch (format) {
    case SongFormat::Mp3:
    case SongFormat::Wav:
        return std::make_unique<ID3Reader>(path, tagsOnly, settings);
    case SongFormat::Ogg:
        return std::make_unique<OggReader>(path);
    case SongFormat::Flac:
        return std::make_unique<FLACDecoder>(path);
    case SongFormat::WindowsMedia:
        return std::make_unique<WMAReader>(path);
    }
    return nullptr;
}

std::unique_ptr<MediaFile> createMediaFile(const std::u16string& path, bool tagsOnly,
                                           const TagSettings& settings)
{
    const std::optional<SongFormat> format = songFormatOf(path);
    return format ? createMediaFile(*format, path, tagsOnly, settings) : nullptr;
}

bool isSupportedSongFile(std::u16string_view path)
{
    const std::optional<SongFormat> format = songFormatOf(path);
    if (!format)
        return false;
    switch (*format) {
    case SongFormat::Mp3:
    case SongFormat::Wav:
    case SongFormat::Ogg:
        return true;
    case SongFormat::Flac:
    case SongFormat::WindowsMedia:
        return false;
    }
    return false;
}

} // namespace sonavix
