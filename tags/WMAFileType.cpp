#include "tags/WMAFileType.h"

#include "tags/WMAReader.h"

namespace sonavix {

namespace {

class WmaFileType final : public FileType {
public:
    std::u16string name() const override { return u"Windows Media audio"; }
    std::span<const std::u16string_view> extensions() const override { return kExtensions; }
    std::unique_ptr<MediaFile> create(const std::u16string& path, bool) const override
    {
        return std::make_unique<WMAReader>(path);
    }
    void destroy(std::unique_ptr<MediaFile> file) const override { file.reset(); }

private:
    static constexpr std::u16string_view kExtensions[] = {u".wma", u".asf"};
};

} // namespace

const FileType& wmaFileType()
{
    static const WmaFileType type;
    return type;
}

} // namespace sonavix
