/*
 * Drives the song list through a headless client: rows go in with setSongList, header clicks sort
 * them, and the tests read back titles, captions, selections, cell texts and column widths. The
 * view counts seven pixels for a text unit, which is where the pixel numbers of the cell and title
 * cases come from. Later tests leave the client out and compare two ways of ordering songs, the
 * pairwise comparator and the sort by prepared keys, which must agree down to the order of ties.
 */
#include "ClientFixture.h"
#include "controller/SongColumns.h"
#include "controller/SongList.h"
#include "library/SongField.h"
#include "library/UserPlaylist.h"
#include "library/core/NameRules.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

using SongListTest = ClientFixture;

// The units switch late: 1,024MB and 60 min stay as they are, while 1536 MB reads 1.5GB and 61
// minutes read 1:01 hr. An empty list still gets a full text of zeros.
TEST_F(SongListTest, SummaryForms)
{
    struct Case {
        int songs;
        int64_t mebibytes;
        int minutes;
        std::u16string summary;
    };
    const Case cases[] = {
        {1, 2, 3, u"1 song, 2MB, 3 min"},
        {1500, 1536, 125, u"1,500 songs, 1.5GB, 2:05 hr"},
        {2, 1024, 60, u"2 songs, 1,024MB, 60 min"},
        {3, 2048, 61, u"3 songs, 2GB, 1:01 hr"},
        {0, 0, 0, u"0 songs, 0MB, 0 min"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<FileSong>> owned;
        std::vector<Song*> songs;
        for (int i = 0; i < c.songs; ++i) {
            owned.push_back(std::make_unique<FileSong>());
            songs.push_back(owned.back().get());
        }
        if (!songs.empty()) {
            // The first song carries the whole size and time and the others add nothing, so the
            // sum equals the row's numbers: 125 minutes are 7500 seconds on one song.
            songs[0]->size = c.mebibytes * 1048576;
            songs[0]->seconds = static_cast<int16_t>(c.minutes * 60 % 32768);
            if (c.minutes * 60 > 32767) {
                songs[0]->seconds = 30000;
                songs[1]->seconds = static_cast<int16_t>(c.minutes * 60 - 30000);
            }
        }
        EXPECT_EQ(client.songList().formatDuration(songs), c.summary);
    }
}

// Songs with every field the comparators read.
class SortTest : public ClientFixture {
protected:
    struct Row {
        const char16_t* title;
        const char16_t* artist;
        int16_t year;
        const char16_t* composer;
        uint32_t flags;
        int64_t size;
        int rating;
    };

    // Adds the rows in the order given and shows them. The position in setColumnKinds is the
    // number onHeaderClick takes: 0 title, 1 artist, 2 year, 3 composer, 4 status, 5 size, 6
    // rating.
    void build(std::initializer_list<Row> rows)
    {
        int n = 0;
        for (const Row& r : rows) {
            SongDraft draft;
            draft.path = u"/m/" + utf8ToWide(std::to_string(n++)) + u".mp3";
            draft.title = r.title;
            draft.artist = r.artist;
            draft.composer = r.composer;
            draft.flags = r.flags;
            FileSong* song = add(draft);
            song->year = r.year;
            song->size = r.size;
            // A rating of 0 leaves the song without the attribute, so the sort must cope with its
            // absence.
            if (r.rating)
                song->setAttributeNumber(SongAttributeType::kRating, r.rating);
            songs.push_back(song);
        }
        bind();
        client.songList().setColumnKinds(
            {fieldNumber(SongField::Title), fieldNumber(SongField::Artist),
             fieldNumber(SongField::Year), fieldNumber(SongField::Composer),
             fieldNumber(SongField::Status), fieldNumber(SongField::Size),
             fieldNumber(SongField::Rating)});
        client.songList().setSongList(songs, u"All");
    }

    std::vector<std::u16string> titles()
    {
        std::vector<std::u16string> list;
        for (Song* song : client.songList().songRows())
            list.push_back(song->title);
        return list;
    }

    std::vector<Song*> songs;
};

TEST_F(SortTest, HeaderClicksToggleTheDirectionAndSortStably)
{
    using F = SongFlag;
    build({
        {u"d", u"Bee", 2001, u"", F::kAnalysed | F::kConfirmed, 30, 0},
        {u"c", u"Ant", 1999, u"Zed", F::kUnanalyzable, 10, 5},
        {u"b", u"Bee", 1990, u"Abe", 0, 20, 2},
        {u"a", u"Ant", 2005, u"", F::kAnalysed, 40, 0},
    });
    EXPECT_EQ(client.songList().sortColumn(), -1);
    client.songList().onHeaderClick(0);
    EXPECT_TRUE(client.songList().sortAscending());
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
    client.songList().onHeaderClick(0);
    EXPECT_FALSE(client.songList().sortAscending());
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"d", u"c", u"b", u"a"}));
    // Year, then Artist: each artist's songs in year order.
    client.songList().onHeaderClick(2);
    EXPECT_TRUE(client.songList().sortAscending());
    // Year order is b, c, d, a. The artist sort keeps that order among equals, so Ant gives c
    // (1999), a (2005) and Bee gives b (1990), d (2001).
    client.songList().onHeaderClick(1);
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"c", u"a", u"b", u"d"}));

    struct Case {
        int column;
        std::vector<std::u16string> ascending;
    };
    // These orders start from ascending titles, which decides ties: a comes before d where both
    // lack a composer or a rating.
    const Case cases[] = {
        {3, {u"b", u"c", u"a", u"d"}}, // composer: songs without one last (in their order)
        {4, {u"d", u"a", u"b", u"c"}}, // status order
        {5, {u"c", u"b", u"d", u"a"}}, // size
        {6, {u"a", u"d", u"b", u"c"}}, // rating, none as 0
    };
    for (const Case& c : cases) {
        client.songList().onHeaderClick(0); // a known order first: descending titles
        if (client.songList().sortAscending())
            client.songList().onHeaderClick(0);
        ASSERT_EQ(titles(), (std::vector<std::u16string>{u"d", u"c", u"b", u"a"}));
        // One more click turns the descending titles ascending, so the column under test starts
        // from a, b, c, d whatever the previous case left.
        client.songList().onHeaderClick(0);
        client.songList().onHeaderClick(c.column);
        EXPECT_EQ(titles(), c.ascending) << c.column;
    }
    // Descending swaps the operands: songs without a composer come first.
    client.songList().onHeaderClick(3);
    client.songList().onHeaderClick(3);
    EXPECT_FALSE(client.songList().sortAscending());
    // Zed before Abe, after the two songs without a composer; the order of those two is not
    // checked.
    EXPECT_EQ(titles()[2], u"c");
    EXPECT_EQ(titles()[3], u"b");
}

TEST_F(SortTest, SelectionFollowsTheSongsThroughSortsAndRefills)
{
    build({{u"b", u"X", 0, u"", 0, 0, 0},
           {u"a", u"X", 0, u"", 0, 0, 0},
           {u"c", u"X", 0, u"", 0, 0, 0}});
    client.songList().selectSongRows({0});
    client.songList().onHeaderClick(0);
    EXPECT_EQ(client.songList().selectedSongRows(), std::vector<int>{1});
    // Song b is passed second and must be selected in row 1. Sorted by title it would be in row 0,
    // so the refill keeps the order it is given although the sort column stays set.
    client.songList().setSongList({songs[2], songs[0]}, u"Two");
    EXPECT_EQ(client.songList().selectedSongRows(), std::vector<int>{1});
    EXPECT_EQ(view.lastScrollTo, 1);
    EXPECT_EQ(client.songList().listTitle(), u"Two");
    EXPECT_EQ(client.songList().sortColumn(), 0); // a refill by itself does not reset the sort
    // A new source, unlike a plain refill, starts without a sort.
    client.songList().showListSource(std::make_unique<SongListSource>(u"Fresh", songs));
    EXPECT_EQ(client.songList().sortColumn(), -1);
}

TEST_F(SongListTest, EmptyListsClearTheCaptionUnlessAPlaylistIsShown)
{
    bind();
    client.songList().setSongList({}, u"Nothing");
    EXPECT_EQ(client.songList().listTitle(), u"");
    EXPECT_EQ(client.songList().listSummary(), u"");
    UserPlaylist playlist;
    client.songList().setShownPlaylist(&playlist);
    client.songList().setSongList({}, u"Empty playlist");
    EXPECT_EQ(client.songList().listTitle(), u"Empty playlist");
    EXPECT_EQ(client.songList().listSummary(), u"0 songs, 0MB, 0 min");
    // The playlist is a local and dies before the fixture's client, so the list must let go of it
    // here.
    client.songList().setShownPlaylist(nullptr);
}

TEST(FileCell, TheMiddleCutKeepsStartAndEndAndNeverSplitsAPair)
{
    HeadlessClientView view;
    struct Case {
        std::u16string text;
        int room;
        std::u16string cell;
    };
    const std::u16string path = u"/music/Artist/Album/01 A long song title.mp3"; // 44 units
    // Room divided by 7 gives the units that fit; three go to the dots and the tail gets the odd
    // one. 85 px hold 12 units: 4 of the start, 3 dots, 5 of the end. 56 px hold 8: 2, 3 and 3.
    const Case cases[] = {
        {path, 400, path},
        {path, 100 - 15, u"/mus...e.mp3"},
        {path, 200 - 15, u"/music/Arti...ng title.mp3"},
        {u"abcdefghij", 70, u"abcdefghij"},
        {u"abcdefghij", 56, u"ab...hij"},
        {u"abcdefghij", 48, u"a...ij"},
        // The first cut would end inside the third pair: the tail starts after it.
        {u"ab\U0001F3B5\U0001F3B5\U0001F3B5cd", 42, u"a...cd"},
    };
    for (const Case& c : cases) {
        const std::u16string cell = cutFileCell(c.text, c.room, view);
        EXPECT_EQ(cell, c.cell) << wideToUtf8(c.text) << " in " << c.room;
        // The three dots alone take 21 px, so a cell may be that wide even where the room is
        // smaller.
        EXPECT_LE(view.textWidth(ViewFont::List, cell), std::max(c.room, 21));
        for (size_t i = 0; i + 1 < cell.size(); ++i) {
            const bool high = cell[i] >= 0xD800 && cell[i] <= 0xDBFF;
            const bool low = cell[i + 1] >= 0xDC00 && cell[i + 1] <= 0xDFFF;
            // A high surrogate must be followed by a low one and a low one preceded by a high one;
            // comparing the two flags catches both kinds of broken pair.
            EXPECT_EQ(high, low) << "split pair at " << i;
        }
    }
}

TEST_F(SongListTest, CellsOfFileAndDateColumnsFitTheirWidth)
{
    SongDraft draft;
    draft.path = u"/music/Artist/Album/01 A long song title.mp3";
    FileSong* song = add(draft);
    song->dateAdded = 0;
    bind();
    client.songList().setColumnKinds(
        {fieldNumber(SongField::File), fieldNumber(SongField::DateAdded)});
    client.songList().setSongList({song}, u"");
    client.songList().setColumnWidth(0, 100);
    client.songList().setColumnWidth(1, 300);
    // Column 0 at 100 px gives the same cut as a room of 85 px in the test above, so the cell text
    // does not get the full column width.
    EXPECT_EQ(client.songList().getField(0, 0), u"/mus...e.mp3");
    EXPECT_EQ(client.songList().getField(0, 1), u"Thursday, January 1, 1970");
    client.songList().setColumnWidth(1, 100);
    // The long date has 25 units, 175 px: it fits in 300 but not in 100, where the short form of 8
    // units is used.
    EXPECT_EQ(client.songList().getField(0, 1), u"1/1/1970");
    // A row or column outside the list gives an empty text instead of a failure.
    EXPECT_EQ(client.songList().getField(1, 0), u"");
    EXPECT_EQ(client.songList().getField(0, 2), u"");
    EXPECT_EQ(client.songList().getField(-1, 0), u"");
}

TEST(FitColumns, Cases)
{
    ColumnLimits limits;
    limits.set(fieldNumber(SongField::Title), 10, 0);
    struct Case {
        const char* name;
        std::vector<int> kinds;
        std::vector<int> widths;
        int width;
        std::optional<std::vector<int>> fitted;
    };
    // The fitted widths add up to the window width unless limits forbid it: {50, 50, 10} is 110 px
    // in a window of 90, and two columns at their maximum stay at 100 in 400. A remainder goes to
    // the left: 152 over three columns gives 51, 51, 50. No value means there was nothing to fit.
    const Case cases[] = {
        {"shrink from the left, then even growth", {3, 3}, {80, 80}, 100, std::vector{50, 50}},
        {"narrower than the minimums", {4, 1, 3}, {50, 50, 50}, 90, std::vector{50, 50, 10}},
        {"all at their maximums stay", {4, 5}, {50, 50}, 400, std::vector{50, 50}},
        {"growth only where there is room", {4, 1}, {50, 50}, 300, std::vector{50, 250}},
        {"already fitting", {1, 3}, {60, 40}, 100, std::vector{60, 40}},
        {"no limits and no widths", {12, 13}, {0, 0}, 100, std::nullopt},
        {"uneven growth", {1, 1, 1}, {50, 50, 50}, 152, std::vector{51, 51, 50}},
        {"clamped to the limits first", {4, 7}, {10, 500}, 200, std::vector{50, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitColumnWidths(c.kinds, c.widths, c.width, limits), c.fitted) << c.name;
}

TEST_F(SongListTest, FittingFollowsTheWindowAndDragsStayWithinLimits)
{
    bind();
    view.outerWidth = 600;
    client.songList().insertSongListColumns(600);
    EXPECT_EQ(client.songList().columnWidths(), (std::vector<int>{150, 150, 150, 150}));
    client.songList().measureColumnTitles();
    // Track and Length are sized to their titles: 7 px a unit + 12 + 8.
    EXPECT_EQ(client.songList().columnWidths()[0], 5 * 7 + 20);
    EXPECT_EQ(client.songList().columnWidths()[2], 6 * 7 + 20);
    client.songList().fitSongListColumns(false);
    const std::vector<int> fitted = client.songList().columnWidths();
    EXPECT_EQ(fitted[0] + fitted[1] + fitted[2] + fitted[3], 600);
    // widthChanges counts what reaches the view, so an unchanged count shows that no width was set
    // again.
    const int changes = view.widthChanges;
    client.songList().fitSongListColumns(false); // same width, not forced
    EXPECT_EQ(view.widthChanges, changes);
    // A view without width is left alone even when the fit is forced.
    view.outerWidth = 0;
    client.songList().fitSongListColumns(true);
    EXPECT_EQ(view.widthChanges, changes);

    struct Drag {
        int column;
        int width;
        bool rejected;
    };
    // Track is fixed at its title width: 54 and 56 are refused, 55 is taken. Column 1 refuses 49
    // but takes 5000. Column 9 does not exist and is refused.
    const Drag drags[] = {
        {0, 54, true}, {0, 55, false},   {0, 56, true},
        {1, 49, true}, {1, 5000, false}, {9, 100, true},
    };
    for (const Drag& d : drags)
        EXPECT_EQ(client.songList().isColumnWidthRejected(d.column, d.width), d.rejected)
            << d.column << " " << d.width;

    // The saved widths add up to 617 and come back as they are, without a fit to the window.
    client.songList().setSavedColumnWidths({55, 300, 62, 200});
    client.songList().restoreColumnWidths();
    EXPECT_EQ(client.songList().columnWidths(), (std::vector<int>{55, 300, 62, 200}));
    client.songList().setColumnWidth(1, 100);
    client.songList().restoreColumnWidths(); // applied once only
    EXPECT_EQ(client.songList().columnWidths()[1], 100);
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// Reduces a comparison result to -1, 0 or 1, because two comparisons may agree in direction and
// still return different numbers.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(SortKeys, KeysOrderNamesAsTheNameComparisonDoes)
{
    const std::u16string names[] = {
        u"abc",   u"abc ",  u"abc x",  u"ABC",     u"a-b.c", u"abc\t ", u"abc !", u"abc\x01",
        u"Émile", u"emile", u"e mile", u"e  mile", u"",      u" ",      u"!",     u"zz top",
    };
    // All 256 pairs, a name with itself included, so both directions and equality are covered.
    for (const auto& a : names) {
        for (const auto& b : names) {
            const std::u16string ka = nameSortKey(a);
            const std::u16string kb = nameSortKey(b);
            EXPECT_EQ(sign(ka.compare(kb)), sign(compareNames(a, b)))
                << wideToUtf8(a) << " | " << wideToUtf8(b);
        }
    }
}

// The keyed sort of the songs by a column of the kind gives the order of a stable sort by the
// comparator, both ways.
void expectComparatorsOrder(const std::vector<Song*>& songs, int kind)
{
    for (const bool ascending : {true, false}) {
        std::vector<Song*> expected = songs;
        std::stable_sort(expected.begin(), expected.end(), [&](const Song* a, const Song* b) {
            return compareSongsByColumn(*a, *b, kind, ascending, MusicSourceList());
        });
        std::vector<Song*> keyed = songs;
        sortSongsByColumn(keyed, kind, ascending, MusicSourceList());
        // Pointers are compared, so two songs with equal keys in swapped places fail as well.
        EXPECT_EQ(keyed, expected) << "kind " << kind << (ascending ? " up" : " down");
    }
}

TEST(SortKeys, KeyedSortsGiveTheComparatorsOrderForEveryKind)
{
    synthetic::SyntheticLibraryOptions options;
    // 400 songs over 50 albums and 40 artists leave many equal values, which makes the order of
    // ties count.
    options.songs = 400;
    options.artists = 40;
    options.albums = 50;
    auto library = synthetic::makeSyntheticLibrary(options);
    const std::vector<Song*> songs = library->songList();
    for (int kind = 0; kind < kColumnKindCount; ++kind)
        expectComparatorsOrder(songs, kind);
}

TEST(SortKeys, TitlesThatTieOnTheirFirstSixteenUnitsKeepTheComparatorsOrder)
{
    // Keys that part at the 17th unit, within the next four, after them, never (case,
    // punctuation), or end inside them; each title twice, so that ties must keep list order.
    const std::u16string titles[] = {
        u"Abcdefghijklmnopqrstv", u"Abcdefghijklmnopqrst ",  u"Abcdefghijklmnop",
        u"ABCDEFGHIJKLMNOPQRSTU", u"Abcdefghijklmnopqrsu",   u"Abcdefghijklmnopq",
        u"Abcdefghijklmnopa",     u"Abcdefghijklmnop-qrstu", u"Abcdefghijklmnopqrstuvwxyz",
        u"Abcdefghijklmnopqrst",  u"Abcdefghijklmnopqrstu",
    };
    Library library;
    std::vector<Song*> songs;
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& title : titles) {
            SongDraft draft;
            // The running number keeps the paths distinct although the titles come twice.
            draft.path = u"/m/" + utf8ToWide(std::to_string(songs.size())) + u".mp3";
            draft.title = title;
            songs.push_back(addSong(library, draft));
        }
    }
    expectComparatorsOrder(songs, fieldNumber(SongField::Title));
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

TEST(ColumnComparator, RoleKindsPutSongsWithTheEntryFirstAndDescendingSwapsTheOperands)
{
    Library library;
    SongDraft draft;
    FileSong* withZed = addSong(library, draft);
    draft.path = u"/m/b.mp3";
    FileSong* withAbe = addSong(library, draft);
    draft.path = u"/m/c.mp3";
    FileSong* without = addSong(library, draft);
    for (const int kind : {fieldNumber(SongField::Composer), fieldNumber(SongField::Conductor),
                           fieldNumber(SongField::Orchestra), fieldNumber(SongField::Lyricist)}) {
        const int type = roleAttributeType(kind);
        withZed->setRoleArtist(type, library.getArtist(u"Zed"));
        withAbe->setRoleArtist(type, library.getArtist(u"Abe"));
        for (const bool ascending : {true, false}) {
            // The song without a role starts in front, so ascending has to move it behind both
            // others; leaving the list alone would not pass.
            std::vector<Song*> songs{without, withZed, withAbe};
            std::stable_sort(songs.begin(), songs.end(), [&](const Song* a, const Song* b) {
                return compareSongsByColumn(*a, *b, kind, ascending, MusicSourceList());
            });
            const std::vector<Song*> expected = ascending
                                                    ? std::vector<Song*>{withAbe, withZed, without}
                                                    : std::vector<Song*>{without, withZed, withAbe};
            EXPECT_EQ(songs, expected) << kind << (ascending ? " up" : " down");
        }
        // Cleared so that the next kind starts with no role set.
        withZed->setRoleArtist(type, nullptr);
        withAbe->setRoleArtist(type, nullptr);
    }
}

} // namespace
} // namespace sonavix::test
