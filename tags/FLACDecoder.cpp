#include "tags/FLACDecoder.h"

#include "library/core/ApplicationLog.h"
#include "platform/FileDescriptor.h"
#include "tags/TagHelpers.h"

#include <FLAC/metadata.h>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>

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

// The file's metadata chain with an iterator on its first block; nothing when the file
// cannot be read as FLAC.
bool readChain(const std::u16string& path, Chain& chain, Iterator& iterator)
{
    if (!isRegularFile(path))
        return false;
    chain.reset(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read(chain.get(), nativePath(path).c_str()))
        return false;
    iterator.reset(FLAC__metadata_iterator_new());
    if (!iterator)
        return false;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    return true;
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
    Chain chain;
    Iterator iterator;
    if (!readChain(path_, chain, iterator))
        return;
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

    Chain chain;
    Iterator iterator;
    if (!readChain(path_, chain, iterator))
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

    // A rewrite through a new file takes the default permissions; the song keeps its own.
    struct stat before;
    const std::string name = nativePath(path_);
    const bool hadStatus = ::stat(name.c_str(), &before) == 0;
    if (!FLAC__metadata_chain_write(chain.get(), true, false))
        return false;
    struct stat after;
    if (hadStatus && ::stat(name.c_str(), &after) == 0 &&
        (after.st_mode & 07777) != (before.st_mode & 07777))
        ::chmod(name.c_str(), before.st_mode & 07777);
    return true;
}

} // namespace sonavix
