#include "tags/FLACDecoder.h"

#include "library/core/ApplicationLog.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "tags/TagHelpers.h"

#include <FLAC/metadata.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* iterator) const
    {
        FLAC__metadata_iterator_delete(iterator);
    }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// libFLAC's input and output through a descriptor at its own position.
struct Handle {
    int fd = -1;
    bool atEnd = false;
};

size_t handleRead(void* buffer, size_t size, size_t count, FLAC__IOHandle handle)
{
    Handle& h = *static_cast<Handle*>(handle);
    const size_t wanted = size * count;
    size_t filled = 0;
    while (size > 0 && filled < wanted) {
        const ssize_t n = ::read(h.fd, static_cast<char*>(buffer) + filled, wanted - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            h.atEnd = n == 0;
            break;
        }
        filled += static_cast<size_t>(n);
    }
    return size > 0 ? filled / size : 0;
}

size_t handleWrite(const void* data, size_t size, size_t count, FLAC__IOHandle handle)
{
    return writeAll(static_cast<Handle*>(handle)->fd, data, size * count) ? count : 0;
}

int handleSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    Handle& h = *static_cast<Handle*>(handle);
    h.atEnd = false;
    return ::lseek(h.fd, offset, whence) < 0 ? -1 : 0;
}

FLAC__int64 handleTell(FLAC__IOHandle handle)
{
    return ::lseek(static_cast<Handle*>(handle)->fd, 0, SEEK_CUR);
}

int handleEof(FLAC__IOHandle handle)
{
    return static_cast<Handle*>(handle)->atEnd ? 1 : 0;
}

constexpr FLAC__IOCallbacks kCallbacks = {handleRead, handleWrite, handleSeek,
                                          handleTell, handleEof,   nullptr};

// The file's metadata chain with an iterator on its first block; nothing when the file
// cannot be read as FLAC. The chain is read through the handle, from its start.
bool readChain(Handle& file, Chain& chain, Iterator& iterator)
{
    chain.reset(FLAC__metadata_chain_new());
    if (!chain || ::lseek(file.fd, 0, SEEK_SET) != 0 ||
        !FLAC__metadata_chain_read_with_callbacks(chain.get(), &file, kCallbacks))
        return false;
    iterator.reset(FLAC__metadata_iterator_new());
    if (!iterator)
        return false;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    return true;
}

struct DeclaredBlock {
    int type = 0;
    uint32_t length = 0;
};

// The metadata blocks as their headers lay them out in the file, after an ID3v2 tag that
// FLAC readers skip; nothing when the file holds no whole list of blocks.
std::optional<std::vector<DeclaredBlock>> declaredBlocks(const std::u16string& path)
{
    FileDescriptor file(path, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0)
        return std::nullopt;
    uint8_t header[10];
    int64_t at = 0;
    if (readAt(file.get(), 0, header, sizeof header) && std::memcmp(header, "ID3", 3) == 0) {
        const uint32_t size = readTagSize(header, 6, true, 10);
        at = 10 + int64_t{size} + ((header[5] & 0x10) ? 10 : 0);
    }
    if (!readAt(file.get(), at, header, 4) || std::memcmp(header, "fLaC", 4) != 0)
        return std::nullopt;
    at += 4;
    std::vector<DeclaredBlock> blocks;
    for (bool last = false; !last;) {
        if (!readAt(file.get(), at, header, 4))
            return std::nullopt;
        last = header[0] & 0x80;
        const DeclaredBlock block{header[0] & 0x7F,
                                  uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 | header[3]};
        at += 4 + int64_t{block.length};
        if (at > info.st_size)
            return std::nullopt;
        blocks.push_back(block);
    }
    return blocks;
}

// How many bytes libFLAC writes for a block as it holds it; nothing for a block it cannot
// write as it was.
std::optional<uint64_t> writtenLength(const FLAC__StreamMetadata& block)
{
    switch (block.type) {
    case FLAC__METADATA_TYPE_STREAMINFO:
        return FLAC__STREAM_METADATA_STREAMINFO_LENGTH;
    case FLAC__METADATA_TYPE_SEEKTABLE:
        return uint64_t{block.data.seek_table.num_points} * FLAC__STREAM_METADATA_SEEKPOINT_LENGTH;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const FLAC__StreamMetadata_VorbisComment& comments = block.data.vorbis_comment;
        uint64_t length = 8 + uint64_t{comments.vendor_string.length};
        for (uint32_t i = 0; i < comments.num_comments; ++i)
            length += 4 + uint64_t{comments.comments[i].length};
        return length;
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
        const FLAC__StreamMetadata_CueSheet& sheet = block.data.cue_sheet;
        uint64_t length = 396;
        for (uint32_t i = 0; i < sheet.num_tracks; ++i)
            length += 36 + 12 * uint64_t{sheet.tracks[i].num_indices};
        return length;
    }
    case FLAC__METADATA_TYPE_PICTURE: {
        const FLAC__StreamMetadata_Picture& picture = block.data.picture;
        if (!picture.mime_type || !picture.description)
            return std::nullopt;
        return 32 + uint64_t{std::strlen(picture.mime_type)} +
               std::strlen(reinterpret_cast<const char*>(picture.description)) +
               picture.data_length;
    }
    case FLAC__METADATA_TYPE_APPLICATION:
        if (block.length < 4)
            return std::nullopt;
        return block.length;
    default:
        // Padding and blocks of unknown types are written as long as they are.
        return block.length;
    }
}

// libFLAC writes the chain back over the blocks it read, each as it holds it. On a damaged
// file its reading can differ from the blocks' headers (a STREAMINFO whose header gives
// another length, a comment block whose texts run past its end), and writing would then
// shift or cut the audio. Only a file whose blocks, as libFLAC holds them, are exactly those
// the headers declare, STREAMINFO first, is written.
bool layoutIsSound(const std::u16string& path, FLAC__Metadata_Chain* chain,
                   FLAC__Metadata_Iterator* iterator)
{
    const auto declared = declaredBlocks(path);
    if (!declared || declared->empty() || declared->front().type != FLAC__METADATA_TYPE_STREAMINFO)
        return false;
    FLAC__metadata_iterator_init(iterator, chain);
    size_t index = 0;
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator);
        if (!block || index >= declared->size() ||
            static_cast<int>(block->type) != (*declared)[index].type ||
            block->length != (*declared)[index].length ||
            writtenLength(*block) != uint64_t{block->length})
            return false;
        ++index;
    } while (FLAC__metadata_iterator_next(iterator));
    FLAC__metadata_iterator_init(iterator, chain);
    return index == declared->size();
}

std::string_view entryText(const FLAC__StreamMetadata_VorbisComment_Entry& entry)
{
    if (!entry.entry)
        return {};
    return std::string_view(reinterpret_cast<const char*>(entry.entry), entry.length);
}

FLAC__StreamMetadata_VorbisComment_Entry entryOf(std::string& text)
{
    return {static_cast<FLAC__uint32>(text.size()), reinterpret_cast<FLAC__byte*>(text.data())};
}

} // namespace

FLACDecoder::FLACDecoder(std::u16string path) : VorbisCommentFile(std::move(path))
{
    try {
        read();
    } catch (...) {
        logTrappedException(u"FLACDecoder::FLACDecoder");
    }
}

void FLACDecoder::read()
{
    if (!isRegularFile(path_))
        return;
    FileDescriptor song(path_, O_RDONLY | O_NONBLOCK);
    Handle file{song.get()};
    Chain chain;
    Iterator iterator;
    if (!song.isOpen() || !readChain(file, chain, iterator))
        return;
    readable_ = true;
    uint32_t sampleRate = 0;
    uint64_t totalSamples = 0;
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(iterator.get());
        if (!block)
            continue;
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
            for (uint32_t i = 0; i < comments.num_comments; ++i)
                takeComment(entryText(comments.comments[i]));
        } else if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
            sampleRate = block->data.stream_info.sample_rate;
            totalSamples = block->data.stream_info.total_samples;
        }
    } while (FLAC__metadata_iterator_next(iterator.get()));
    iterator.reset();
    chain.reset();

    if (sampleRate < 1)
        return;
    const uint64_t seconds = totalSamples / sampleRate;
    duration_ = seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
    struct stat info;
    if (duration_ >= 1 && ::stat(nativePath(path_).c_str(), &info) == 0) {
        const uint64_t bitrate = static_cast<uint64_t>(info.st_size) * 8 / seconds;
        bitrate_ = bitrate > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bitrate);
    }
}

bool FLACDecoder::saveTo(std::u16string target)
{
    (void)target;
    return false;
}

bool FLACDecoder::saveChanges()
{
    try {
        return save();
    } catch (...) {
        logTrappedException(u"FLACDecoder::saveChanges");
        return false;
    }
}

bool FLACDecoder::save()
{
    std::array<std::string, kVorbisFieldCount> values;
    std::array<bool, kVorbisFieldCount> toAdd{};
    bool anyValue = false;
    for (int f = 0; f < kVorbisFieldCount; ++f) {
        values[f] = fieldValue(static_cast<VorbisField>(f));
        toAdd[f] = !values[f].empty();
        anyValue = anyValue || toAdd[f];
    }

    // The whole file is written anew and put in the song's place, never edited in place: a
    // kill between the writes of an edit in place leaves a file no reader can read.
    // A link keeps its place: the file it leads to gets the new tags. A read-only song stays
    // as it is.
    const std::optional<std::u16string> target = rewriteTarget(path_);
    if (!target)
        return false;
    FileDescriptor song(*target, O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (!song.isOpen() || ::fstat(song.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    Handle file{song.get()};
    Chain chain;
    Iterator iterator;
    if (!readChain(file, chain, iterator) || !layoutIsSound(*target, chain.get(), iterator.get()))
        return false;
    FLAC__StreamMetadata* block = nullptr;
    do {
        if (FLAC__metadata_iterator_get_block_type(iterator.get()) ==
            FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            block = FLAC__metadata_iterator_get_block(iterator.get());
            break;
        }
    } while (FLAC__metadata_iterator_next(iterator.get()));
    bool changed = false;
    if (!block) {
        if (!anyValue)
            return true;
        // The first block of a FLAC stream is always its STREAMINFO.
        FLAC__metadata_iterator_init(iterator.get(), chain.get());
        block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (!block)
            return false;
        if (!FLAC__metadata_iterator_insert_block_after(iterator.get(), block)) {
            FLAC__metadata_object_delete(block);
            return false;
        }
        changed = true;
    }

    FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
    std::vector<bool> remove(comments.num_comments, false);
    for (uint32_t i = 0; i < comments.num_comments; ++i) {
        const std::optional<VorbisField> field = vorbisFieldOf(entryText(comments.comments[i]));
        if (!field)
            continue;
        const int f = static_cast<int>(*field);
        const bool payload = *field == VorbisField::Analysis || *field == VorbisField::Fingerprint;
        toAdd[f] = false;
        if (values[f].empty()) {
            // An empty text clears the field; a payload we do not hold is left alone.
            remove[i] = !payload;
            continue;
        }
        std::string text = std::string(vorbisFieldName(*field)) + "=" + values[f];
        if (entryText(comments.comments[i]) == text)
            continue;
        if (!FLAC__metadata_object_vorbiscomment_set_comment(block, i, entryOf(text), true))
            return false;
        changed = true;
    }
    for (uint32_t i = static_cast<uint32_t>(remove.size()); i-- > 0;) {
        if (!remove[i])
            continue;
        if (!FLAC__metadata_object_vorbiscomment_delete_comment(block, i))
            return false;
        changed = true;
    }
    for (int f = 0; f < kVorbisFieldCount; ++f) {
        if (!toAdd[f])
            continue;
        std::string text =
            std::string(vorbisFieldName(static_cast<VorbisField>(f))) + "=" + values[f];
        if (!FLAC__metadata_object_vorbiscomment_insert_comment(block, comments.num_comments,
                                                                entryOf(text), true))
            return false;
        changed = true;
    }
    if (!changed)
        return true;

    const std::u16string temporary = *target + u".tmp";
    FileDescriptor out = createNewFile(temporary);
    if (!out.isOpen())
        return false;
    Handle copy{out.get()};
    bool written;
    if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)) {
        written = ::lseek(song.get(), 0, SEEK_SET) == 0 &&
                  FLAC__metadata_chain_write_with_callbacks_and_tempfile(
                      chain.get(), true, &file, kCallbacks, &copy, kCallbacks);
    } else {
        // The new metadata fits where the old lay: libFLAC edits in place, so it edits a
        // whole copy of the song.
        written = ::lseek(song.get(), 0, SEEK_SET) == 0 &&
                  copyFileBytes(song.get(), out.get(), info.st_size) &&
                  FLAC__metadata_chain_write_with_callbacks(chain.get(), true, &copy, kCallbacks);
    }
    if (!finishReplacement(out, temporary, info, written))
        return false;
    song.close();
    return replaceByRename(temporary, *target);
}

} // namespace sonavix
