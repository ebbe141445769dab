/*
 * Encodes a request with its seeds, exchanges it with the recommendation server and decodes the
 * answer into albums or songs. getCrateful drives this path and ends in readCratefulAnswer. A seed
 * writes one leading byte and then its fields; an entry starts with a version byte that its read
 * checks. The order of the calls is the wire format, so a read and its write must change together.
 * Caught exceptions are logged, and the caller gets an empty or partial answer.
 */
#include "server/Crateful.h"

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "server/ServerClient.h"
#include "server/ServerMessages.h"

namespace sonavix {

void CratefulTextSeed::write(DataOutput& out) const
{
    out.writeByte(1);
    out.writeUTF(text_);
}

void CratefulProfileSeed::write(DataOutput& out) const
{
    // The leading byte is a member here, where the other seeds write a constant.
    out.writeByte(type_);
    profile_.writeVersioned(out);
}

void CratefulTextPairSeed::write(DataOutput& out) const
{
    out.writeByte(3);
    out.writeUTF(first_);
    out.writeUTF(second_);
}

void CratefulTextPairCountSeed::write(DataOutput& out) const
{
    out.writeByte(5);
    out.writeUTF(first_);
    out.writeUTF(second_);
    out.writeInt(count_);
}

void CratefulAnalysisSeed::write(DataOutput& out) const
{
    out.writeByte(6);
    for (int16_t value : values_)
        out.writeShort(value);
    // The boolean tells the reader whether a profile follows, since a missing one writes nothing
    // more.
    out.writeBoolean(profile_ != nullptr);
    if (profile_)
        profile_->writeVersioned(out);
}

std::vector<uint8_t> CratefulRequest::encode(int32_t reservedNumber) const
{
    MemoryDataOutput out;
    writeRequestHeader(out, kClassName, kVersion, reservedNumber);
    out.writeUTF(u"");
    out.writeInt(source);
    out.writeInt(page);
    out.writeBoolean(wantSongs);
    out.writeInt(style);
    // The count goes ahead of the seeds, which follow one another without any separator.
    out.writeInt(static_cast<int32_t>(seeds.size()));
    for (const CratefulSeed* seed : seeds)
        seed->write(out);
    return out.take();
}

void CratefulEntry::read(DataInput& in)
{
    if (in.readByte() != 1)
        throwUnsupportedVersion();
    title = in.readUTF();
    std::u16string name = in.readUTF();
    // An empty name on the wire stands for no artist; write turns a missing artist back into an
    // empty string.
    artist = name.empty() ? std::nullopt : std::optional(std::move(name));
    link = in.readUTF();
    image = in.readUTF();
    number = in.readInt();
}

void CratefulEntry::write(DataOutput& out) const
{
    out.writeByte(1);
    out.writeUTF(title);
    out.writeUTF(artist ? std::u16string_view(*artist) : std::u16string_view());
    out.writeUTF(link);
    out.writeUTF(image);
    out.writeInt(number);
}

void CratefulSongEntry::read(DataInput& in)
{
    if (in.readByte() != 1)
        throwUnsupportedVersion();
    title = in.readUTF();
    playLink = in.readUTF();
    number = in.readInt();
    artist = in.readUTF();
    genre = in.readUTF();
    // Clears what an earlier read into the same entry may have left, as the stream may carry no
    // album this time.
    album.reset();
    if (in.readBoolean()) {
        album.emplace();
        album->read(in);
    }
    length = in.readInt();
}

void CratefulSongEntry::write(DataOutput& out) const
{
    out.writeByte(1);
    out.writeUTF(title);
    out.writeUTF(playLink);
    out.writeInt(number);
    out.writeUTF(artist);
    out.writeUTF(genre);
    out.writeBoolean(album.has_value());
    if (album)
        album->write(out);
    out.writeInt(length);
}

namespace {

// Appends the records of the answer's body; a record is kept only when the stream has not
// failed after it, and a negative count reads nothing.
template <class Entry> void readRecords(DataInput& in, std::vector<Entry>& records)
{
    if (in.readByte() != kCratefulAnswerVersion)
        throwUnsupportedVersion();
    const int32_t count = in.readInt();
    // The count is not relied on alone: if it says 5 but the data ends within the third record,
    // the two whole ones are kept.
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        Entry entry;
        entry.read(in);
        if (in.failed())
            return;
        records.push_back(std::move(entry));
    }
}

} // namespace

CratefulAnswer readCratefulAnswer(std::span<const uint8_t> answer)
{
    MemoryDataInput in(answer.data(), answer.size());
    // Declared outside the try block, so records read before an exception are still returned.
    CratefulAnswer result;
    try {
        const std::u16string name = in.readUTF();
        if (in.failed())
            return result;
        // The class name at the start decides how the rest is read. An error answer is only
        // logged, and an unknown name leaves both lists empty.
        if (name == CratefulResponse::kClassName) {
            readRecords(in, result.albums);
        } else if (name == SongIdeasResponse::kClassName) {
            readRecords(in, result.songs);
        } else if (name == ErrorResponse::kClassName) {
            logErrorAnswer(in);
        }
    } catch (...) {
        logServerException(u"getCrateful");
    }
    return result;
}

CratefulAnswer getCrateful(ServerClient& client, std::span<const CratefulSeed* const> seeds,
                           int32_t source, int32_t page, bool wantSongs, int32_t style,
                           const std::atomic<bool>* cancel)
{
    try {
        CratefulRequest request;
        request.source = source;
        request.page = page;
        request.wantSongs = wantSongs;
        request.style = style;
        // Only the pointers are copied, so the caller's seeds must live until encode has written
        // them.
        request.seeds.assign(seeds.begin(), seeds.end());
        const auto answer = client.exchange(request.encode(client.reservedNumber()),
                                            Endpoint::RecommendationServer, cancel);
        // No answer looks the same to the caller as a server that found nothing.
        if (!answer)
            return {};
        return readCratefulAnswer(*answer);
    } catch (...) {
        logServerException(u"getCrateful");
        return {};
    }
}

} // namespace sonavix
