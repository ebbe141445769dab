/*
 * Builds song, error and artist answers as byte vectors from small drafts. Each function writes
 * the class name, a version byte and then the fields in a fixed order, which a reader must follow
 * exactly since nothing in the bytes marks where a field starts. Optional parts depend on a
 * version, a flag or a boolean written ahead of them.
 */
#pragma once

// Answers as the song server writes them, for tests and benchmarks.

#include "library/core/DataOutput.h"
#include "server/ServerMessages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavix::test {

struct ResultDraft {
    int version = 2;
    int32_t serverId = 0;
    int32_t flags = 0;
    int16_t value = 0; // every one of the 35 values, written when flags has 0x2
};

// A given count replaces the real number of results, so a test can announce more or fewer than
// follow.
inline std::vector<uint8_t> songResponse(const std::vector<ResultDraft>& results, int version = 3,
                                         std::optional<int32_t> count = {})
{
    MemoryDataOutput out;
    out.writeUTF(SongResponse::kClassName);
    out.writeByte(version);
    if (version >= 2)
        out.writeLong(0x1122334455667788);
    out.writeInt(count.value_or(static_cast<int32_t>(results.size())));
    for (const ResultDraft& r : results) {
        out.writeByte(r.version);
        if (r.version == 2)
            out.writeInt(r.serverId);
        out.writeInt(r.flags);
        // The flags decide, not the value: a draft with a value but without this bit writes no
        // values.
        if (r.flags & SongResult::kHasValues) {
            for (int i = 0; i < kAnalysisValueCount; ++i)
                out.writeShort(r.value);
        }
    }
    return out.take();
}

inline std::vector<uint8_t> errorResponse(std::u16string_view text)
{
    MemoryDataOutput out;
    out.writeUTF(ErrorResponse::kClassName);
    out.writeByte(1);
    out.writeByte(5);
    out.writeUTF(text);
    out.writeLong(-1);
    return out.take();
}

struct ArtistDraft {
    int32_t serverNumber = 0;
    int32_t type = 0;
    std::optional<double> profileValue; // every one of the 35 values
    int32_t samples = 0;
};

inline std::vector<uint8_t> artistResponse(const std::vector<ArtistDraft>& answers)
{
    MemoryDataOutput out;
    out.writeUTF(ArtistResponse::kClassName);
    out.writeByte(1);
    out.writeInt(static_cast<int32_t>(answers.size()));
    for (const ArtistDraft& a : answers) {
        out.writeInt(a.serverNumber);
        out.writeInt(a.type);
        // Tells the reader whether the values and the sample count follow. Without a profile
        // value, samples is not written.
        out.writeBoolean(a.profileValue.has_value());
        if (a.profileValue) {
            for (int i = 0; i < kAnalysisValueCount; ++i)
                out.writeDouble(*a.profileValue);
            out.writeInt(a.samples);
        }
    }
    return out.take();
}

} // namespace sonavix::test
