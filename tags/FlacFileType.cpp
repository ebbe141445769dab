#include "tags/FlacFileType.h"

#include "tags/FLACDecoder.h"

namespace sonavix {

namespace {

constexpr std::u16string_view kExtensions[] = {u".flac", u".fla"};

} // namespace

std::u16string FlacFileType::name() const
{
    return u"FLAC";
}

std::span<const std::u16string_view> FlacFileType::extensions() const
{
    return kExtensions;
}

bool FlacFileType::accepts(std::u16string_view path) const
{
    return (path.size() >= 5 && endsWithExtension(path, u".fla")) ||
           (path.size() >= 6 && endsWithExtension(path, u".flac"));
}

std::unique_ptr<MediaFile> FlacFileType::create(const std::u16string& path, bool tagsOnly) const
{
    (void)tagsOnly;
    return std::make_unique<FLACDecoder>(path);
}

void FlacFileType::destroy(std::unique_ptr<MediaFile> file) const
{
    file.reset();
}

FlacFileType& flacFileType()
{
    static FlacFileType type;
    return type;
}

void registerFlacFileType()
{
    registerFileType(flacFileType());
}

} // namespace sonavix
