/*
 * Asks the song server for the newest program version and the recommendation server for its music
 * sources, and decodes both answers. Each query encodes a small request, sends it through the
 * client and hands the bytes to a reader that accepts a record when the stream has not failed
 * after it and turns exceptions into a false result. The sources end up in a state held by the
 * client. Once that state is marked loaded, later queries return without using the network until
 * it is reset.
 */
#include "server/MusicSources.h"

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/records/MusicSource.h"
#include "server/ServerClient.h"
#include "server/ServerMessages.h"

#include <mutex>

namespace sonavix {

namespace {

constexpr int32_t kClientNumberA = 1;
constexpr int32_t kClientNumberB = 11;

} // namespace

std::vector<uint8_t> UpdateRequest::encode(int32_t reservedNumber)
{
    MemoryDataOutput out;
    writeRequestHeader(out, kClassName, kVersion, reservedNumber);
    out.writeInt(kClientNumberA);
    out.writeInt(kClientNumberB);
    return out.take();
}

bool readUpdateAnswer(std::span<const uint8_t> answer, std::u16string& newest,
                      std::u16string& notes)
{
    MemoryDataInput in(answer.data(), answer.size());
    try {
        if (!expectAnswer(in, UpdateResponse::kClassName))
            return false;
        if (in.readByte() != UpdateResponse::kVersion)
            throwUnsupportedVersion();
        std::u16string version = in.readUTF();
        if (in.failed())
            return false;
        // Assigned after the failure test, so an answer cut inside the version text leaves the
        // caller's value alone. From here on newest stays changed even when the result is false,
        // as it is for an answer without notes.
        newest = std::move(version);
        const int32_t count = in.readInt();
        // Each note read whole is kept, also when a later one is cut short.
        for (int32_t i = 0; i < count && !in.failed(); ++i) {
            in.readInt();
            in.readLong();
            std::u16string note = in.readUTF();
            if (in.failed())
                break;
            // Notes "a" and "b" append "a", a blank line and "b". The test goes by position, so
            // text the caller already had in notes is joined to the first note without a
            // separator.
            if (i > 0)
                notes += u"\n\n";
            notes += note;
        }
        return !in.failed() && count > 0;
    } catch (...) {
        logServerException(u"checkForUpdates");
        return false;
    }
}

bool checkForUpdates(ServerClient& client, std::u16string& newest, std::u16string& notes,
                     const std::atomic<bool>* cancel)
{
    // The encoded request is a temporary that lives until the end of this statement, so the span
    // over it stays valid throughout the exchange.
    const auto answer = client.exchange(UpdateRequest::encode(client.reservedNumber()),
                                        Endpoint::SongServer, cancel);
    return answer && readUpdateAnswer(*answer, newest, notes);
}

std::vector<uint8_t> MusicSourceRequest::encode(int32_t reservedNumber)
{
    MemoryDataOutput out;
    writeRequestHeader(out, kClassName, kVersion, reservedNumber);
    out.writeUTF(u"");
    return out.take();
}

MusicSource readMusicSource(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > 3)
        throwUnsupportedVersion();
    MusicSource source;
    // The optional fields come before the id and name that all three versions share. A version 1
    // record therefore leaves flag, link and icon at their defaults.
    if (version == 3)
        source.flag = in.readBoolean();
    if (version >= 2) {
        source.link = in.readUTF();
        source.icon = in.readUTF();
    }
    source.id = in.readInt();
    source.name = in.readUTF();
    return source;
}

void writeMusicSource(DataOutput& out, const MusicSource& source)
{
    // The order of the writes must stay that of the version 3 path in readMusicSource.
    out.writeByte(3);
    out.writeBoolean(source.flag);
    out.writeUTF(source.link);
    out.writeUTF(source.icon);
    out.writeInt(source.id);
    out.writeUTF(source.name);
}

void MusicSourceState::store(const std::array<double, kAnalysisValueCount>& centre,
                             const std::array<double, kAnalysisValueCount>& scale)
{
    const std::lock_guard lock(mutex_);
    if (loaded_.load(std::memory_order_acquire))
        return;
    centre_ = centre;
    scale_ = scale;
    loaded_.store(true, std::memory_order_release);
}

void MusicSourceState::reset()
{
    const std::lock_guard lock(mutex_);
    // The getters return references without taking the mutex, so no other thread may be reading
    // the arrays while they are zeroed here.
    loaded_.store(false);
    centre_ = {};
    scale_ = {};
}

bool readMusicSourceAnswer(std::span<const uint8_t> answer, MusicSourceState& state)
{
    MemoryDataInput in(answer.data(), answer.size());
    std::vector<MusicSource> sources;
    // Separates two kinds of fault: before the arrays and the count are read the old list is left
    // alone, afterwards the records collected so far replace it.
    bool headRead = false;
    try {
        if (!expectAnswer(in, MusicSourceResponse::kClassName))
            return false;
        // Two version bytes follow each other, and the second is read when the first one matched.
        if (in.readByte() != MusicSourceResponse::kVersion ||
            in.readByte() != MusicSourceResponse::kArrayVersion)
            throwUnsupportedVersion();
        // Read into locals first, so a broken answer does not touch the arrays in the state.
        std::array<double, kAnalysisValueCount> centre{};
        std::array<double, kAnalysisValueCount> scale{};
        for (double& value : centre)
            value = in.readDouble();
        for (double& value : scale)
            value = in.readDouble();
        const int32_t count = in.readInt();
        if (in.failed())
            return false;
        headRead = true;
        // A count of zero or less reads no record; the list becomes empty and the answer still
        // counts as whole.
        for (int32_t i = 0; i < count; ++i) {
            MusicSource source = readMusicSource(in);
            if (in.failed())
                break;
            sources.push_back(std::move(source));
        }
        // Set before the failure test to keep a partial list. With a count of 5 and a stream that
        // ends inside the fourth record, the list gets three sources, the result is false and this
        // answer does not mark the state loaded.
        state.list().set(sources);
        if (in.failed())
            return false;
        // Comes after the list is set, so whoever sees the loaded flag from this call finds the
        // sources in place.
        state.store(centre, scale);
        return true;
    } catch (...) {
        // The records read whole before the fault stay in the list.
        if (headRead)
            state.list().set(sources);
        logServerException(u"getCratefulSources");
        return false;
    }
}

bool getCratefulSources(ServerClient& client, const std::atomic<bool>* cancel)
{
    if (client.musicSources.musicSourcesLoaded())
        return true;
    const auto answer = client.exchange(MusicSourceRequest::encode(client.reservedNumber()),
                                        Endpoint::RecommendationServer, cancel);
    return answer && readMusicSourceAnswer(*answer, client.musicSources);
}

void resetMusicSources(MusicSourceState& state)
{
    // The flag is cleared before the list is emptied, so getCratefulSources asks the server again
    // instead of reporting an empty list as loaded.
    state.reset();
    state.list().set({});
}

} // namespace sonavix
