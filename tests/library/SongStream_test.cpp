/*
 * Tests the byte form of a single song record, in the current layout and in older ones. Bytes come
 * from a saved song or are put together by hand, then readSong fills a new song in a library from
 * them, and the tests compare fields, links or the bytes of a second save. Genre, artist and album
 * are stored as indexes into the library's lists, so a library must hold those records before a
 * song is read. The later tests feed in bad indexes, cut records and random bytes, and check that
 * the song still has usable links or that the read reports an error.
 */
#include "library/Library.h"
#include "library/Song.h"
#include "platform/Random.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace sonavix {
namespace {

using test::addSong;

// The marker cannot be -1, because -1 is itself an index that a test stores.
constexpr int32_t kNoAttribute = INT32_MIN;

// The fields of a current record that the tests vary; the rest is fixed.
struct Record {
    // Tests set these fields with designated initializers, which must follow the order of
    // declaration.
    int32_t attributeArtist = kNoAttribute;
    // Genre, artist and album are list indexes; 0 names the record that SmallLibrary makes.
    int16_t genre = 0;
    int32_t artist = 0;
    int32_t album = 0;
    int16_t kbps = 128;
    int32_t flags = SongFlag::kConfirmed | SongFlag::kAnalysed;
};

// Order and width alone tell the fields apart, so a field moved or written at another width shifts
// everything after it.
std::vector<uint8_t> currentRecord(const Record& r)
{
    MemoryDataOutput out;
    out.writeInt(0); // server id
    if (r.attributeArtist == kNoAttribute) {
        // This byte counts the attributes. With 1, a type byte and the index of the artist follow.
        out.writeByte(0);
    } else {
        out.writeByte(1);
        out.writeByte(SongAttributeType::kComposer);
        out.writeInt(r.attributeArtist);
    }
    out.writeLong(0);
    out.writeUTF(u"T");
    out.writeShort(r.genre);
    out.writeInt(r.artist);
    // File name and folder are shared strings: a number, here followed by the text it stands for.
    // The number 0 means no string and brings no text.
    out.writeInt(1);
    out.writeUTF(u"t.mp3");
    out.writeInt(2);
    out.writeUTF(u"/m");
    out.writeInt(r.album);
    out.writeShort(2001);
    out.writeByte(1);
    out.writeShort(100);
    out.writeShort(r.kbps);
    out.writeLong(1000);
    out.writeLong(0);
    out.writeInt(r.flags);
    // No print is written between the flags and these values, so a test that sets kHasPrint in
    // r.flags would have to add one.
    for (int i = 0; i < kAnalysisValueCount; ++i)
        out.writeShort(0);
    return out.take();
}

// A library with one genre, one artist and one album to index into.
struct SmallLibrary {
    // The library must stay the first member: members are initialized in order of declaration, and
    // the three below call into it.
    Library library;
    Genre* genre = library.getGenre(u"Jazz");
    Artist* artist = library.getArtist(u"Monk");
    Album* album = library.getAlbum(u"Brilliant Corners", nullptr);
};

// The song belongs to the library it was read into, so the pointer must not be used after that
// library is gone.
struct ReadResult {
    FileSong* song;
    bool failed;
    std::string error;
};

// Reads one record into a new song that the library owns (a song always belongs to a
// library: it has joined an album).
ReadResult readSong(Library& library, const std::vector<uint8_t>& bytes, int version)
{
    MemoryDataInput in(bytes.data(), bytes.size());
    // Shared string numbers hold for one stream, so each read starts with an empty table, just as
    // written() does.
    SharedStringReadTable table;
    FileSong* song = library.appendSong(std::make_unique<FileSong>());
    song->read(in, version, library, table);
    return {song, in.failed(), in.error()};
}

// With a new string table on each call, the bytes do not depend on earlier saves, which lets tests
// compare two results byte for byte.
std::vector<uint8_t> written(const FileSong& song, const Library& library)
{
    MemoryDataOutput out;
    SharedStringWriteTable table;
    song.write(out, library, table);
    return out.take();
}

TEST(SongStream, CurrentRecordRoundTrips)
{
    Library library;
    FileSong* song = addSong(library, {.path = u"/music/Sinfonía/01 ☃.flac", .title = u"Título ☃"});
    song->serverId = 77;
    // This value, the next one and the size need more than 32 bits, so a field cut down to an int
    // would show.
    song->dateAdded = int64_t{1} << 40;
    song->lastModified = int64_t{1} << 35;
    song->size = 5'000'000'000;
    song->year = 1999;
    song->track = 7;
    song->seconds = 245;
    song->kbps = 192;
    song->flags = SongFlag::kConfirmed | SongFlag::kAnalysed | SongFlag::kHasPrint |
                  SongFlag::kHasLyrics | SongFlag::kExcluded | SongFlag::kDuplicate;
    auto print = std::make_unique<Print>(Print{.keys = {9, 7, 5, 3}});
    // Every value differs from its neighbours, so a lost or swapped one is noticed. The values
    // below also cross zero: -1700 at index 0, 0 at 17, 100 at 18.
    for (int i = 0; i < Print::kValueCount; ++i)
        print->values[i] = static_cast<int16_t>(i * 97 - 13000);
    song->print = std::move(print);
    for (int i = 0; i < kAnalysisValueCount; ++i)
        song->values[i] = static_cast<int16_t>(i * 100 - 1700);
    song->setRoleArtist(SongAttributeType::kComposer, library.getArtist(u"Bach"));
    song->setAttributeNumber(SongAttributeType::kRating, 5);
    song->setAttributeNumber(SongAttributeType::kInteger, -9);
    auto stats = std::make_unique<LyricsStats>();
    stats->words = {"hello", "world"};
    stats->values[22] = -4;
    song->setLyricsStats(std::move(stats));

    const std::vector<uint8_t> bytes = written(*song, library);
    // Reading into the same library makes the stored indexes lead to the same objects, which is
    // why genre, artist and album can be compared as pointers below.
    const ReadResult copyRead = readSong(library, bytes, kLibraryCacheVersion);
    FileSong* copy = copyRead.song;
    ASSERT_FALSE(copyRead.failed) << copyRead.error;

    EXPECT_EQ(copy->serverId, 77);
    EXPECT_EQ(copy->dateAdded, song->dateAdded);
    EXPECT_EQ(copy->lastModified, song->lastModified);
    EXPECT_EQ(copy->size, song->size);
    EXPECT_EQ(copy->title, song->title);
    EXPECT_EQ(copy->fullPath(), song->fullPath());
    EXPECT_EQ(copy->year, 1999);
    EXPECT_EQ(copy->track, 7);
    EXPECT_EQ(copy->seconds, 245);
    EXPECT_EQ(copy->kbps, 192);
    EXPECT_EQ(copy->flags, song->flags & ~SongFlag::kMemoryOnly);
    EXPECT_EQ(copy->genre, song->genre);
    EXPECT_EQ(copy->artist, song->artist);
    EXPECT_EQ(copy->album(), song->album());
    EXPECT_EQ(copy->values, song->values);
    ASSERT_TRUE(copy->print);
    EXPECT_EQ(*copy->print.load(), *song->print.load());
    EXPECT_EQ(copy->roleArtist(SongAttributeType::kComposer)->name, u"Bach");
    EXPECT_EQ(copy->attributeNumber(SongAttributeType::kInteger), -9);
    ASSERT_NE(copy->lyricsStats(), nullptr);
    EXPECT_EQ(copy->lyricsStats()->words, song->lyricsStats()->words);
    EXPECT_EQ(copy->lyricsStats()->values, song->lyricsStats()->values);
    // The copy joined the album in track order.
    EXPECT_EQ(song->album()->songs().size(), 2u);

    // Written again, the copy gives the same bytes: nothing was lost or added.
    EXPECT_EQ(written(*copy, library), bytes);
}

TEST(SongStream, MemoryOnlyBitsAreNeverWritten)
{
    Library library;
    FileSong* song = addSong(library, {});
    // The print bit stays out because this song has no print to go with it.
    song->flags = 0xFFFFFFFFu & ~SongFlag::kHasPrint;
    const std::vector<uint8_t> bytes = written(*song, library);
    // Without a print, the record ends with the four bytes of flags and then two bytes for each
    // analysis value, so the flags are found by counting back from the end.
    MemoryDataInput in(bytes.data() + bytes.size() - 4 - 2 * kAnalysisValueCount, 4);
    // Bits 12 to 15 are the ones that come back as 0.
    EXPECT_EQ(static_cast<uint32_t>(in.readInt()), 0xFFFF0FFFu & ~SongFlag::kHasPrint);
}

// A print flag without a print, or a print without its flag, fails no save: the record is
// written as one of a song without print, the same bytes as such a song gives.
TEST(SongStream, PrintFlagAndPrintThatDisagreeAreWrittenWithoutPrint)
{
    Library library;
    FileSong* song = addSong(library, {});
    // The draft has no flags and no print, so these bytes are the measure for both mismatches. The
    // flag tells a reader that print data follows; written alone, it would make the reader take
    // the analysis values for a print.
    const std::vector<uint8_t> plain = written(*song, library);
    song->flags = SongFlag::kHasPrint;
    EXPECT_EQ(written(*song, library), plain);
    song->flags = 0;
    song->print = std::make_unique<Print>();
    EXPECT_EQ(written(*song, library), plain);
}

TEST(SongStream, VersionSixteenRecord)
{
    SmallLibrary small;
    MemoryDataOutput out;
    // This layout starts with the date: it has no server id and no attribute count before it, and
    // no bit rate further down.
    out.writeLong(1'100'000'000); // date added
    out.writeUTF(u"Old");
    out.writeBoolean(true); // dropped
    out.writeShort(0);      // genre
    out.writeInt(0);        // artist
    out.writeInt(1);
    out.writeUTF(u"a.mp3");
    out.writeInt(2);
    out.writeUTF(u"/music");
    out.writeInt(0); // album
    out.writeShort(1987);
    out.writeByte(3);
    // 0x00012345 keeps 0x2345, which is 9029 seconds.
    out.writeInt(0x00012345); // seconds as an int: its low 16 bits count
    out.writeLong(4'000'000);
    out.writeLong(1'000'000'000);
    // As a short, -1 sets every bit, the print flag among them, so a print has to follow.
    out.writeShort(-1); // flags as a short
    Print print;
    print.values[0] = -5;
    print.keys = {4, 3, 2, 1};
    print.writeRaw(out);
    for (int i = 0; i < kAnalysisValueCount; ++i)
        out.writeShort(i);

    const ReadResult songRead = readSong(small.library, out.take(), 16);
    FileSong* song = songRead.song;
    ASSERT_FALSE(songRead.failed) << songRead.error;
    // Fields that the old layout lacks keep their empty values: no server id, no attributes and a
    // bit rate of 0.
    EXPECT_EQ(song->serverId, 0);
    EXPECT_TRUE(song->attributes().empty());
    EXPECT_EQ(song->dateAdded, 1'100'000'000);
    EXPECT_EQ(song->title, u"Old");
    EXPECT_EQ(song->genre, small.genre);
    EXPECT_EQ(song->artist, small.artist);
    EXPECT_EQ(song->album(), small.album);
    EXPECT_EQ(song->fullPath(), u"/music/a.mp3");
    EXPECT_EQ(song->year, 1987);
    EXPECT_EQ(song->track, 3);
    EXPECT_EQ(song->seconds, 0x2345);
    EXPECT_EQ(song->kbps, 0);
    EXPECT_EQ(song->size, 4'000'000);
    // Sign-extended, then the bit-rate flag that old versions did not know is cleared; the
    // values stay because the song is confirmed.
    EXPECT_EQ(song->flags, 0xFFFFFFFFu & ~SongFlag::kVariableBitRate);
    ASSERT_TRUE(song->print);
    EXPECT_EQ(*song->print.load(), print);
    EXPECT_EQ(song->values[34], 34);
}

TEST(SongStream, UnconfirmedUnanalyzableSongLosesItsValuesFlag)
{
    SmallLibrary small;
    // Without kConfirmed, kUnanalyzable wins over kAnalysed, and the read clears the latter. The
    // version 16 record above has all three bits set and keeps them.
    const ReadResult songRead = readSong(
        small.library, currentRecord({.flags = SongFlag::kUnanalyzable | SongFlag::kAnalysed}),
        kLibraryCacheVersion);
    FileSong* song = songRead.song;
    EXPECT_FALSE(songRead.failed);
    EXPECT_EQ(song->flags, SongFlag::kUnanalyzable);
}

TEST(SongStream, NegativeBitRateReadsAsItsMagnitude)
{
    SmallLibrary small;
    // -32768 has no positive counterpart in 16 bits, so it becomes the largest value, 32767.
    const std::pair<int16_t, int16_t> cases[] = {{-128, 128}, {320, 320}, {-32768, 32767}};
    for (const auto& [stored, expected] : cases) {
        const ReadResult r =
            readSong(small.library, currentRecord({.kbps = stored}), kLibraryCacheVersion);
        EXPECT_EQ(r.song->kbps, expected) << stored;
    }
}

TEST(SongStream, OldestRecordsNameTheirAlbumByLegacyNumber)
{
    Library library;
    library.getGenre(u"Jazz");
    library.getArtist(u"Monk");
    // Two albums share legacy number 7: the first keeps it.
    MemoryDataOutput albums;
    for (const auto& [legacy, name] :
         {std::pair{7, u"First"}, std::pair{7, u"Second"}, std::pair{9, u"Third"}}) {
        albums.writeInt(0);
        albums.writeInt(legacy);
        albums.writeUTF(name);
    }
    // The albums have to be read before the songs: reading one enters its legacy number in the
    // library's table, where a song of this version looks up its album.
    MemoryDataInput albumIn(albums.data(), albums.size());
    std::vector<std::unique_ptr<Album>> read;
    for (int i = 0; i < 3; ++i) {
        read.push_back(library.newAlbum());
        read.back()->read(albumIn, 4, &library.legacyAlbumNumbers());
    }
    ASSERT_FALSE(albumIn.failed());
    // The repeated number costs the second album nothing but its entry in the table; its own
    // fields are read in full.
    EXPECT_EQ(read[1]->name, u"Second");

    // Version 4 begins with the title, having no date added. Its flags are 0, so no print follows
    // them.
    const auto record = [](int32_t album) {
        MemoryDataOutput out;
        out.writeUTF(u"Four");
        out.writeBoolean(false);
        out.writeShort(0);
        out.writeInt(0);
        out.writeInt(0); // no file name
        out.writeInt(0); // no folder
        out.writeInt(album);
        out.writeShort(0);
        out.writeByte(0);
        out.writeInt(60);
        out.writeLong(0);
        out.writeLong(0);
        out.writeShort(0);
        for (int i = 0; i < kAnalysisValueCount; ++i)
            out.writeShort(0);
        return out.take();
    };
    // The 7 is a legacy number here, not an index: it leads to "First", while the list has no
    // eighth album.
    const ReadResult songRead = readSong(library, record(7), 4);
    FileSong* song = songRead.song;
    EXPECT_FALSE(songRead.failed);
    EXPECT_EQ(song->album(), read[0].get());
    EXPECT_EQ(song->dateAdded, 0);
    EXPECT_EQ(song->seconds, 60);

    // A number that no album has gives none, and the song goes to "Miscellaneous".
    const ReadResult strayRead = readSong(library, record(8), 4);
    FileSong* stray = strayRead.song;
    EXPECT_FALSE(strayRead.failed);
    ASSERT_NE(stray->album(), nullptr);
    EXPECT_EQ(stray->album()->name, u"Miscellaneous");
}

TEST(SongStream, MissingLinksGetTheDefaultRecords)
{
    SmallLibrary small;
    // An index of -1 means that no record was linked. Unlike an index past the end of a list, it
    // is no error, and a default record takes its place.
    const ReadResult songRead =
        readSong(small.library, currentRecord({.genre = -1, .artist = -1, .album = -1}),
                 kLibraryCacheVersion);
    FileSong* song = songRead.song;
    EXPECT_FALSE(songRead.failed);
    EXPECT_EQ(song->genre->name, u"Miscellaneous");
    EXPECT_EQ(song->artist->name, u"Various Artists");
    EXPECT_EQ(song->album()->name, u"Miscellaneous");
    // The link goes both ways: the default album lists the song too.
    EXPECT_EQ(song->album()->songs().front(), song);
}

TEST(SongStream, IndexOutsideItsListFailsTheStream)
{
    // Each list holds one record, so 1 is the first index outside it. The largest values check
    // that the range test itself does not overflow.
    const Record cases[] = {
        {.genre = 1},          {.genre = 32767}, {.artist = 1},
        {.artist = INT32_MAX}, {.album = 1},     {.attributeArtist = 5},
    };
    for (const Record& c : cases) {
        // A new library for each case matters: default records added by one failed read could make
        // index 1 valid for the next.
        SmallLibrary small;
        const ReadResult songRead = readSong(small.library, currentRecord(c), kLibraryCacheVersion);
        FileSong* song = songRead.song;
        EXPECT_TRUE(songRead.failed);
        EXPECT_EQ(songRead.error, "Bad index");
        // The record still holds valid links, so nothing that touches it before the loader
        // gives up reaches freed or foreign memory.
        EXPECT_NE(song->genre, nullptr);
        EXPECT_NE(song->artist, nullptr);
        EXPECT_NE(song->album(), nullptr);
        // A rejected artist index leaves no composer behind, not even a default one.
        EXPECT_EQ(song->roleArtist(SongAttributeType::kComposer), nullptr);
    }
}

TEST(SongStream, AttributeArtistThatWasNotFoundIsDropped)
{
    SmallLibrary small;
    const ReadResult songRead =
        readSong(small.library, currentRecord({.attributeArtist = -1}), kLibraryCacheVersion);
    FileSong* song = songRead.song;
    EXPECT_FALSE(songRead.failed);
    EXPECT_TRUE(song->attributes().empty());
}

TEST(SongStream, TruncatedRecordFails)
{
    Library library;
    FileSong* song = addSong(library, {});
    // Print and lyrics are added so that cuts also fall inside these optional parts.
    song->flags = SongFlag::kHasPrint;
    song->print = std::make_unique<Print>();
    song->setLyricsStats(std::make_unique<LyricsStats>());
    song->lyricsStats()->words = {"la"};
    const std::vector<uint8_t> bytes = written(*song, library);
    // Lengths run from 0 to one byte short of the whole record, so every possible cut is tried.
    // The full length is left out because it reads without error.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        EXPECT_TRUE(readSong(library, cut, kLibraryCacheVersion).failed) << length;
    }
}

TEST(SongStream, LyricsOfAnUnknownVersionThrow)
{
    SmallLibrary small;
    MemoryDataOutput out;
    out.writeInt(0);
    out.writeByte(1);
    out.writeByte(SongAttributeType::kLyrics);
    // The record ends here, so the exception has to come from the version itself. Other damage is
    // reported through failed(), but this case throws, and callers of read must be ready for both.
    out.writeByte(2); // version
    EXPECT_THROW(readSong(small.library, out.take(), kLibraryCacheVersion), std::runtime_error);
}

// Whatever a damaged record holds, the song read from it links only to records the library
// holds (an index out of range joins the default record), none is lost, and a record that
// cannot be read says why.
TEST(SongStream, RandomBytesLinkOnlyToKnownRecords)
{
    // A fixed seed gives the same bytes on every run, so the round and version in a failure
    // message are enough to repeat it.
    seedRandom(4);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes(static_cast<size_t>(nextRandom() % 400));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(nextRandom());
        for (const int version : {1, 4, 7, 16, 17, 18, 22}) {
            // The same bytes are read as each version, with a new library each time, so records
            // added by one read cannot make an index valid for another.
            SmallLibrary small;
            const Library& library = small.library;
            ReadResult result{nullptr, false, ""};
            try {
                result = readSong(small.library, bytes, version);
            } catch (const std::runtime_error& e) {
                // lyrics statistics of another version
                EXPECT_STRNE(e.what(), "") << round << " " << version;
                // After a throw there is no result to look at: result.song is still null.
                continue;
            }
            ASSERT_GE(library.genreCount(), 1u);
            // A read may add default records, but those that were there before must stay, with the
            // genre still at its index.
            EXPECT_EQ(library.genreAt(0), small.genre);
            EXPECT_GE(library.indexOfArtist(small.artist), 0);
            EXPECT_GE(library.indexOfAlbum(small.album), 0);
            const FileSong& song = *result.song;
            // The genre is searched for by address, so a song linked to an equal genre outside the
            // list would not pass.
            bool genreListed = false;
            for (size_t i = 0; i < library.genreCount(); ++i)
                genreListed = genreListed || library.genreAt(i) == song.genre;
            EXPECT_TRUE(genreListed) << round << " " << version;
            EXPECT_GE(library.indexOfAlbum(song.album()), 0) << round << " " << version;
            std::vector<Artist*> artists;
            song.allArtists(artists);
            for (const Artist* artist : artists)
                EXPECT_GE(library.indexOfArtist(artist), 0) << round << " " << version;
            // Some random records may read without error, so a message is required only where the
            // read failed.
            if (result.failed) {
                EXPECT_NE(result.error, "") << round << " " << version;
            }
        }
    }
}

} // namespace
} // namespace sonavix
