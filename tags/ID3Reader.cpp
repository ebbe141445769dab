#include "tags/ID3Reader.h"

#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/core/PayloadPrefixes.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "tags/Id3Genres.h"
#include "tags/Id3Text.h"
#include "tags/MpegAudioScan.h"
#include "tags/TagHelpers.h"
#include "tags/WavLayout.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace sonavix {

namespace {

constexpr size_t kId3v1Size = 128;
// The WAV tag search reads this much at a time.
constexpr int64_t kSearchBlock = 4095;

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// "(17)" gives "Rock", "(RX)Remix" gives "Remix", " Jazz " gives "Jazz"; a reference that
// resolves to nothing leaves the text as it was read.
std::u16string resolveGenre(const std::u16string& read)
{
    const std::u16string text = trimSpaces(read);
    std::u16string result = text;
    const size_t close = text.find(u')');
    if (!text.empty() && text[0] == u'(' && close != std::u16string::npos) {
        const std::u16string_view inner = std::u16string_view(text).substr(1, close - 1);
        const bool number = !inner.empty() && inner.size() <= 9 &&
                            std::all_of(inner.begin(), inner.end(),
                                        [](char16_t c) { return c >= u'0' && c <= u'9'; });
        const int n = number ? textToInt(inner) : -1;
        if (n >= 0 && n < kId3GenreCount)
            result = std::u16string(id3GenreName(n));
        else
            result = text.substr(close + 1);
    }
    return result.empty() ? read : result;
}

// Frame ids by field: with 10-byte frame headers (versions 2.3 and 2.4) and with 6-byte
// ones (version 2.2).
constexpr const char* kIds4[kTagFieldCount] = {"TIT2", "TPE1", "TALB", "TCON", "TCOM",
                                               "TEXT", "TPE2", "TPE3", "USLT", "TYER",
                                               "TRCK", "TLEN", "TXXX", "TXXX", "APIC"};
constexpr const char* kIds3[kTagFieldCount] = {"TT2", "TP1", "TAL", "TCO", "TCM",
                                               "TXT", "TP2", "TP3", "ULT", "TYE",
                                               "TRK", "TLE", "TXX", "TXX", "PIC"};

// A version 2.2 picture names its format in three letters instead of a MIME type.
std::string mimeForPictureFormat(std::span<const uint8_t> format)
{
    std::string name(format.begin(), format.end());
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "jpg")
        return "image/jpeg";
    return "image/" + name;
}

} // namespace

ID3Reader::ID3Reader(std::u16string path, bool tagsOnly, const TagSettings& settings)
    : MediaFile(std::move(path)), settings_(settings)
{
    try {
        read(tagsOnly);
    } catch (...) {
        logTrappedException(u"ID3Reader");
    }
}

void ID3Reader::read(bool tagsOnly)
{
    // Not blocking, so that a named pipe with a song's name cannot hang the reader.
    FileDescriptor file(path_, O_RDONLY | O_NONBLOCK);
    if (!file.isOpen())
        return;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    fileSize_ = info.st_size;
    isWav_ = isWavPath(path_);
    if (isWav_) {
        const WavLayout layout = readWavLayout(file.get(), fileSize_);
        // A tag cannot be placed after audio that runs past the end of the file.
        wavLayoutValid_ = layout.valid && !layout.truncated;
        if (layout.valid) {
            sampleRate_ = static_cast<int32_t>(std::min<uint32_t>(layout.sampleRate, INT32_MAX));
            bitrate_ =
                static_cast<int32_t>(std::min<int64_t>(int64_t{layout.byteRate} * 8, INT32_MAX));
            if (layout.byteRate >= 1000)
                durationMs_ = static_cast<int32_t>(
                    std::min<int64_t>(layout.dataSize * 1000 / layout.byteRate, INT32_MAX));
            tagOffset_ = wavDataEnd_ = layout.dataEnd;
            readable_ = true;
        }
        if (tagOffset_ > 0)
            searchWavTag(file.get());
    } else {
        readTagAt(file.get(), 0);
        readId3v1(file.get());
        uint8_t mark[3] = {};
        const bool hasId3v1 = fileSize_ >= static_cast<int64_t>(kId3v1Size) &&
                              readAt(file.get(), fileSize_ - kId3v1Size, mark, 3) &&
                              std::memcmp(mark, "TAG", 3) == 0;
        readable_ = hasTag_ || hasId3v1;
        if (!tagsOnly) {
            const int64_t audioStart = hasTag_ ? header_.totalSize() : 0;
            const int64_t audioEnd =
                std::max(audioStart, fileSize_ - (hasId3v1 ? static_cast<int64_t>(kId3v1Size) : 0));
            const MpegAudioInfo audio =
                scanMpegAudio(file.get(), audioStart, audioEnd, text(TagField::Length),
                              settings_.scanVbrExactLength);
            durationMs_ = audio.durationMs;
            bitrate_ = audio.bitrate;
            sampleRate_ = audio.sampleRate;
            variableBitrate_ = audio.variableBitrate;
            readable_ = readable_ || audio.sampleRate > 0;
        }
    }
    std::u16string& length = fields_[fieldIndex(TagField::Length)];
    if (length.empty() || textToInt(length) < 1000)
        length = utf8ToWide(std::to_string(durationMs_));
}

bool ID3Reader::readTagAt(int fd, int64_t offset)
{
    uint8_t bytes[10];
    Id3v2Header header;
    if (!readAt(fd, offset, bytes, sizeof bytes) || !parseId3v2Header(bytes, header))
        return false;
    if (fileSize_ > 0 && (header.size >= fileSize_ || offset + 10 + header.size > fileSize_))
        return false;
    std::vector<uint8_t> body(header.size);
    if (!readAt(fd, offset + 10, body.data(), body.size()))
        return false;
    const std::vector<uint8_t> area = normaliseFrameArea(header, std::move(body));
    header_ = header;
    hasTag_ = true;
    tagOffset_ = offset;
    frameHeaderSize_ = header.frameHeaderSize();
    areaSize_ = area.size();
    parseFrames(area);
    return true;
}

void ID3Reader::searchWavTag(int fd)
{
    std::vector<uint8_t> block(kSearchBlock);
    int64_t position = tagOffset_;
    while (fileSize_ - position >= 10) {
        const size_t length = static_cast<size_t>(std::min(kSearchBlock, fileSize_ - position));
        if (!readAt(fd, position, block.data(), length))
            return;
        for (size_t i = 0; i + 3 <= length; ++i) {
            if (std::memcmp(block.data() + i, "ID3", 3) == 0 &&
                readTagAt(fd, position + static_cast<int64_t>(i)))
                return;
        }
        // The next block overlaps this one by three bytes, so that a split "ID3" is found.
        position += static_cast<int64_t>(length) - 3;
    }
}

void ID3Reader::parseFrames(std::span<const uint8_t> area)
{
    const size_t headerSize = static_cast<size_t>(frameHeaderSize_);
    const size_t idLength = headerSize == 10 ? 4 : 3;
    const bool syncsafe = header_.version >= 4;
    size_t p = 0;
    while (area.size() > headerSize && p < area.size() - headerSize) {
        if (!isFrameId(area, p, idLength))
            break;
        const uint32_t size = readTagSize(area, p + idLength, syncsafe, frameHeaderSize_);
        if (size == 0) {
            p += headerSize;
            continue;
        }
        if (size > area.size() - p - headerSize)
            break;
        const uint16_t flags =
            headerSize == 10 ? static_cast<uint16_t>(area[p + 8] << 8 | area[p + 9]) : 0;
        const FramePlace place{static_cast<int64_t>(p),
                               static_cast<int64_t>(p + headerSize + size)};
        readFrame(area.subspan(p, idLength), flags, area.subspan(p + headerSize, size), place);
        p += headerSize + size;
    }
    framesEnd_ = p;
    std::u16string& year = fields_[fieldIndex(TagField::Year)];
    if (year.empty())
        year = originalYear_;
}

int ID3Reader::fieldForFrame(std::span<const uint8_t> id) const
{
    const auto& ids = frameHeaderSize_ == 10 ? kIds4 : kIds3;
    const std::string_view name(reinterpret_cast<const char*>(id.data()), id.size());
    for (int field = 0; field < kTagFieldCount; ++field) {
        if (name == ids[field])
            return field;
    }
    // Version 2.4 keeps the year in its recording time; other writers put that frame into
    // version 2.3 tags as well.
    if (name == "TDRC")
        return fieldIndex(TagField::Year);
    return -1;
}

std::string ID3Reader::frameId(TagField field) const
{
    if (frameHeaderSize_ != 10)
        return kIds3[fieldIndex(field)];
    if (field == TagField::Year && hasTag_ && header_.version >= 4)
        return "TDRC";
    return kIds4[fieldIndex(field)];
}

void ID3Reader::assign(TagField field, FramePlace place, uint16_t flags)
{
    const int i = fieldIndex(field);
    places_[i] = place;
    const uint16_t readOnlyFlag = header_.version >= 4 ? 0x1000 : 0x2000;
    readOnly_[i] = (flags & readOnlyFlag) != 0;
}

void ID3Reader::readFrame(std::span<const uint8_t> id, uint16_t flags,
                          std::span<const uint8_t> content, FramePlace place)
{
    const bool originalYear =
        id.size() == 4 && std::string_view(reinterpret_cast<const char*>(id.data()), 4) == "TORY";
    const int field = originalYear ? fieldIndex(TagField::Year) : fieldForFrame(id);
    if (field < 0)
        return;
    if (frameHeaderSize_ == 10) {
        // Compressed and encrypted frames cannot be read here; grouping and data-length
        // bytes come before the content.
        size_t skip = 0;
        if (header_.version >= 4) {
            if (flags & 0x000C)
                return;
            skip = (flags & 0x0040 ? 1 : 0) + (flags & 0x0001 ? 4 : 0);
        } else {
            if (flags & 0x00C0)
                return;
            skip = flags & 0x0020 ? 1 : 0;
        }
        if (skip >= content.size())
            return;
        content = content.subspan(skip);
    }
    if (content.empty())
        return;
    const int encoding = content[0];
    if (field == fieldIndex(TagField::Picture)) {
        readPicture(encoding, content.subspan(1), place, flags);
        return;
    }
    // A first byte that names no encoding is part of the text, read as ISO-8859-1.
    const bool known = encoding <= kUtf8;
    const int textEncoding = known ? encoding : kLatin1;
    std::span<const uint8_t> body = known ? content.subspan(1) : content;
    if (body.empty())
        return;

    if (field == fieldIndex(TagField::AnalysisData)) {
        // The payloads are plain ASCII: the same bytes in ISO-8859-1 and UTF-8.
        if (textEncoding != kLatin1 && textEncoding != kUtf8)
            return;
        if (startsWith(body, kAnalysisPayloadPrefix)) {
            analysis_.assign(body.begin(), body.end());
            assign(TagField::AnalysisData, place, flags);
        } else if (startsWith(body, kPrintPayloadPrefix)) {
            print_.assign(body.begin(), body.end());
            assign(TagField::PrintData, place, flags);
        }
        return;
    }

    const bool unicode = textEncoding != kLatin1;
    if (unicode && !settings_.unicodeTags && applicationLog().errorLogging) {
        const std::string name(id.begin(), id.end());
        writeLog(0, u"UNICODE Tag: " + utf8ToWide(name) + u" in " + path_);
    }
    if (field == fieldIndex(TagField::Lyrics)) {
        if (body.size() < 3)
            return;
        if (lyricsLanguage_.empty())
            lyricsLanguage_.assign(body.begin(), body.begin() + 3);
        body = body.subspan(3);
        body = body.subspan(terminatedLength(body, textEncoding));
        if (body.empty())
            return;
    }
    std::u16string& value = originalYear ? originalYear_ : fields_[field];
    if (!value.empty())
        return;
    value = decodeId3Text(body, textEncoding);
    if (originalYear)
        return;
    assign(static_cast<TagField>(field), place, flags);
    if (field == fieldIndex(TagField::Genre))
        value = resolveGenre(value);
    if (unicode && settings_.convertUnicodeFrames && !settings_.unicodeTags)
        changed_[field] = true;
}

void ID3Reader::readPicture(int encoding, std::span<const uint8_t> content, FramePlace place,
                            uint16_t flags)
{
    std::string mime;
    size_t position;
    if (frameHeaderSize_ == 10) {
        const auto zero = std::find(content.begin(), content.end(), 0);
        if (zero == content.end())
            return;
        mime.assign(content.begin(), zero);
        position = static_cast<size_t>(zero - content.begin()) + 1;
    } else {
        if (content.size() < 3)
            return;
        mime = mimeForPictureFormat(content.first(3));
        position = 3;
    }
    if (position >= content.size())
        return;
    const int type = content[position++];
    if (pictureType_ >= 0 && type >= pictureType_)
        return;
    std::span<const uint8_t> rest = content.subspan(position);
    const bool bom = rest.size() >= 2 &&
                     ((rest[0] == 0xFF && rest[1] == 0xFE) || (rest[0] == 0xFE && rest[1] == 0xFF));
    int descriptionEncoding =
        encoding == kUtf16 || encoding == kUtf16BigEndian || encoding == kUtf8 ? encoding : kLatin1;
    if (bom)
        descriptionEncoding = kUtf16;
    const size_t descriptionLength = terminatedLength(rest, descriptionEncoding);
    pictureDescription_ = decodeId3Text(rest.first(descriptionLength), descriptionEncoding);
    const std::span<const uint8_t> data = rest.subspan(descriptionLength);
    picture_.assign(data.begin(), data.end());
    pictureType_ = type;
    pictureMime_ = std::move(mime);
    assign(TagField::Picture, place, flags);
}

void ID3Reader::readId3v1(int fd)
{
    uint8_t b[kId3v1Size];
    if (fileSize_ < static_cast<int64_t>(kId3v1Size) ||
        !readAt(fd, fileSize_ - kId3v1Size, b, kId3v1Size) || std::memcmp(b, "TAG", 3) != 0)
        return;
    auto field = [&](size_t offset, size_t length) {
        const auto* start = reinterpret_cast<const char*>(b + offset);
        return ansiToWide(std::string_view(start, strnlen(start, length)));
    };
    auto takeIfEmpty = [&](TagField f, std::u16string value) {
        std::u16string& current = fields_[fieldIndex(f)];
        if (!current.empty())
            return;
        current = std::move(value);
        fromId3v1_[fieldIndex(f)] = !current.empty();
    };
    takeIfEmpty(TagField::Title, field(3, 30));
    takeIfEmpty(TagField::Artist, field(33, 30));
    takeIfEmpty(TagField::Album, field(63, 30));
    takeIfEmpty(TagField::Year, field(93, 4));
    id3v1Comment_ = field(97, 28);
    if (fields_[fieldIndex(TagField::Track)].empty() && b[125] == 0) {
        fields_[fieldIndex(TagField::Track)] = utf8ToWide(std::to_string(b[126]));
        fromId3v1_[fieldIndex(TagField::Track)] = true;
    }
    genreNumber_ = static_cast<int8_t>(b[127]);
    if (fields_[fieldIndex(TagField::Genre)].empty() && genreNumber_ >= 0 &&
        genreNumber_ < kId3GenreCount) {
        fields_[fieldIndex(TagField::Genre)] = std::u16string(id3GenreName(genreNumber_));
        fromId3v1_[fieldIndex(TagField::Genre)] = true;
    }
}

int32_t ID3Reader::getTrackNumber() const
{
    const std::u16string& track = fields_[fieldIndex(TagField::Track)];
    return textToInt(std::u16string_view(track).substr(0, track.find(u'/')));
}

int32_t ID3Reader::getYear() const
{
    return textToInt(fields_[fieldIndex(TagField::Year)]);
}

int32_t ID3Reader::getDuration() const
{
    if (durationMs_ > 0)
        return durationMs_ / 1000;
    return textToInt(fields_[fieldIndex(TagField::Length)]) / 1000;
}

namespace {

// The stored payloads keep the zero byte after their prefix.
bool viewPayload(const std::vector<uint8_t>& payload, std::span<const uint8_t>& data,
                 bool& zeroAfterPrefix)
{
    zeroAfterPrefix = true;
    if (payload.empty())
        return false;
    data = payload;
    return true;
}

} // namespace

bool ID3Reader::getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const
{
    return viewPayload(analysis_, data, zeroAfterPrefix);
}

bool ID3Reader::getFingerprintData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const
{
    return viewPayload(print_, data, zeroAfterPrefix);
}

std::vector<uint8_t> ID3Reader::getPicture(std::string& mimeType) const
{
    mimeType = picture_.empty() ? std::string() : pictureMime_;
    return picture_;
}

bool ID3Reader::setText(TagField field, std::u16string text)
{
    const int i = fieldIndex(field);
    if (readOnly_[i])
        return true;
    fields_[i] = std::move(text);
    changed_[i] = true;
    return true;
}

bool ID3Reader::setGenre(std::u16string text)
{
    if (readOnly_[fieldIndex(TagField::Genre)])
        return true;
    genreNumber_ = id3GenreNumber(text);
    return setText(TagField::Genre, std::move(text));
}

bool ID3Reader::setLyrics(std::u16string text)
{
    if (readOnly_[fieldIndex(TagField::Lyrics)])
        return true;
    if (lyricsLanguage_.empty())
        lyricsLanguage_ = "eng";
    return setText(TagField::Lyrics, std::move(text));
}

bool ID3Reader::setAnalysisData(std::vector<uint8_t> block)
{
    if (block.empty())
        return false;
    analysis_ = std::move(block);
    changed_[fieldIndex(TagField::AnalysisData)] = true;
    return true;
}

bool ID3Reader::setFingerprintData(std::vector<uint8_t> block)
{
    if (block.empty())
        return false;
    print_ = std::move(block);
    changed_[fieldIndex(TagField::PrintData)] = true;
    return true;
}

bool ID3Reader::setPictureFromFile(std::u16string path)
{
    std::string mime = imageMimeType(path);
    if (mime.empty())
        return false;
    FileDescriptor file(path, O_RDONLY);
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || info.st_size <= 0 ||
        info.st_size > kLargestTagBody)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    if (!readExactly(file.get(), bytes.data(), info.st_size))
        return false;
    picture_ = std::move(bytes);
    pictureMime_ = std::move(mime);
    pictureType_ = 0;
    pictureDescription_.clear();
    changed_[fieldIndex(TagField::Picture)] = true;
    return true;
}

} // namespace sonavix
