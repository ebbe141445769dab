#include "server/MusicSources.h"

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/records/MusicSource.h"
#include "server/ServerConnection.h"
#include "server/ServerMessages.h"

#include <mutex>

namespace sonavix {

std::atomic<bool> musicSourcesLoaded{false};

namespace {

constexpr int32_t kClientNumberA = 1;
constexpr int32_t kClientNumberB = 11;

std::array<double, kAnalysisValueCount> profileCentre{};
std::array<double, kAnalysisValueCount> profileScale{};
// Keeps two answers from writing the arrays at once.
std::mutex arraysMutex;

} // namespace

std::vector<uint8_t> UpdateRequest::encode()
{
    MemoryDataOutput out;
    writeRequestHeader(out, kClassName, kVersion);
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
        newest = std::move(version);
        const int32_t count = in.readInt();
        // Each note read whole is kept, also when a later one is cut short.
        for (int32_t i = 0; i < count && !in.failed(); ++i) {
            in.readInt();
            in.readLong();
            std::u16string note = in.readUTF();
            if (in.failed())
                break;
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

bool checkForUpdates(std::u16string& newest, std::u16string& notes, const std::atomic<bool>* cancel)
{
    const auto answer = exchangeWithServer(UpdateRequest::encode(), 1, cancel);
    return answer && readUpdateAnswer(*answer, newest, notes);
}

std::vector<uint8_t> MusicSourceRequest::encode()
{
    MemoryDataOutput out;
    writeRequestHeader(out, kClassName, kVersion);
    out.writeUTF(u"");
    return out.take();
}

MusicSource readMusicSource(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > 3)
        throwUnsupportedVersion();
    MusicSource source;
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
    out.writeByte(3);
    out.writeBoolean(source.flag);
    out.writeUTF(source.link);
    out.writeUTF(source.icon);
    out.writeInt(source.id);
    out.writeUTF(source.name);
}

const std::array<double, kAnalysisValueCount>& serverProfileCentre()
{
    return profileCentre;
}

const std::array<double, kAnalysisValueCount>& serverProfileScale()
{
    return profileScale;
}

bool readMusicSourceAnswer(std::span<const uint8_t> answer)
{
    MemoryDataInput in(answer.data(), answer.size());
    std::vector<MusicSource> sources;
    bool headRead = false;
    try {
        if (!expectAnswer(in, MusicSourceResponse::kClassName))
            return false;
        if (in.readByte() != MusicSourceResponse::kVersion ||
            in.readByte() != MusicSourceResponse::kArrayVersion)
            throwUnsupportedVersion();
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
        for (int32_t i = 0; i < count; ++i) {
            MusicSource source = readMusicSource(in);
            if (in.failed())
                break;
            sources.push_back(std::move(source));
        }
        setMusicSources(sources);
        if (in.failed())
            return false;
        const std::lock_guard lock(arraysMutex);
        if (!musicSourcesLoaded.load(std::memory_order_acquire)) {
            profileCentre = centre;
            profileScale = scale;
            musicSourcesLoaded.store(true, std::memory_order_release);
        }
        return true;
    } catch (...) {
        // The records read whole before the fault stay in the list.
        if (headRead)
            setMusicSources(sources);
        logServerException(u"getCratefulSources");
        return false;
    }
}

bool getCratefulSources(const std::atomic<bool>* cancel)
{
    if (musicSourcesLoaded.load(std::memory_order_acquire))
        return true;
    const auto answer = exchangeWithServer(MusicSourceRequest::encode(), 2, cancel);
    return answer && readMusicSourceAnswer(*answer);
}

void resetMusicSources()
{
    const std::lock_guard lock(arraysMutex);
    musicSourcesLoaded.store(false);
    profileCentre = {};
    profileScale = {};
    setMusicSources({});
}

} // namespace sonavix
