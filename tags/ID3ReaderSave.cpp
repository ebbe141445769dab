// The saving side of ID3Reader: the new tag is built from the old one, with the frames of
// the changed fields replaced where they were and the new ones after the others.

#include "library/core/ApplicationLog.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "tags/FileOrganising.h"
#include "tags/ID3Reader.h"
#include "tags/Id3Text.h"
#include "tags/TagHelpers.h"
#include "tags/WavLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr int64_t kId3v1Size = 128;
// A new tag gets at least this much room, so that later edits fit in place.
constexpr size_t kNewTagSize = 2048;

// A piece of a file being written: bytes of its own, or a range of the song file.
struct Piece {
    std::span<const uint8_t> bytes;
    int64_t from = 0;
    int64_t length = 0;
};

Piece songRange(int64_t from, int64_t to)
{
    return Piece{{}, from, std::max<int64_t>(0, to - from)};
}

// Three letters for a version 2.2 picture frame: "JPG", "PNG", "GIF", "BMP".
std::string pictureFormat(const std::string& mime)
{
    std::string subtype = mime.substr(mime.find('/') == std::string::npos ? 0 : mime.find('/') + 1);
    for (char& c : subtype)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (subtype == "JPEG")
        subtype = "JPG";
    subtype.resize(3, ' ');
    return subtype;
}

// Writes a new file from its pieces, flushed to the disk; a failure removes what was
// written. The file gets the song's permissions, and when it is to replace the song also its
// owner and group. A WAV file's RIFF size is set to the new length.
bool writeNewFile(const std::u16string& name, int song, const std::vector<Piece>& pieces,
                  const struct stat& songStatus, bool replacing, bool riff)
{
    FileDescriptor file = createNewFile(name);
    if (!file.isOpen())
        return false;
    const int fd = file.get();
    bool ok = true;
    int64_t written = 0;
    for (const Piece& piece : pieces) {
        if (!ok)
            break;
        if (!piece.bytes.empty()) {
            ok = writeAll(fd, piece.bytes.data(), piece.bytes.size());
            written += static_cast<int64_t>(piece.bytes.size());
        } else if (piece.length > 0) {
            ok = ::lseek(song, piece.from, SEEK_SET) == piece.from &&
                 copyFileBytes(song, fd, piece.length);
            written += piece.length;
        }
    }
    if (ok && riff) {
        const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(written - 8, UINT32_MAX));
        const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                  static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 24)};
        ok = writeAt(fd, 4, bytes, 4);
    }
    return replacing ? finishReplacement(file, name, songStatus, ok)
                     : finishNewFile(file, name, songStatus.st_mode, ok);
}

// The bytes of a WAV file that the tag's chunk replaces: the old "id3 " chunk, an old tag
// stored without a chunk, or nothing (the new chunk goes right after the audio). Nothing
// when the old tag lies inside another chunk.
std::optional<std::pair<int64_t, int64_t>> wavTagRange(int fd, int64_t fileSize, int64_t dataEnd,
                                                       bool hasTag, int64_t tagOffset,
                                                       int64_t tagSize)
{
    if (!hasTag)
        return std::pair{dataEnd, dataEnd};
    int64_t position = dataEnd;
    while (position < fileSize && position <= tagOffset) {
        if (position == tagOffset)
            return std::pair{tagOffset, tagOffset + tagSize};
        uint8_t chunk[8];
        if (position + 8 > fileSize || !readAt(fd, position, chunk, sizeof chunk))
            return std::nullopt;
        const int64_t size = littleEndian32(chunk + 4);
        const int64_t end = std::min(position + 8 + size + (size & 1), fileSize);
        if (position + 8 == tagOffset &&
            (std::memcmp(chunk, "id3 ", 4) == 0 || std::memcmp(chunk, "ID3 ", 4) == 0))
            return std::pair{position, std::max(end, tagOffset + tagSize)};
        position = end;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<uint8_t>> ID3Reader::frameBytes(TagField field) const
{
    const int i = fieldIndex(field);
    const bool unicode = settings_.unicodeTags;
    std::vector<uint8_t> content;
    switch (field) {
    case TagField::Lyrics: {
        const std::u16string& lyrics = fields_[i];
        if (lyrics.empty())
            return content;
        const std::string language = lyricsLanguage_.size() == 3 ? lyricsLanguage_ : "eng";
        content.push_back(unicode ? kUtf16 : kLatin1);
        appendBytes(content, language);
        if (unicode) {
            appendBytes(content, std::string_view("\xFF\xFE\0\0\xFF\xFE", 6));
            appendUtf16Le(content, lyrics);
        } else {
            content.push_back(0);
            appendLow8(content, lyrics);
        }
        break;
    }
    case TagField::AnalysisData:
    case TagField::PrintData: {
        const std::vector<uint8_t>& payload = field == TagField::AnalysisData ? analysis_ : print_;
        if (payload.empty())
            return content;
        content.push_back(kLatin1);
        appendBytes(content, payload);
        break;
    }
    case TagField::Picture: {
        if (picture_.empty())
            return content;
        const bool wide = unicode && !pictureDescription_.empty();
        content.push_back(wide ? kUtf16 : kLatin1);
        if (frameHeaderSize_ == 10) {
            appendBytes(content, pictureMime_);
            content.push_back(0);
        } else {
            appendBytes(content, pictureFormat(pictureMime_));
        }
        content.push_back(static_cast<uint8_t>(pictureType_));
        if (wide) {
            appendBytes(content, std::string_view("\xFF\xFE", 2));
            appendUtf16Le(content, pictureDescription_);
            appendBytes(content, std::string_view("\0\0", 2));
        } else {
            appendLow8(content, pictureDescription_);
            content.push_back(0);
        }
        appendBytes(content, picture_);
        break;
    }
    default: {
        const std::u16string& value = fields_[i];
        // An unknown length (0) is left out rather than written as a length of nothing.
        if (value.empty() || (field == TagField::Length && textToInt(value) <= 0))
            return content;
        if (unicode && i <= fieldIndex(TagField::Conductor)) {
            appendBytes(content, std::string_view("\x01\xFF\xFE", 3));
            appendUtf16Le(content, value);
        } else {
            content.push_back(kLatin1);
            appendLow8(content, value);
        }
        break;
    }
    }

    const bool syncsafe = hasTag_ && header_.version >= 4;
    const uint64_t largest =
        frameHeaderSize_ == 6 ? 0xFFFFFF : (syncsafe ? 0x0FFFFFFF : 0xFFFFFFFF);
    if (content.size() > largest)
        return std::nullopt;
    const std::string id = frameId(field);
    std::vector<uint8_t> frame(static_cast<size_t>(frameHeaderSize_));
    std::copy(id.begin(), id.end(), frame.begin());
    writeTagSize(frame, id.size(), syncsafe, frameHeaderSize_,
                 static_cast<uint32_t>(content.size()));
    appendBytes(frame, content);
    return frame;
}

std::vector<uint8_t>
ID3Reader::rebuiltTag(std::span<const uint8_t> area,
                      const std::array<std::vector<uint8_t>, kTagFieldCount>& frames) const
{
    int64_t needed = static_cast<int64_t>(framesEnd_);
    std::vector<std::pair<int64_t, int>> replaced;
    for (int f = 0; f < kTagFieldCount; ++f) {
        if (!changed_[f])
            continue;
        needed += static_cast<int64_t>(frames[f].size());
        if (places_[f].start >= 0) {
            needed -= places_[f].end - places_[f].start;
            replaced.emplace_back(places_[f].start, f);
        }
    }
    const int64_t size = std::max(header_.totalSize() - 10, needed);
    if (size > kLargestTagBody)
        return {};
    std::vector<uint8_t> tag(static_cast<size_t>(10 + size));
    std::copy_n(header_.bytes.begin(), 6, tag.begin());
    // The new tag has no unsynchronisation, extended header or footer.
    tag[5] &= 0x20;
    writeTagSize(tag, 6, true, 10, static_cast<uint32_t>(size));

    std::sort(replaced.begin(), replaced.end());
    auto out = tag.begin() + 10;
    int64_t p = 0;
    for (const auto& [start, f] : replaced) {
        out = std::copy(area.begin() + p, area.begin() + start, out);
        out = std::copy(frames[f].begin(), frames[f].end(), out);
        p = places_[f].end;
    }
    out = std::copy(area.begin() + p, area.begin() + static_cast<int64_t>(framesEnd_), out);
    for (int f = 0; f < kTagFieldCount; ++f) {
        if (changed_[f] && places_[f].start < 0 &&
            frames[f].size() <= static_cast<size_t>(tag.end() - out))
            out = std::copy(frames[f].begin(), frames[f].end(), out);
    }
    return tag;
}

std::vector<uint8_t>
ID3Reader::newTag(const std::array<std::vector<uint8_t>, kTagFieldCount>& frames) const
{
    size_t size = 0;
    for (const auto& frame : frames)
        size += frame.size();
    size = std::max(size, kNewTagSize);
    if (size > static_cast<size_t>(kLargestTagBody))
        return {};
    std::vector<uint8_t> tag{'I', 'D', '3', 3, 0, 0};
    tag.resize(10);
    writeTagSize(tag, 6, true, 10, static_cast<uint32_t>(size));
    for (const auto& frame : frames)
        tag.insert(tag.end(), frame.begin(), frame.end());
    tag.resize(10 + size);
    return tag;
}

std::vector<uint8_t> ID3Reader::id3v1Block() const
{
    std::vector<uint8_t> block(kId3v1Size);
    std::memcpy(block.data(), "TAG", 3);
    auto put = [&](size_t offset, TagField field, size_t length) {
        const std::u16string& value = fields_[fieldIndex(field)];
        for (size_t i = 0; i < value.size() && i < length; ++i)
            block[offset + i] = static_cast<uint8_t>(value[i]);
    };
    put(3, TagField::Title, 30);
    put(33, TagField::Artist, 30);
    put(63, TagField::Album, 30);
    put(93, TagField::Year, 4);
    for (size_t i = 0; i < id3v1Comment_.size() && i < 28; ++i)
        block[97 + i] = static_cast<uint8_t>(id3v1Comment_[i]);
    block[126] = static_cast<uint8_t>(getTrackNumber());
    block[127] = static_cast<uint8_t>(genreNumber_);
    return block;
}

bool ID3Reader::saveTo(std::u16string target)
{
    try {
        return save(std::move(target));
    } catch (...) {
        logTrappedException(u"ID3Reader");
        return false;
    }
}

bool ID3Reader::save(std::u16string target)
{
    if (!target.empty() && isSameFile(target, path_))
        target.clear();
    if (!target.empty() && !createParentFolders(target))
        return false;
    const bool toTemporary = target.empty();
    // A link keeps its place: the file it leads to gets the new tags. A read-only song stays
    // as it is.
    const std::optional<std::u16string> songFile =
        toTemporary ? rewriteTarget(path_) : std::optional(path_);
    if (!songFile)
        return false;
    FileDescriptor song(*songFile, (toTemporary ? O_RDWR : O_RDONLY) | O_NONBLOCK);
    struct stat info;
    // A file changed since it was read is left alone: the positions no longer fit it.
    if (!song.isOpen() || ::fstat(song.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != fileSize_)
        return false;
    if (isWav_ && !wavLayoutValid_)
        return false;

    std::vector<uint8_t> area;
    if (hasTag_) {
        uint8_t bytes[10];
        if (!readAt(song.get(), tagOffset_, bytes, sizeof bytes) ||
            !std::equal(bytes, bytes + 10, header_.bytes.begin()))
            return false;
        std::vector<uint8_t> body(header_.size);
        if (!readAt(song.get(), tagOffset_ + 10, body.data(), body.size()))
            return false;
        area = normaliseFrameArea(header_, std::move(body));
        if (area.size() != areaSize_)
            return false;
        // Fields that came from the ID3v1 tag move into the ID3v2 tag with the first change.
        if (std::find(changed_.begin(), changed_.end(), true) != changed_.end()) {
            for (int f = 0; f < kTagFieldCount; ++f)
                changed_[f] = changed_[f] || fromId3v1_[f];
        }
    }
    std::array<std::vector<uint8_t>, kTagFieldCount> frames;
    for (int f = 0; f < kTagFieldCount; ++f) {
        if (hasTag_ && !changed_[f])
            continue;
        auto frame = frameBytes(static_cast<TagField>(f));
        if (!frame)
            return false;
        frames[f] = std::move(*frame);
    }
    const std::vector<uint8_t> tag = hasTag_ ? rebuiltTag(area, frames) : newTag(frames);
    if (tag.empty())
        return false;

    const int64_t oldTagEnd = hasTag_ ? tagOffset_ + header_.totalSize() : tagOffset_;
    uint8_t mark[3] = {};
    const bool hasId3v1 = !isWav_ && fileSize_ - kId3v1Size >= oldTagEnd &&
                          readAt(song.get(), fileSize_ - kId3v1Size, mark, 3) &&
                          std::memcmp(mark, "TAG", 3) == 0;
    const std::vector<uint8_t> id3v1 = isWav_ ? std::vector<uint8_t>() : id3v1Block();

    if (toTemporary && hasTag_ && static_cast<int64_t>(tag.size()) == header_.totalSize()) {
        bool ok = writeAt(song.get(), tagOffset_, tag.data(), tag.size());
        if (ok && !isWav_)
            ok = writeAt(song.get(), hasId3v1 ? fileSize_ - kId3v1Size : fileSize_, id3v1.data(),
                         id3v1.size());
        ok = ok && ::fsync(song.get()) == 0;
        return song.close() && ok;
    }

    std::vector<Piece> pieces;
    std::vector<uint8_t> chunk;
    if (isWav_) {
        // The tag travels in a chunk of its own, so that the file stays a valid RIFF file.
        const auto range = wavTagRange(song.get(), fileSize_, wavDataEnd_, hasTag_, tagOffset_,
                                       header_.totalSize());
        if (!range)
            return false;
        chunk = {'i', 'd', '3', ' '};
        const uint32_t size = static_cast<uint32_t>(tag.size());
        for (int shift = 0; shift < 32; shift += 8)
            chunk.push_back(static_cast<uint8_t>(size >> shift));
        chunk.insert(chunk.end(), tag.begin(), tag.end());
        if (chunk.size() % 2)
            chunk.push_back(0);
        pieces = {songRange(0, range->first), Piece{chunk}, songRange(range->second, fileSize_)};
    } else {
        pieces = {Piece{tag}, songRange(oldTagEnd, hasId3v1 ? fileSize_ - kId3v1Size : fileSize_),
                  Piece{id3v1}};
    }

    const std::u16string name = toTemporary ? *songFile + u".tmp" : target;
    if (!writeNewFile(name, song.get(), pieces, info, toTemporary, isWav_))
        return false;
    song.close();
    // One rename replaces the song: at every moment either the old or the new file is there.
    return !toTemporary || replaceByRename(name, *songFile);
}

} // namespace sonavix
