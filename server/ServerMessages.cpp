/*
 * Writes and reads the music-server messages field by field and copies the answers onto songs and
 * artists. An answer is taken in two steps: read fills a plain record from the stream, and applyTo
 * then changes the library object, so a record that failed to read can be dropped before it
 * touches anything. The fields carry no tags, so reads and writes must keep their exact order.
 * Unknown versions throw, while short or bad data shows as a failed stream that the caller has to
 * check.
 */
#include "server/ServerMessages.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace sonavix {

void writeRequestHeader(DataOutput& out, std::u16string_view className, int version,
                        int32_t reservedNumber)
{
    out.writeUTF(className);
    out.writeByte(version);
    out.writeInt(reservedNumber);
}

void throwUnsupportedVersion()
{
    throw std::runtime_error("unsupported version");
}

bool expectAnswer(DataInput& in, std::u16string_view expected)
{
    const std::u16string name = in.readUTF();
    // Checked before the comparison, so a name from a broken stream is not acted on.
    if (in.failed())
        return false;
    if (name == expected)
        return true;
    if (name == ErrorResponse::kClassName)
        logErrorAnswer(in);
    return false;
}

void logErrorAnswer(DataInput& in)
{
    ErrorResponse error;
    error.read(in);
    // Only an error answer read to its end is logged; a cut-off one leaves no entry.
    if (!in.failed())
        writeLog(std::time(nullptr), error.text);
}

void logServerException(std::u16string_view request)
{
    if (applicationLog().errorLogging.load())
        writeLog(std::time(nullptr), u"Exception in " + std::u16string(request));
}

void ErrorResponse::read(DataInput& in)
{
    if (in.readByte() != 1)
        throwUnsupportedVersion();
    status = in.readByte();
    text = in.readUTF();
    value = in.readLong();
}

void SongRecord::write(DataOutput& out, const Song& song, bool full)
{
    out.writeByte(kVersion);
    out.writeShort(song.track);
    out.writeUTF(song.title);
    out.writeUTF(song.artist ? std::u16string_view(song.artist->name) : std::u16string_view());
    out.writeUTF(song.album() ? std::u16string_view(song.album()->name) : std::u16string_view());
    out.writeUTF(song.genre ? std::u16string_view(song.genre->name) : std::u16string_view());
    out.writeInt(song.seconds);
    Print scratch;
    // Null for the bare form as well as for a song without a print; the boolean written next tells
    // the reader if print data follows.
    const Print* print = full ? song.print.get(scratch) : nullptr;
    out.writeBoolean(print != nullptr);
    if (print)
        print->writeVersioned(out);
    const bool withValues = full && (song.flags & SongFlag::kConfirmed) != 0;
    out.writeBoolean(withValues);
    if (withValues) {
        for (int16_t value : song.values)
            out.writeShort(value);
    }
}

void SongResult::read(DataInput& in)
{
    const int version = in.readByte();
    if (version != 1 && version != 2)
        throwUnsupportedVersion();
    // Version 1 has no id field, so reading an int for it would swallow the flags.
    serverId = version == 2 ? in.readInt() : 0;
    flags = in.readInt();
    if (flags & kHasValues) {
        for (int16_t& value : values)
            value = static_cast<int16_t>(in.readShort());
    }
}

// What may change depends on the song: a confirmed one keeps its values, an analysed one takes
// only confirmed values, and other songs take whatever values come. For example, flags 2 (values,
// not confirmed) leave an analysed song's values alone, while flags 3 replace them. The server id
// is stored in each case.
bool SongResult::applyTo(Song& song) const
{
    bool changed = song.serverId != serverId;
    song.serverId = serverId;
    const bool confirmed = (flags & kConfirmed) != 0;
    const bool carriesValues = (flags & kHasValues) != 0;
    if (song.flags & SongFlag::kConfirmed) {
        // Values the server confirmed once stay; only the upload mark goes.
        song.flags &= ~SongFlag::kAnalysedHere;
        return true;
    }
    if (song.isAnalysed()) {
        // Values of our own are replaced only by confirmed ones that the answer carries.
        if (confirmed && carriesValues) {
            song.values = values;
            song.flags |= SongFlag::kConfirmed | SongFlag::kAnalysed;
            return true;
        }
        return changed;
    }
    if (carriesValues) {
        song.values = values;
        song.flags |= SongFlag::kAnalysed;
        if (confirmed)
            song.flags |= SongFlag::kConfirmed;
        else
            song.flags &= ~SongFlag::kConfirmed;
        return true;
    }
    return changed;
}

int32_t SongResponse::readHeader(DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > 3)
        throwUnsupportedVersion();
    // Read only to move past it; otherwise the count would come from its first four bytes.
    if (version >= 2)
        in.readLong();
    return in.readInt();
}

void ArtistAnswer::read(DataInput& in)
{
    serverNumber = in.readInt();
    type = in.readInt();
    hasProfile = in.readBoolean();
    if (hasProfile) {
        for (int i = 0; i < kAnalysisValueCount; ++i)
            profile[i] = in.readDouble();
        profile[kAnalysisValueCount] = in.readInt();
        // Distances and sorts over profiles need numbers that compare.
        if (!std::all_of(profile.begin(), profile.end(), [](double v) { return std::isfinite(v); }))
            in.setError("Bad artist profile");
    }
}

// An answer without a profile removes the one stored earlier, so old figures do not outlive a
// newer answer.
void ArtistAnswer::applyTo(Artist& artist, int64_t now) const
{
    artist.serverId = serverNumber;
    artist.type = type;
    if (hasProfile)
        artist.storedProfile = std::make_unique<Artist::ServerProfile>(profile);
    else
        artist.storedProfile.reset();
    artist.serverTime = now;
}

} // namespace sonavix
