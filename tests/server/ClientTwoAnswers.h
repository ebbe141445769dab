/*
 * Builds the answers of several server exchanges as byte vectors, from drafts whose defaults give
 * a valid record. Each answer starts with its class name and a version byte, and its list is
 * preceded by a count. The optional count argument, where there is one, replaces the true size, so
 * that a reader can be given a count that does not match the data.
 */
#pragma once

// Answers of the update, music-source, recommendation and metadata exchanges as the servers
// write them, for tests and the fuzz corpus.

#include "library/core/DataOutput.h"
#include "server/Crateful.h"
#include "server/Metadata.h"
#include "server/MusicSources.h"

#include <optional>
#include <string>
#include <vector>

namespace sonavix::test {

inline std::vector<uint8_t> updateResponse(std::u16string_view newest,
                                           const std::vector<std::u16string>& notes,
                                           int version = 1)
{
    MemoryDataOutput out;
    out.writeUTF(UpdateResponse::kClassName);
    out.writeByte(version);
    out.writeUTF(newest);
    out.writeInt(static_cast<int32_t>(notes.size()));
    for (const std::u16string& note : notes) {
        // Each note is preceded by two fixed numbers, which a reader has to step over to reach the
        // text.
        out.writeInt(7);
        out.writeLong(-3);
        out.writeUTF(note);
    }
    return out.take();
}

struct SourceDraft {
    int version = 3;
    bool flag = false;
    std::u16string link;
    std::u16string icon;
    int32_t id = 0;
    std::u16string name;
};

// Newer versions put their fields in front of the old ones: version 1 has only id and name,
// version 2 adds link and icon before them, and version 3 adds the flag before those.
inline void writeSourceRecord(DataOutput& out, const SourceDraft& s)
{
    out.writeByte(s.version);
    if (s.version == 3)
        out.writeBoolean(s.flag);
    if (s.version >= 2) {
        out.writeUTF(s.link);
        out.writeUTF(s.icon);
    }
    out.writeInt(s.id);
    out.writeUTF(s.name);
}

inline std::vector<uint8_t> musicSourceResponse(const std::vector<SourceDraft>& sources,
                                                int version = 5, double centre = 0.25,
                                                std::optional<int32_t> count = {})
{
    MemoryDataOutput out;
    out.writeUTF(MusicSourceResponse::kClassName);
    out.writeByte(version);
    out.writeByte(1);
    // Two full runs of values, first the centre and then a constant 2.0, so a reader that mixes up
    // the runs gets other numbers.
    for (int i = 0; i < kAnalysisValueCount; ++i)
        out.writeDouble(centre);
    for (int i = 0; i < kAnalysisValueCount; ++i)
        out.writeDouble(2.0);
    out.writeInt(count.value_or(static_cast<int32_t>(sources.size())));
    for (const SourceDraft& s : sources)
        writeSourceRecord(out, s);
    return out.take();
}

// Works for any entry type with a const write() that takes the output, so entries are written by
// their own code and not by a second copy of the layout here.
template <class Entry>
std::vector<uint8_t> cratefulResponse(std::u16string_view className,
                                      const std::vector<Entry>& entries,
                                      std::optional<int32_t> count = {})
{
    MemoryDataOutput out;
    out.writeUTF(className);
    out.writeByte(kCratefulAnswerVersion);
    out.writeInt(count.value_or(static_cast<int32_t>(entries.size())));
    for (const Entry& entry : entries)
        entry.write(out);
    return out.take();
}

// One entry of a MetaDataResponse: none, or a record of version 1 to 3.
struct MetaDraft {
    // When false, only this boolean is written and the other fields are ignored. The entry still
    // counts towards the number announced.
    bool present = true;
    int version = 3;
    MetaDataRecord record;
    bool reservedFlag = false;
    bool values = false;
};

inline std::vector<uint8_t> metaDataResponse(const std::vector<MetaDraft>& entries,
                                             std::optional<int32_t> count = {})
{
    MemoryDataOutput out;
    out.writeUTF(MetaDataResponse::kClassName);
    out.writeByte(1);
    out.writeLong(99);
    out.writeInt(count.value_or(static_cast<int32_t>(entries.size())));
    for (const MetaDraft& e : entries) {
        out.writeBoolean(e.present);
        if (!e.present)
            continue;
        const MetaDataRecord& r = e.record;
        out.writeByte(e.version);
        // The year exists only in version 3 and the track from version 2 on, so a version 1 record
        // goes straight from its version byte to the title.
        if (e.version == 3)
            out.writeShort(r.year);
        if (e.version >= 2)
            out.writeShort(r.track);
        out.writeUTF(r.title);
        out.writeUTF(r.artist);
        out.writeUTF(r.album);
        out.writeUTF(r.genre);
        out.writeInt(r.number);
        out.writeBoolean(e.reservedFlag);
        out.writeBoolean(e.values);
        if (e.values) {
            // Each value equals its index, so a shifted or reordered read shows.
            for (int i = 0; i < kAnalysisValueCount; ++i)
                out.writeShort(i);
        }
        // Written whether or not there are values, so they end every record that is present.
        out.writeInt(1);
        out.writeInt(2);
    }
    return out.take();
}

} // namespace sonavix::test
