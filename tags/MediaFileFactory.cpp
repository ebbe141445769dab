#include "tags/MediaFileFactory.h"

#include "tags/FlacFileType.h"
#include "tags/ID3Reader.h"
#include "tags/OggFileType.h"
#include "tags/WMAFileType.h"

#include <array>

namespace sonavix {

namespace {

class Id3FileType : public FileType {
public:
    Id3FileType(std::u16string_view name, std::u16string_view extension)
        : name_(name), extension_(extension)
    {
    }

    std::u16string name() const override { return std::u16string(name_); }
    std::span<const std::u16string_view> extensions() const override { return {&extension_, 1}; }
    std::unique_ptr<MediaFile> create(const std::u16string& path, bool tagsOnly) const override
    {
        return std::make_unique<ID3Reader>(path, tagsOnly);
    }
    void destroy(std::unique_ptr<MediaFile> file) const override { file.reset(); }

private:
    std::u16string_view name_;
    std::u16string_view extension_;
};

} // namespace

const FileType& mp3FileType()
{
    static const Id3FileType type(u"MP3 audio", u".mp3");
    return type;
}

const FileType& wavFileType()
{
    static const Id3FileType type(u"WAV audio", u".wav");
    return type;
}

std::span<const FileType* const> mediaFileTypes()
{
    // The tag classes of further formats join here.
    static const std::array<const FileType*, 5> types = {
        &mp3FileType(), &wavFileType(), &oggFileType(), &flacFileType(), &wmaFileType()};
    return types;
}

std::unique_ptr<MediaFile> createMediaFile(const std::u16string& path, bool tagsOnly)
{
    for (const FileType* type : mediaFileTypes()) {
        if (type->accepts(path))
            return type->create(path, tagsOnly);
    }
    return nullptr;
}

bool isSupportedSongFile(std::u16string_view path)
{
    return endsWithExtension(path, u".mp3") || endsWithExtension(path, u".wav") ||
           endsWithExtension(path, u".ogg");
}

} // namespace sonavix
