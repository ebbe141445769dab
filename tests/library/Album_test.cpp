/*
 * Checks how albums are ordered, how they keep their songs and artists, when they have a profile,
 * and how they are written and read back. The ordering tests build bare albums with a local
 * helper. The tests on songs, artists and profiles go through a Library and addSong, which puts
 * songs given the same album details into one album, so a test can reach the album through any of
 * its songs.
 */
#include "library/Album.h"
#include "library/Library.h"
#include "tests/library/SongMaker.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::addSong;

// Creation order decides between albums that sort alike, so the order in which a test calls this
// is part of its input.
std::unique_ptr<Album> album(int32_t number, std::u16string name)
{
    auto made = std::make_unique<Album>();
    made->number = number;
    made->name = std::move(name);
    return made;
}

// Reduces a comparison result to -1, 0 or 1, so the table depends on its sign and not on its size.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(Album, OrderPutsNumberedAlbumsFirstByNumber)
{
    struct Case {
        int32_t numberA;
        const char16_t* nameA;
        int32_t numberB;
        const char16_t* nameB;
        int expected;
    };
    // Number 0 means no number and goes after the others, negative ones included. Equal numbers
    // fall back to the name, compared without regard to case and without a leading article: "The
    // Zoo" follows "Yard" because Zoo is compared, not The.
    const Case cases[] = {
        {1, u"Z", 2, u"A", -1},
        {2, u"A", 0, u"A", -1},
        {0, u"A", 2, u"Z", 1},
        {INT_MIN, u"A", INT_MAX, u"A", -1}, // a subtraction would overflow here
        {INT_MAX, u"A", INT_MIN, u"A", 1},
        {-3, u"A", 0, u"A", -1},
        {0, u"A", -3, u"A", 1},
        {0, u"abc", 0, u"ABD", -1},
        {5, u"b", 5, u"a", 1},
        {0, u"The Zoo", 0, u"Yard", 1},
    };
    // c must stay a reference into the table, since the case number in the message is its distance
    // from the start of the array.
    for (const Case& c : cases) {
        const auto a = album(c.numberA, c.nameA);
        const auto b = album(c.numberB, c.nameB);
        EXPECT_EQ(sign(compareAlbumOrder(*a, *b)), c.expected) << "case " << (&c - cases);
    }

    std::vector<std::unique_ptr<Album>> list;
    list.push_back(album(2, u"Two"));
    list.push_back(album(0, u"None"));
    list.push_back(album(1, u"One"));
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return compareAlbums(*a, *b); });
    EXPECT_EQ(list[0]->name, u"One");
    EXPECT_EQ(list[1]->name, u"Two");
    EXPECT_EQ(list[2]->name, u"None");
}

TEST(Album, AlbumsThatSortAlikeFollowCreationOrderAndNeverCompareEqual)
{
    const auto first = album(0, u"The Wall");
    const auto second = album(0, u"Wall");
    EXPECT_LT(compareAlbumOrder(*first, *second), 0);
    EXPECT_GT(compareAlbumOrder(*second, *first), 0);
    // Zero is left for an album compared with itself.
    EXPECT_EQ(compareAlbumOrder(*first, *first), 0);
}

TEST(Album, SortingManyOrdersAsTheComparisonDoes)
{
    // Numbers of both signs and none, names alike but for case, an article or their length,
    // names past the first four units, one name twice, the empty name.
    const std::pair<int32_t, const char16_t*> made[] = {
        {0, u"Wall"},          {0, u"The Wall"},
        {0, u"wall"},          {0, u"Walls"},
        {0, u"Wal"},           {0, u"Abbey Road"},
        {0, u"ABBEY ROAD"},    {0, u"Abbey Roads"},
        {0, u"Abbey Ro"},      {0, u""},
        {3, u"Wall"},          {-3, u"Zed"},
        {INT_MIN, u"Minimum"}, {INT_MAX, u"Maximum"},
        {3, u"Abbey"},         {0, u"\u00c9t\u00e9"},
        {0, u"\u00e9t\u00e9"}, {0, u"Zed"},
        {0, u"The Zed"},       {0, u"Abbey Road"},
    };
    // Owns the albums while the other lists hold plain pointers. Growing this vector moves the
    // unique_ptrs but not the albums, so the pointers stay valid.
    std::vector<std::unique_ptr<Album>> owned;
    std::vector<Album*> albums;
    for (const auto& [number, name] : made) {
        owned.push_back(album(number, name));
        albums.push_back(owned.back().get());
    }
    // Reversed, so that creation order alone would not give the answer.
    std::reverse(albums.begin(), albums.end());
    // Copied before sortAlbums runs, so both sorts start from the same reversed list.
    std::vector<Album*> expected = albums;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Album* a, const Album* b) { return compareAlbums(*a, *b); });
    sortAlbums(albums);
    // This compares pointers, so the two albums named "Abbey Road" must also come out in the right
    // order.
    EXPECT_EQ(albums, expected);
}

TEST(Album, SongsJoinInTrackOrder)
{
    Library library;
    std::vector<FileSong*> songs;
    const std::pair<uint8_t, const char16_t*> tracks[] = {
        {3, u"three"}, {1, u"one"}, {2, u"two-a"}, {2, u"two-b"}};
    for (const auto& [track, title] : tracks)
        songs.push_back(addSong(library, {.title = title, .track = track}));
    std::vector<std::u16string> titles;
    for (const Song* song : songs[0]->album()->songs())
        titles.push_back(song->title);
    // A song goes before the songs of its own track.
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"one", u"two-b", u"two-a", u"three"}));
}

TEST(Album, ArtistsOfAnAlbum)
{
    Library library;
    Album* mixed = nullptr;
    for (int i = 0; i < 4; ++i) {
        FileSong* song = addSong(library, {.artist = i % 2 ? u"B" : u"A", .album = u"Mixed"});
        mixed = song->album();
    }
    // The four songs alternate between A and B, so the count is of different artists, not of
    // songs.
    EXPECT_EQ(mixed->artistCount(), 2);
    EXPECT_EQ(mixed->commonArtist(), nullptr);
    EXPECT_TRUE(mixed->hasMixedArtists());
    EXPECT_FALSE(mixed->hasMixedGenres());

    Album* solo = addSong(library, {.artist = u"C", .album = u"Solo"})->album();
    EXPECT_EQ(solo->commonArtist(), library.findArtist(u"C"));
    // An album without songs has no common artist either.
    EXPECT_EQ(library.newAlbum()->commonArtist(), nullptr);
}

TEST(Album, LeavingAnAlbumUpdatesTheArtistsAlbumLists)
{
    Library library;
    FileSong* first = addSong(library, {.artist = u"A", .album = u"X", .composer = u"C"});
    FileSong* second = addSong(library, {.path = u"/b.mp3", .artist = u"A", .album = u"Y"});
    Artist* a = first->artist;
    Artist* c = first->roleArtist(SongAttributeType::kComposer);
    EXPECT_EQ(a->albums(), (std::vector<Album*>{first->album(), second->album()}));
    EXPECT_EQ(c->albums(), (std::vector<Album*>{first->album()}));

    // This takes the only song out of X, so X must leave the lists of both the artist and the
    // composer. Y was already in A's list through the second song and must not appear there twice,
    // while C gains it.
    first->setAlbum(second->album());
    EXPECT_EQ(a->albums(), (std::vector<Album*>{second->album()}));
    EXPECT_EQ(c->albums(), (std::vector<Album*>{second->album()}));
    EXPECT_EQ(second->album()->songs().size(), 2u);
}

TEST(Album, ProfileNeedsSixSongs)
{
    Library library;
    library.statistics().deviations.fill(1.0);
    Album* target = nullptr;
    for (int i = 0; i < 5; ++i) {
        FileSong* song = addSong(library, {.flags = SongFlag::kAnalysed});
        song->values.fill(2);
        target = song->album();
    }
    // A profile is put in place first, so the null below shows that updateProfile removes one when
    // there are only five songs, not merely that it makes none.
    target->setProfile(std::make_unique<Profile>());
    target->updateProfile(library);
    EXPECT_EQ(target->profile(), nullptr);

    FileSong* sixth = addSong(library, {.flags = SongFlag::kAnalysed});
    sixth->values.fill(2);
    target->updateProfile(library);
    ASSERT_NE(target->profile(), nullptr);
    EXPECT_EQ(target->profile()->sampleCount, 6);
    // Six songs with the value 2 throughout average to 2.
    EXPECT_EQ(target->profile()->value[0], 2.0);
}

TEST(Album, StreamForm)
{
    MemoryDataOutput out;
    const auto original = album(12, u"Kind of Blue");
    original->write(out);
    album(0, u"")->write(out);
    // Both albums lie back to back in one buffer. The second read comes out right only if the
    // first takes exactly the bytes its write produced, the empty name being the shortest case.
    MemoryDataInput in(out.data(), out.size());
    Album copy;
    copy.read(in, kLibraryCacheVersion);
    EXPECT_EQ(copy.number, 12);
    EXPECT_EQ(copy.name, u"Kind of Blue");
    Album unnamed;
    unnamed.read(in, kLibraryCacheVersion);
    EXPECT_EQ(unnamed.name, u"");
    EXPECT_FALSE(in.failed());
}

} // namespace
} // namespace sonavix
