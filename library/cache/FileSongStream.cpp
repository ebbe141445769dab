#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/Song.h"

#include <algorithm>

namespace sonavix {

namespace {

constexpr std::u16string_view kMiscellaneous = u"Miscellaneous";
constexpr std::u16string_view kVariousArtists = u"Various Artists";

// Stream indexes are outside input: a negative one means none, and one that is not a position
// of the list fails the stream and gives none as well.
bool isListIndex(DataInput& in, int64_t index, size_t count)
{
    if (index < 0)
        return false;
    if (static_cast<uint64_t>(index) >= count) {
        in.setError("Bad index");
        return false;
    }
    return true;
}

} // namespace

void FileSong::read(DataInput& in, int version, Library& library, SharedStringReadTable& table,
                    ListenerContext ctx)
{
    if (version >= 17) {
        serverId = in.readInt();
        const int count = in.readByte();
        for (int i = 0; i < count && !in.failed(); ++i) {
            SongAttribute attribute;
            attribute.type = in.readByte();
            switch (attribute.type) {
            case SongAttributeType::kComposer:
            case SongAttributeType::kLyricist:
            case SongAttributeType::kOrchestra:
            case SongAttributeType::kConductor:
                // A negative index is what the writer stores for an artist it could not find:
                // the attribute is dropped.
                if (const int32_t index = in.readInt();
                    isListIndex(in, index, library.artistCount()))
                    attribute.artist = library.artistAt(static_cast<size_t>(index));
                else
                    continue;
                break;
            case SongAttributeType::kRating:
            case SongAttributeType::kInteger:
                attribute.number = in.readInt();
                break;
            case SongAttributeType::kLyrics:
                attribute.lyrics = LyricsStats::read(in, table);
                break;
            default:
                break;
            }
            appendAttribute(std::move(attribute));
        }
    }
    dateAdded = version >= 7 ? in.readLong() : 0;
    title = in.readUTF();
    if (version < 17)
        in.readBoolean();

    const auto genreIndex = static_cast<int16_t>(in.readShort());
    genre = isListIndex(in, genreIndex, library.genreCount())
                ? library.genreAt(static_cast<size_t>(genreIndex))
                : library.getGenre(kMiscellaneous, ctx);
    const int32_t artistIndex = in.readInt();
    artist = isListIndex(in, artistIndex, library.artistCount())
                 ? library.artistAt(static_cast<size_t>(artistIndex))
                 : library.getArtist(kVariousArtists, ctx);

    const size_t file = readSharedStringPlace(in, table);
    const size_t dir = readSharedStringPlace(in, table);
    setPooledPath(library.pooledSharedText(table, dir), library.pooledSharedText(table, file));

    Album* joined = nullptr;
    const int32_t albumNumber = in.readInt();
    if (albumNumber >= 0 && version <= 4) {
        const LegacyAlbumNumbers& legacy = library.legacyAlbumNumbers();
        if (const auto found = legacy.find(albumNumber); found != legacy.end())
            joined = found->second;
    } else if (isListIndex(in, albumNumber, library.albumCount())) {
        joined = library.albumAt(static_cast<size_t>(albumNumber));
    }

    year = static_cast<int16_t>(in.readShort());
    track = static_cast<uint8_t>(in.readByte());
    if (version >= 17) {
        seconds = static_cast<int16_t>(in.readShort());
        const int rate = static_cast<int16_t>(in.readShort());
        kbps = static_cast<int16_t>(std::min(rate < 0 ? -rate : rate, 32767));
    } else {
        seconds = static_cast<int16_t>(in.readInt());
    }
    size = in.readLong();
    lastModified = in.readLong();
    if (version >= 17)
        flags = static_cast<uint32_t>(in.readInt());
    else
        flags = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(in.readShort())));
    if (version < 18)
        flags &= ~SongFlag::kVariableBitRate;
    // An unanalyzable song that was never confirmed has no values.
    if ((flags & SongFlag::kUnanalyzable) && !(flags & SongFlag::kConfirmed))
        flags &= ~SongFlag::kAnalysed;
    if (flags & SongFlag::kHasPrint) {
        // Read from a cache file, the values stay there: only the key bytes come into memory.
        const PrintFileLease* file = library.printFileBeingRead();
        const int64_t place = file ? in.filePosition() : -1;
        if (place >= 0) {
            in.skip(Print::kRawSize - Print::kKeyCount);
            std::array<uint8_t, Print::kKeyCount> keys{};
            for (uint8_t& key : keys)
                key = static_cast<uint8_t>(in.readByte());
            if (!in.failed())
                print.bind(*file, static_cast<uint64_t>(place), keys);
        } else {
            auto read = std::make_unique<Print>();
            read->read(in);
            print = std::move(read);
        }
    }
    for (int16_t& value : values)
        value = static_cast<int16_t>(in.readShort());

    if (!joined)
        joined = library.getAlbum(kMiscellaneous, this, ctx);
    setAlbum(joined);
}

void FileSong::write(DataOutput& out, const Library& library, SharedStringWriteTable& table,
                     PrintWriting* prints) const
{
    out.writeInt(serverId);
    // The count is a byte; a list never grows that long through the song's own operations.
    const size_t count = std::min<size_t>(attributes().size(), 255);
    out.writeByte(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        const SongAttribute& attribute = attributes()[i];
        out.writeByte(attribute.type);
        switch (attribute.type) {
        case SongAttributeType::kComposer:
        case SongAttributeType::kLyricist:
        case SongAttributeType::kOrchestra:
        case SongAttributeType::kConductor:
            out.writeInt(library.indexOfArtist(attribute.artist));
            break;
        case SongAttributeType::kRating:
        case SongAttributeType::kInteger:
            out.writeInt(attribute.number);
            break;
        case SongAttributeType::kLyrics:
            if (attribute.lyrics)
                attribute.lyrics->write(out, table);
            else
                LyricsStats().write(out, table);
            break;
        default:
            break;
        }
    }
    out.writeLong(dateAdded);
    out.writeUTF(title);
    out.writeShort(genre ? genre->index : -1);
    out.writeInt(artist ? library.indexOfArtist(artist) : -1);
    writeSharedString(out, fileNameText(), table);
    writeSharedString(out, folderText(), table);
    out.writeInt(album() ? library.indexOfAlbum(album()) : -1);
    out.writeShort(year);
    out.writeByte(track);
    out.writeShort(seconds);
    out.writeShort(kbps);
    out.writeLong(size);
    out.writeLong(lastModified);
    // One song's record never fails the whole save: a print flag without a print, or a print
    // without its flag, is written as a song without print.
    Print scratch;
    const Print* printed = nullptr;
    if (print && (flags & SongFlag::kHasPrint) != 0)
        printed = prints ? prints->reader.get(print, scratch) : print.get(scratch);
    // A print its file no longer holds (another program wrote into it) is left out, flag and
    // all, rather than written as values it does not have.
    const uint32_t kept = printed ? flags : flags & ~SongFlag::kHasPrint;
    out.writeInt(static_cast<int32_t>(kept & ~SongFlag::kMemoryOnly));
    if (prints)
        prints->places.push_back(printed ? out.position() : -1);
    if (printed)
        printed->writeRaw(out);
    for (const int16_t value : values)
        out.writeShort(value);
}

} // namespace sonavix
