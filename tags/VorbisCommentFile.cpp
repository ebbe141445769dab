#include "tags/VorbisCommentFile.h"

#include "library/text/Encodings.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "tags/TagHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace sonavix {

namespace {

constexpr std::array<std::string_view, kVorbisFieldCount> kNames = {
    "TITLE", "ARTIST", "COMPOSER", "LYRICIST",    "ORCHESTRA", "CONDUCTOR", "LYRICS",
    "ALBUM", "GENRE",  "DATE",     "TRACKNUMBER", "COVERART",  "ANALYSIS",  "FINGERPRINT",
};

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool getPayload(const std::vector<uint8_t>& payload, std::span<const uint8_t>& data,
                bool& zeroAfterPrefix)
{
    zeroAfterPrefix = false;
    if (payload.empty())
        return false;
    data = payload;
    return true;
}

} // namespace

std::string_view vorbisFieldName(VorbisField field)
{
    return kNames[static_cast<int>(field)];
}

std::optional<VorbisField> vorbisFieldOf(std::string_view comment)
{
    for (int f = 0; f < kVorbisFieldCount; ++f) {
        const std::string_view name = kNames[f];
        if (comment.size() <= name.size() || comment[name.size()] != '=')
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = asciiUpper(comment[i]) == name[i];
        if (same)
            return static_cast<VorbisField>(f);
    }
    return std::nullopt;
}

int32_t VorbisCommentFile::getTrackNumber() const
{
    return textToInt(text(VorbisField::TrackNumber));
}

int32_t VorbisCommentFile::getYear() const
{
    return textToInt(text(VorbisField::Date));
}

bool VorbisCommentFile::getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const
{
    return getPayload(analysis_, data, zeroAfterPrefix);
}

bool VorbisCommentFile::getFingerprintData(std::span<const uint8_t>& data,
                                           bool& zeroAfterPrefix) const
{
    return getPayload(print_, data, zeroAfterPrefix);
}

std::vector<uint8_t> VorbisCommentFile::getPicture(std::string& mimeType) const
{
    (void)mimeType;
    if (coverText_.empty())
        return {};
    return base64Decode(coverText_).value_or(std::vector<uint8_t>());
}

bool VorbisCommentFile::setAnalysisData(std::vector<uint8_t> block)
{
    if (block.empty())
        return false;
    analysis_ = std::move(block);
    return true;
}

bool VorbisCommentFile::setFingerprintData(std::vector<uint8_t> block)
{
    if (block.empty())
        return false;
    print_ = std::move(block);
    return true;
}

bool VorbisCommentFile::setPictureFromFile(std::u16string path)
{
    // Read-only: a picture on a read-only disk or folder is as good as any other.
    FileDescriptor image(path, O_RDONLY);
    struct stat info;
    if (!image.isOpen() || ::fstat(image.get(), &info) != 0 || info.st_size <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!readExactly(image.get(), bytes.data(), info.st_size))
        return false;
    coverText_ = base64Encode(bytes);
    return true;
}

void VorbisCommentFile::takeComment(std::string_view comment)
{
    const std::optional<VorbisField> field = vorbisFieldOf(comment);
    if (!field)
        return;
    const std::string_view value = comment.substr(vorbisFieldName(*field).size() + 1);
    if (value.empty())
        return;
    const int index = static_cast<int>(*field);
    if (index < kVorbisTextFieldCount) {
        if (texts_[index].empty())
            texts_[index] = utf8ToWide(value);
    } else if (*field == VorbisField::CoverArt) {
        if (coverText_.empty())
            coverText_ = value;
    } else {
        std::vector<uint8_t>& payload = *field == VorbisField::Analysis ? analysis_ : print_;
        if (payload.empty())
            payload.assign(value.begin(), value.end());
    }
}

std::string VorbisCommentFile::fieldValue(VorbisField field) const
{
    const int index = static_cast<int>(field);
    if (index < kVorbisTextFieldCount)
        return wideToUtf8(texts_[index]);
    if (field == VorbisField::CoverArt)
        return coverText_;
    const std::vector<uint8_t>& payload = field == VorbisField::Analysis ? analysis_ : print_;
    return std::string(payload.begin(), payload.end());
}

std::vector<std::string> VorbisCommentFile::fieldComments() const
{
    std::vector<std::string> comments;
    for (int f = 0; f < kVorbisFieldCount; ++f) {
        const auto field = static_cast<VorbisField>(f);
        std::string value = fieldValue(field);
        if (!value.empty())
            comments.push_back(std::string(vorbisFieldName(field)) + "=" + value);
    }
    return comments;
}

} // namespace sonavix
