#include "tags/WMAReader.h"

#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/PayloadPrefixes.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace sonavix {

namespace {

// A text attribute is read into a buffer of this many bytes (its zero unit included): a
// longer value reads as an empty text.
constexpr uint32_t kTextBuffer = 10240;
// Numbers are read into a buffer of this many bytes.
constexpr uint32_t kNumberBuffer = 1024;
constexpr uint64_t kTicksPerSecond = 10'000'000;

constexpr std::u16string_view kPicture = u"WM/Picture";
constexpr std::u16string_view kUserText = u"WM/Text";
// A user text that is not the file's first goes to the first stream.
constexpr uint16_t kUserTextStream = 1;

std::vector<uint8_t> unitsOf(std::u16string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * text.size());
    for (const char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace

std::u16string_view WMAReader::attributeName(TagField field)
{
    static constexpr std::u16string_view kNames[kTextFieldCount - 1] = {
        u"Title",       u"Author",    u"WM/AlbumTitle",  u"WM/Genre",
        u"WM/Composer", u"WM/Writer", u"WM/ArtistAlbum", u"WM/Conductor",
        u"WM/Lyrics",   u"WM/Year",   u"WM/TrackNumber"};
    const int i = fieldIndex(field);
    return i >= 0 && i < kTextFieldCount - 1 ? kNames[i] : std::u16string_view();
}

WMAReader::WMAReader(std::u16string path) : MediaFile(std::move(path))
{
    try {
        read();
    } catch (...) {
        logTrappedException(u"WMAReader");
        editor_.close();
    }
}

void WMAReader::read()
{
    if (!editor_.open(path_))
        return;
    readable_ = true;
    for (int f = 0; f <= fieldIndex(TagField::Track); ++f)
        texts_[f] = readStringAttribute(attributeName(static_cast<TagField>(f)));
    duration_ = static_cast<int32_t>(std::min<uint64_t>(
        readNumberAttribute(u"Duration", AsfType::Qword).value_or(0) / kTicksPerSecond, INT32_MAX));
    bitrate_ = static_cast<int32_t>(
        std::min<uint64_t>(readNumberAttribute(u"Bitrate", AsfType::Dword).value_or(0), INT32_MAX));
    analysis_ = readPayload(kAnalysisPayloadPrefix);
    print_ = readPayload(kPrintPayloadPrefix);
    if (const auto record = readBinaryAttribute(kPicture)) {
        auto picture = AsfPicture::parse(*record);
        if (picture && !picture->data.empty()) {
            pictureMime_ = wideToAnsi(picture->mimeType);
            picture_ = std::move(picture->data);
        }
    }
    protected_ = readNumberAttribute(u"Is_Protected", AsfType::Bool).value_or(0) != 0;
}

std::u16string WMAReader::readStringAttribute(std::u16string_view name) const
{
    const AsfAttribute* a = editor_.attributes().byName(0, name);
    if (!a || a->length() > kTextBuffer)
        return {};
    if (a->type == AsfType::String)
        return a->text();
    if (a->type == AsfType::Dword)
        return utf8ToWide(std::to_string(a->number().value_or(0)));
    return {};
}

std::optional<uint64_t> WMAReader::readNumberAttribute(std::u16string_view name, AsfType type) const
{
    const AsfAttribute* a = editor_.attributes().byName(0, name);
    if (!a || a->type != type || a->length() > kNumberBuffer)
        return std::nullopt;
    return a->number();
}

std::optional<std::vector<uint8_t>> WMAReader::readBinaryAttribute(std::u16string_view name) const
{
    // The length is a full 32-bit count: cover pictures are often larger than 64 KiB.
    const AsfAttribute* a = editor_.attributes().byName(0, name);
    if (!a || a->type != AsfType::Binary)
        return std::nullopt;
    return a->value;
}

std::optional<WMAReader::UserText> WMAReader::findUserText(std::u16string_view description) const
{
    const AsfAttributes& attributes = editor_.attributes();
    for (const uint32_t index : attributes.indices(AsfAttributes::kAllStreams, kUserText)) {
        const AsfAttribute* a = attributes.byIndex(AsfAttributes::kAllStreams, index);
        if (!a || a->type != AsfType::Binary)
            continue;
        auto entry = AsfUserText::parse(a->value);
        if (entry && entry->description == description)
            return UserText{index, a->stream, a->length(), std::move(*entry)};
    }
    return std::nullopt;
}

std::vector<uint8_t> WMAReader::readPayload(std::string_view prefix) const
{
    const auto found = findUserText(ansiToWide(prefix));
    if (!found || found->length == 0)
        return {};
    std::string payload(prefix);
    payload += wideToAnsi(found->entry.text);
    payload.resize(std::min(payload.size(), payload.find('\0')));
    return std::vector<uint8_t>(payload.begin(), payload.end());
}

bool WMAReader::writeStringAttribute(std::u16string_view name, std::u16string_view text)
{
    AsfAttributes& attributes = editor_.attributes();
    const std::vector<uint8_t> value = unitsOf(text);
    const std::vector<uint32_t> indices = attributes.indices(0, name);
    if (attributes.count(0) == 0 || indices.empty())
        return attributes.add(0, name, AsfType::String, 0, value).has_value();
    bool ok = false;
    for (const uint32_t index : indices)
        ok = attributes.modify(0, index, AsfType::String, 0, value);
    return ok;
}

bool WMAReader::writeBinaryAttribute(std::u16string_view name, std::span<const uint8_t> record,
                                     std::u16string_view userTextDescription)
{
    AsfAttributes& attributes = editor_.attributes();
    const std::vector<uint32_t> indices = attributes.indices(AsfAttributes::kAllStreams, name);
    if (attributes.count(0) == 0 || indices.empty())
        return attributes.add(0, name, AsfType::Binary, 0, record).has_value();
    if (name == kPicture)
        return attributes.modify(0, indices.front(), AsfType::Binary, 0, record);
    // A user text replaces the entry with its description, or joins the others.
    if (const auto found = findUserText(userTextDescription))
        return attributes.modify(found->stream, found->index, AsfType::Binary, 0, record);
    return attributes.add(kUserTextStream, name, AsfType::Binary, 0, record).has_value();
}

bool WMAReader::writePayload(std::string_view prefix, std::span<const uint8_t> payload)
{
    const auto after = payload.subspan(std::min(prefix.size(), payload.size()));
    const AsfUserText entry{
        ansiToWide(prefix),
        ansiToWide(std::string_view(reinterpret_cast<const char*>(after.data()), after.size()))};
    return writeBinaryAttribute(kUserText, entry.bytes(), entry.description);
}

bool WMAReader::setText(TagField field, const std::u16string& text)
{
    return editor_.isOpen() && writeStringAttribute(attributeName(field), text);
}

bool WMAReader::getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const
{
    zeroAfterPrefix = false;
    data = analysis_;
    return !analysis_.empty();
}

bool WMAReader::getFingerprintData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const
{
    zeroAfterPrefix = false;
    data = print_;
    return !print_.empty();
}

std::vector<uint8_t> WMAReader::getPicture(std::string& mimeType) const
{
    mimeType = picture_.empty() ? std::string() : pictureMime_;
    return picture_;
}

bool WMAReader::saveTo(std::u16string target)
{
    (void)target;
    return false;
}

bool WMAReader::saveChanges()
{
    try {
        return editor_.isOpen() && editor_.flush();
    } catch (...) {
        logTrappedException(u"WMAReader");
        return false;
    }
}

bool WMAReader::keepPayload(std::vector<uint8_t>& kept, std::string_view prefix,
                            std::vector<uint8_t> block)
{
    if (!editor_.isOpen() || block.empty())
        return false;
    kept = std::move(block);
    writePayload(prefix, kept);
    return true;
}

bool WMAReader::setAnalysisData(std::vector<uint8_t> block)
{
    return keepPayload(analysis_, kAnalysisPayloadPrefix, std::move(block));
}

bool WMAReader::setFingerprintData(std::vector<uint8_t> block)
{
    return keepPayload(print_, kPrintPayloadPrefix, std::move(block));
}

bool WMAReader::keepSongPayload(std::vector<uint8_t>& kept, std::string_view prefix,
                                std::vector<uint8_t> block)
{
    if (!editor_.isOpen())
        return false;
    keepPayload(kept, prefix, std::move(block));
    return !kept.empty();
}

bool WMAReader::setAnalysis(const Song* song)
{
    return keepSongPayload(analysis_, kAnalysisPayloadPrefix,
                           song ? song->analysisPayload(false) : std::vector<uint8_t>());
}

bool WMAReader::setFingerprint(const Song* song)
{
    return keepSongPayload(print_, kPrintPayloadPrefix,
                           song ? song->printPayload(false) : std::vector<uint8_t>());
}

bool WMAReader::setPictureFromFile(std::u16string path)
{
    if (!editor_.isOpen())
        return false;
    // Read-only: a picture on a read-only disk is as good as any other.
    FileDescriptor image(path, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (!image.isOpen() || ::fstat(image.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > AsfHeader::kLargestHeader)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!readExactly(image.get(), bytes.data(), info.st_size))
        return false;
    const std::string mime = imageMimeType(path);
    if (mime.empty())
        return false;
    const AsfPicture picture{0, ansiToWide(mime), u"", std::move(bytes)};
    return writeBinaryAttribute(kPicture, picture.bytes());
}

} // namespace sonavix
