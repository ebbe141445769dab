#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/Song.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::addSong;
using test::SongDraft;

TEST(Song, FullPathJoinsFolderAndFileName)
{
    struct Case {
        std::u16string path;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"/x.mp3", u"/x.mp3"},
        {u"/music/x.mp3", u"/music/x.mp3"},
        {u"http://host/dir/x.mp3", u"http://host/dir/x.mp3"},
        {u"/music/back\\slash.mp3", u"/music/back\\slash.mp3"},
    };
    Library library;
    for (const Case& c : cases) {
        FileSong song;
        song.setPath(c.path, library);
        EXPECT_EQ(song.fullPath(), c.expected) << testing::PrintToString(c.path);
    }
    FileSong rooted;
    rooted.setPooledPath(&library.internString(u"/"), &library.internString(u"y.mp3"));
    EXPECT_EQ(rooted.fullPath(), u"/y.mp3");
}

TEST(Song, SetPathSplitsAtTheLastSlashAndPoolsBothParts)
{
    Library library;
    FileSong a;
    FileSong b;
    a.setPath(u"/music/album/a.mp3", library);
    b.setPath(u"/music/album/b.mp3", library);
    EXPECT_EQ(a.folder(), u"/music/album");
    EXPECT_EQ(a.fileName(), u"a.mp3");
    EXPECT_EQ(a.folder().data(), b.folder().data()); // one pooled copy

    a.setPath(u"no-separator.mp3", library);
    a.setPath(u"C:\\Music\\x.mp3", library); // a backslash is part of a Linux file name
    EXPECT_EQ(a.fullPath(), u"/music/album/a.mp3");
}

TEST(Song, AttributesAreSetReplacedAndRemoved)
{
    Library library;
    Artist* composer = library.getArtist(u"Bach");
    Artist* other = library.getArtist(u"Handel");
    FileSong song;
    song.setAttributeNumber(SongAttributeType::kRating, 4);
    song.setRoleArtist(SongAttributeType::kComposer, composer);
    song.setRoleArtist(SongAttributeType::kComposer, other);
    ASSERT_EQ(song.attributes().size(), 2u);
    EXPECT_EQ(song.roleArtist(SongAttributeType::kComposer), other);
    EXPECT_EQ(song.attributeNumber(SongAttributeType::kRating), 4);
    EXPECT_EQ(song.roleArtist(SongAttributeType::kRating), nullptr);

    song.setLyricsStats(std::make_unique<LyricsStats>());
    EXPECT_NE(song.lyricsStats(), nullptr);
    song.setAttributeNumber(SongAttributeType::kRating, 0); // a null value removes
    song.removeAttribute(SongAttributeType::kComposer);
    song.setLyricsStats(nullptr);
    EXPECT_TRUE(song.attributes().empty());
    EXPECT_EQ(song.findAttribute(SongAttributeType::kRating), nullptr);
}

TEST(Song, ArtistRoles)
{
    Library library;
    Artist* singer = library.getArtist(u"Singer");
    Artist* composer = library.getArtist(u"Composer");
    Artist* conductor = library.getArtist(u"Conductor");
    Artist* stranger = library.getArtist(u"Stranger");
    FileSong song;
    song.artist = singer;
    song.setRoleArtist(SongAttributeType::kComposer, composer);
    song.setRoleArtist(SongAttributeType::kConductor, conductor);

    struct Case {
        Artist* artist;
        ArtistView role;
        bool expected;
    };
    const Case cases[] = {
        {singer, ArtistView::Artist, true},          {composer, ArtistView::Artist, false},
        {composer, ArtistView::Composer, true},      {singer, ArtistView::Composer, false},
        {conductor, ArtistView::Conductor, true},    {conductor, ArtistView::Lyricist, false},
        {conductor, ArtistView::Contributors, true}, {singer, static_cast<ArtistView>(3), true},
        {stranger, ArtistView::Contributors, false}, {nullptr, ArtistView::Contributors, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(song.hasArtistInRole(c.artist, c.role), c.expected) << "case " << (&c - cases);

    // The composer who also sings is listed once; conductor before lyricist and orchestra.
    song.setRoleArtist(SongAttributeType::kComposer, singer);
    song.setRoleArtist(SongAttributeType::kOrchestra, stranger);
    std::vector<Artist*> all{stranger};
    song.allArtists(all);
    EXPECT_EQ(all, (std::vector<Artist*>{singer, conductor, stranger}));
}

TEST(Song, GroupProfileComesFromAlbumThenArtistButNeverVariousArtists)
{
    Library library;
    FileSong* song = addSong(library, {.artist = u"various ARTISTS"});
    EXPECT_EQ(song->groupProfile(), nullptr);

    song->artist->setCurrentProfile(std::make_unique<Profile>());
    EXPECT_EQ(song->groupProfile(), nullptr);

    FileSong* other = addSong(library, {.path = u"/b/x.mp3", .artist = u"Band", .album = u"B"});
    other->artist->setCurrentProfile(std::make_unique<Profile>());
    EXPECT_EQ(other->groupProfile(), other->artist->currentProfile());
    other->album()->setProfile(std::make_unique<Profile>());
    EXPECT_EQ(other->groupProfile(), other->album()->profile());
}

TEST(Song, StatusFollowsTheFlags)
{
    struct Case {
        uint32_t flags;
        SongStatus expected;
    };
    const Case cases[] = {
        {SongFlag::kRecommended | SongFlag::kAnalysed, SongStatus::Recommendation},
        {SongFlag::kAnalysed | SongFlag::kConfirmed, SongStatus::Analyzed},
        {SongFlag::kAnalysed, SongStatus::Identified},
        {SongFlag::kNoResources | SongFlag::kUnanalyzable, SongStatus::UnanalyzableResources},
        {SongFlag::kUnanalyzable, SongStatus::Unanalyzable},
        {0, SongStatus::ToBeAnalyzed},
    };
    for (const Case& c : cases) {
        FileSong song;
        song.flags = c.flags;
        EXPECT_EQ(songStatus(song), c.expected) << c.flags;
    }
}

TEST(Song, LengthText)
{
    FileSong song;
    const std::pair<int16_t, std::u16string> cases[] = {
        {61, u"1:01"}, {0, u""}, {59, u"0:59"}, {3600, u"60:00"}, {-5, u""}};
    for (const auto& [seconds, text] : cases) {
        song.seconds = seconds;
        EXPECT_EQ(formatSongLength(song), text) << seconds;
    }
}

TEST(Song, RecommendedSongs)
{
    LibrarySettings settings;
    settings.storeAlbumPage = u"https://store/album/";
    settings.storeReferralPath = u"?ref=vx";
    const std::u16string prefix = u"http://store.example/xy/"; // 24 characters
    const std::pair<std::u16string, std::u16string> cases[] = {
        {prefix + u"ABC123-456-7", u"ABC123"},
        {prefix + u"NODASH", u"NODASH"},
        {prefix, u""},
        {u"short", u""},
    };
    CratefulStoreSong store;
    for (const auto& [location, identifier] : cases) {
        store.location = location;
        EXPECT_EQ(store.storeLink(settings), u"https://store/album/" + identifier + u"?ref=vx")
            << testing::PrintToString(location);
    }
    EXPECT_EQ(CratefulSong(3).storeLink(settings), u"");
    EXPECT_EQ(songStatus(store), SongStatus::Recommendation);
    EXPECT_EQ(recommendedSongLocation(store), u"short");

    FileSong plain;
    plain.flags = SongFlag::kRecommended; // as a damaged cache could give it
    EXPECT_EQ(recommendedSongLocation(plain), u"");
}

} // namespace
} // namespace sonavix
