#include "tags/OggFileType.h"

#include "tags/OggReader.h"

namespace sonavix {

namespace {

constexpr std::u16string_view kExtensions[] = {u".ogg"};

} // namespace

std::u16string OggFileType::name() const
{
    return u"Ogg Vorbis";
}

std::span<const std::u16string_view> OggFileType::extensions() const
{
    return kExtensions;
}

bool OggFileType::accepts(std::u16string_view path) const
{
    return path.size() >= 5 && endsWithExtension(path, u".ogg");
}

std::unique_ptr<MediaFile> OggFileType::create(const std::u16string& path, bool tagsOnly) const
{
    (void)tagsOnly;
    return std::make_unique<OggReader>(path);
}

void OggFileType::destroy(std::unique_ptr<MediaFile> file) const
{
    file.reset();
}

OggFileType& oggFileType()
{
    static OggFileType type;
    return type;
}

void registerOggFileType()
{
    registerFileType(oggFileType());
}

} // namespace sonavix
