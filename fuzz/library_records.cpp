// Song, artist, album and lyrics records of a library cache read from arbitrary bytes into a
// small library. The first byte picks the cache version; then each record is a kind byte
// followed by the record. A record that reads cleanly must write back, read again and write
// the same bytes; at the end every song is removed again.
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/lyrics/LyricsStats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace sonavix;

namespace {

std::vector<uint8_t> writtenSong(const FileSong& song, const Library& library)
{
    MemoryDataOutput out;
    SharedStringWriteTable table;
    song.write(out, library, table);
    return out.take();
}

void checkSongRoundTrip(const FileSong& song, Library& library)
{
    // A song of an old cache that names an album by legacy number refers to an album that
    // the library list does not hold; it has no current form to compare.
    if (library.indexOfAlbum(song.album()) < 0)
        return;
    std::vector<uint8_t> first;
    try {
        first = writtenSong(song, library);
    } catch (const UTFDataFormatException&) {
        return; // a title whose characters take more room written than read
    }
    MemoryDataInput in(first.data(), first.size());
    SharedStringReadTable table;
    FileSong* copy = library.appendSong(std::make_unique<FileSong>());
    copy->read(in, kLibraryCacheVersion, library, table);
    if (in.failed() || writtenSong(*copy, library) != first)
        __builtin_trap();
}

void checkArtistRoundTrip(const Artist& artist)
{
    MemoryDataOutput out;
    try {
        artist.write(out);
    } catch (const UTFDataFormatException&) {
        return;
    }
    MemoryDataInput in(out.data(), out.size());
    Artist copy;
    copy.read(in, kLibraryCacheVersion);
    MemoryDataOutput again;
    copy.write(again);
    if (in.failed() || again.bytes() != out.bytes())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int version = 1 + data[0] % kLibraryCacheVersion;
    MemoryDataInput in(data + 1, size - 1);

    // Albums read from the bytes outlive the library's songs that joined them.
    std::vector<std::unique_ptr<Album>> albums;
    std::vector<std::unique_ptr<Artist>> artists;
    Library library;
    library.getGenre(u"Rock");
    library.getGenre(u"Jazz");
    library.getArtist(u"Abba");
    library.getArtist(u"Bach");
    library.getArtist(u"Cash");
    library.getAlbum(u"Arrival", nullptr);
    library.getAlbum(u"Brandenburg", nullptr);
    SharedStringReadTable table;

    for (int records = 0; records < 64 && !in.failed(); ++records) {
        try {
            switch (in.readByte() % 4) {
            case 0: {
                artists.push_back(std::make_unique<Artist>());
                artists.back()->read(in, version);
                if (!in.failed())
                    checkArtistRoundTrip(*artists.back());
                break;
            }
            case 1:
                albums.push_back(library.newAlbum());
                albums.back()->read(in, version, &library.legacyAlbumNumbers());
                break;
            case 2: {
                FileSong* song = library.appendSong(std::make_unique<FileSong>());
                song->read(in, version, library, table);
                if (!in.failed())
                    checkSongRoundTrip(*song, library);
                break;
            }
            default: {
                const std::unique_ptr<LyricsStats> stats = LyricsStats::read(in, table);
                MemoryDataOutput out;
                SharedStringWriteTable writeTable;
                stats->write(out, writeTable);
                break;
            }
            }
        } catch (const std::runtime_error&) {
            break; // lyrics statistics of another version: the load gives up
        }
    }

    library.applyFilter();
    while (library.songCount() > 0)
        library.removeSong(library.songAt(library.songCount() - 1));
    return 0;
}
