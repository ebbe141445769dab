// The panes' popup menus as data, the tree's pictures, the text hit test and new filter names.
#include "ui/rules/MainMenus.h"
#include "ui/rules/PaneMenus.h"

#include <gmock/gmock.h>
#include <map>
#include <set>

namespace sonavix {
namespace {

using C = Command;

// One line per entry: "id text [grey] [tick]", "-" for a separator, "> text" then the
// submenu's lines indented. Every item carries the command whose row holds its id.
std::vector<std::string> lines(const MenuDescription& menu, const std::string& indent = "")
{
    // Built by recursion: a submenu's entries come back as lines of their own and are appended
    // after its heading, so a nested menu compares as one flat list.
    std::vector<std::string> out;
    for (const MenuEntry& e : menu) {
        // Narrows each UTF-16 unit to a char, which keeps plain ASCII intact. A menu text beyond
        // ASCII would not come through, so expected lines must stay ASCII.
        std::string text(e.text.begin(), e.text.end());
        switch (e.kind) {
        case MenuEntry::Kind::Separator:
            out.push_back(indent + "-");
            break;
        // A submenu shows its text but no id, and the id checks below do not apply to its heading.
        case MenuEntry::Kind::Submenu: {
            out.push_back(indent + "> " + text);
            for (const std::string& line : lines(e.submenu, indent + "  "))
                out.push_back(line);
            break;
        }
        case MenuEntry::Kind::Item:
            // The checks sit inside the helper, so a test that compares a menu's lines also checks
            // its ids. The id is streamed to tell which entry failed, as the expectation itself
            // does not name the menu.
            EXPECT_NE(e.command, Command::None) << e.id;
            // A range rather than one id, because one command can own a run: the six rating
            // entries 32847 to 32852 belong to one row and are told apart by position.
            EXPECT_GE(e.id, commandRow(e.command).id) << e.id;
            EXPECT_LE(e.id, commandRow(e.command).lastId) << e.id;
            // The order of the marks is fixed: grey comes before tick, and expected strings must
            // follow it.
            out.push_back(indent + std::to_string(e.id) + " " + text + (e.grey ? " [grey]" : "") +
                          (e.tick ? " [tick]" : ""));
        }
    }
    return out;
}

std::vector<int> ids(const MenuDescription& menu)
{
    // A shorter form for tests that care about order and not wording. A separator appears as its
    // id, 0, and a submenu's entries are not visited.
    std::vector<int> out;
    for (const MenuEntry& e : menu)
        out.push_back(e.id);
    return out;
}

TEST(TreePictures, ByNodeKind)
{
    // Cases are listed by what decides first. A filter gives 1 even on a diskdevice, while the
    // device type matters only for a root; a playlist on a diskdevice still gives 0.
    struct Case {
        const char* what;
        bool filterNode, hasFilter;
        const char* type;
        bool pending;
        int image;
    } cases[] = {
        {"library filter", true, true, "", false, 1},
        {"device filter", true, true, "diskdevice", false, 1},
        {"library root", true, false, "", false, 2},
        {"other device root", true, false, "device", false, 2},
        {"disk device root", true, false, "diskdevice", false, 5},
        {"network player root", true, false, "netdevice", false, 6},
        {"playlist", false, false, "", false, 0},
        {"watch list pending", false, false, "", true, 3},
        {"device playlist", false, false, "diskdevice", false, 0},
    };
    // The kind of node is streamed into the failure message, since the loop runs one expectation
    // for nine cases.
    for (const Case& k : cases)
        EXPECT_EQ(treeImage(k.filterNode, k.hasFilter, k.type, k.pending), k.image) << k.what;
    // Position counts here, not value: the numbers start 104, 103, 102, so sorting the list would
    // give nodes other pictures. Its seven entries cover the indexes 0 to 6 seen in the table
    // above.
    EXPECT_THAT(treeIconNumbers, testing::ElementsAre(104, 103, 102, 105, 106, 107, 108));
}

TEST(TreeHitTest, FirstTextRectangleHoldingThePoint)
{
    // Indented items: the text starts right of the picture; the rectangles are half-open.
    const std::vector<Rect> rects = {{20, 0, 70, 16}, {36, 16, 90, 32}, {36, 32, 60, 48}};
    // The points sit on the edges. The first rectangle spans x 20 to 70 and y 0 to 16, so (20, 0)
    // and (69, 15) hit while (70, 5) and (19, 5) miss. (30, 20) is in the second row but left of
    // its indented text, which begins at 36.
    struct Case {
        int x, y, hit;
    } cases[] = {{20, 0, 0},   {69, 15, 0}, {70, 5, -1},  {19, 5, -1}, {36, 16, 1},
                 {30, 20, -1}, {59, 47, 2}, {40, 48, -1}, {0, 0, -1}};
    for (const Case& k : cases)
        EXPECT_EQ(hitTestTextRects(rects, k.x, k.y), k.hit) << k.x << "," << k.y;
    // With no rectangles the answer is -1, the same as for a miss, so callers need no check for an
    // empty tree.
    EXPECT_EQ(hitTestTextRects({}, 1, 1), -1);
}

TEST(NewFilterName, FirstFreeNumberFromTheFilterCount)
{
    // The first number tried is the filter count plus one. With two filters, one of them "Filter
    // 3", the search starts at 3, finds it taken and gives "Filter 4"; with "Filter 1" and "Filter
    // 2" it starts at 3 and stops there.
    struct Case {
        int filters;
        std::set<std::u16string> taken;
        std::u16string name;
    } cases[] = {
        {0, {}, u"Filter 1"},
        {2, {u"Rock", u"Filter 3"}, u"Filter 4"},
        {2, {u"Filter 1", u"Filter 2"}, u"Filter 3"},
        {1, {u"Filter 2", u"Filter 3", u"filter 4"}, u"Filter 4"}, // names compare exactly
    };
    for (const Case& k : cases) {
        // The function passed in answers whether a name is free, so the naming rule needs no
        // library. Returning true for a taken name would end the search at once.
        EXPECT_EQ(newFilterName(k.filters,
                                [&](std::u16string_view name) {
                                    // The view is copied into a string because the set is keyed by
                                    // u16string and its default ordering cannot look up a view.
                                    return !k.taken.count(std::u16string(name));
                                }),
                  k.name);
    }
}

TEST(TreeMenu, EveryNodeKind)
{
    using Node = TreeMenuState::Node;
    // A default state stands for empty space in the tree: no node, with new playlists allowed.
    TreeMenuState none;
    EXPECT_THAT(lines(buildTreeMenu(none)),
                testing::ElementsAre("32835 New Filter...", "32839 New Playlist..."));
    none.offersNewPlaylist = false; // a shown device without playlists
    EXPECT_THAT(lines(buildTreeMenu(none)), testing::ElementsAre("32835 New Filter..."));

    // A filter node replaces the creating entries with its own two; New Filter is not offered on
    // it.
    TreeMenuState filter;
    filter.node = Node::Filter;
    EXPECT_THAT(lines(buildTreeMenu(filter)),
                testing::ElementsAre("32836 Edit Filter", "32837 Delete Filter"));

    // A root puts Properties before the same two entries that empty space gets.
    TreeMenuState library;
    library.node = Node::Root;
    EXPECT_THAT(
        lines(buildTreeMenu(library)),
        testing::ElementsAre("33015 Properties", "32835 New Filter...", "32839 New Playlist..."));
    // Starts from the library root, so the differences in the lines below come from the two fields
    // changed here: Refresh Songs, a separator and Close Device appear, and New Playlist goes.
    TreeMenuState device = library;
    device.device = true;
    device.offersNewPlaylist = false;
    EXPECT_THAT(lines(buildTreeMenu(device)),
                testing::ElementsAre("33015 Properties", "32835 New Filter...",
                                     "32776 &Refresh Songs (Ctrl R)", "-", "32864 Close Device"));
    // New Playlist returns to its place between New Filter and Refresh Songs. The 0 in the ids is
    // the separator before Close Device.
    device.offersNewPlaylist = true;
    EXPECT_THAT(ids(buildTreeMenu(device)),
                testing::ElementsAre(33015, 32835, 32839, 32776, 0, 32864));

    // The fullest playlist menu, with the optional entries switched on. The states further down
    // are copies of this one with fields changed, so a change here also alters what they test.
    TreeMenuState playlist;
    playlist.node = Node::Playlist;
    playlist.openLocation = true;
    playlist.modified = true;
    playlist.iTunes = true;
    playlist.extended = true;
    EXPECT_THAT(
        lines(buildTreeMenu(playlist)),
        testing::ElementsAre("32820 Open File Location (Ctrl O)", "32838 Delete Playlist",
                             "32840 Save Playlist", "32841 Revert Playlist",
                             "32863 Copy Playlist To iTunes", "-", "32866 Use Relative Paths",
                             "32867 Use Extended M3U Format [tick]", "32868 Use Short Filenames"));
    // A device playlist of another type, no iTunes, unmodified, both other flags set.
    TreeMenuState other = playlist;
    // Every flag is turned round from the playlist above. Delete Playlist and the three format
    // entries stay, which is why the separator is still needed, and the ticks move to the two
    // flags now set.
    other.openLocation = false;
    other.modified = false;
    other.iTunes = false;
    other.extended = false;
    other.relativePaths = true;
    other.shortNames = true;
    EXPECT_THAT(
        lines(buildTreeMenu(other)),
        testing::ElementsAre("32838 Delete Playlist", "-", "32866 Use Relative Paths [tick]",
                             "32867 Use Extended M3U Format", "32868 Use Short Filenames [tick]"));
    // The watch list: its location greyed, never saved or reverted, not deleted while busy.
    TreeMenuState watch = playlist;
    // openLocation and modified are still true from the copied playlist. The grey location and the
    // missing Save and Revert entries therefore come from watchList, not from those fields.
    watch.watchList = true;
    watch.iTunes = false;
    watch.extended = false;
    EXPECT_THAT(lines(buildTreeMenu(watch)),
                testing::ElementsAre("32820 Open File Location (Ctrl O) [grey]",
                                     "32838 Delete Playlist", "-", "32866 Use Relative Paths",
                                     "32867 Use Extended M3U Format", "32868 Use Short Filenames"));
    // Index 1 is Delete Playlist, as the greyed location entry still holds index 0.
    watch.scanOrPending = true;
    EXPECT_EQ(lines(buildTreeMenu(watch))[1], "32838 Delete Playlist [grey]");
}

TEST(BrowseMenus, ArtistAndAlbum)
{
    // Similar Artists and View Selected Artists appear in both menus. The first is greyed when it
    // cannot be used, whereas Select All is left out altogether.
    EXPECT_THAT(lines(buildArtistMenu(true, true)),
                testing::ElementsAre("32800 Similar Artists... (Ctrl S)", "32829 Select All Genres",
                                     "32801 View Selected Artists"));
    EXPECT_THAT(lines(buildArtistMenu(false, false)),
                testing::ElementsAre("32800 Similar Artists... (Ctrl S) [grey]",
                                     "32801 View Selected Artists"));
    // The last three arguments describe the mix in the form selectAllText takes. They would word
    // the entry "Select All Genres/Artists", but it is absent here: the mix words the entry and
    // does not decide whether it is shown.
    EXPECT_THAT(lines(buildAlbumMenu(false, false, true, true, 1)),
                testing::ElementsAre("32810 Similar Albums... (Ctrl S) [grey]",
                                     "32811 View Selected Albums"));
    EXPECT_THAT(lines(buildAlbumMenu(true, true, false, false, 1)),
                testing::ElementsAre("32810 Similar Albums... (Ctrl S)", "32829 Select All Artists",
                                     "32811 View Selected Albums"));

    // "Select All ..." by view and by the mix of genres and artists.
    const std::map<int, std::u16string> persons = {
        {1, u"Artists"},    {14, u"Composers"},    {15, u"Conductors"}, {16, u"Orchestras"},
        {17, u"Lyricists"}, {-1, u"Contributors"}, {3, u"Contributors"}};
    // The views -1 and 3 both read Contributors, so a view number without a name of its own falls
    // back to that word.
    for (const auto& [view, name] : persons) {
        // The first flag brings in Genres. Without it the second flag changes nothing and the
        // view's persons are named; with it the second flag adds the persons after a slash, and
        // leaving it off names genres alone.
        EXPECT_EQ(selectAllText(false, false, view), u"Select All " + name) << view;
        EXPECT_EQ(selectAllText(false, true, view), u"Select All " + name) << view;
        EXPECT_EQ(selectAllText(true, true, view), u"Select All Genres/" + name) << view;
        EXPECT_EQ(selectAllText(true, false, view), u"Select All Genres") << view;
    }
}

TEST(ArtistViewMenu, CurrentViewTickedAndEntriesMapBack)
{
    // View 14 is Composers, the third id of the run. Contributors stands alone above the
    // separator, so it is at index 0 in the checks below.
    EXPECT_THAT(lines(buildArtistViewMenu(14)),
                testing::ElementsAre("32001 Contributors", "-", "32002 Artists",
                                     "32003 Composers [tick]", "32004 Conductors",
                                     "32005 Lyricists", "32006 Orchestras"));
    EXPECT_TRUE(buildArtistViewMenu(-1)[0].tick);
    EXPECT_TRUE(buildArtistViewMenu(9)[0].tick); // any other view shows the contributors
    // Guards the way back from id to view: an entry whose id gives 0 would be a choice the menu
    // shows but cannot carry out.
    for (const MenuEntry& e : buildArtistViewMenu(1)) {
        // The separator has no view behind it and would fail the check.
        if (e.kind == MenuEntry::Kind::Item) {
            EXPECT_NE(artistViewOfCommand(e.id), 0) << e.id;
        }
    }
    // 0 means the id is no view command, so -1 can be the contributors' real value. 32005 gives
    // Lyricists, 17; 32007 lies one past the last entry, 32006, and gives 0.
    EXPECT_EQ(artistViewOfCommand(32005), 17);
    EXPECT_EQ(artistViewOfCommand(32001), -1);
    EXPECT_EQ(artistViewOfCommand(32007), 0);
}

TEST(PictureMenu, ByPictureState)
{
    // With neither entry applicable the menu is empty rather than greyed, so a caller can skip
    // showing it.
    EXPECT_TRUE(buildPictureMenu(false, false).empty());
    EXPECT_THAT(
        lines(buildPictureMenu(true, true)),
        testing::ElementsAre("32820 Open File Location (Ctrl O)", "33760 Save Image As..."));
    // Each flag is then tried alone, which ties the first to Open File Location and the second to
    // Save Image As.
    EXPECT_THAT(ids(buildPictureMenu(false, true)), testing::ElementsAre(33760));
    EXPECT_THAT(ids(buildPictureMenu(true, false)), testing::ElementsAre(32820));
}

SongMenuSong plainSong(int rating = 0, std::u16string artist = u"A")
{
    // Fields not set here keep their defaults, so the song is no seed, not recommended and not
    // marked as a duplicate; tests set the one field they are about.
    SongMenuSong song;
    song.rating = rating;
    song.artist = std::move(artist);
    return song;
}

// The lines of the common tail with the rating submenu, the given star entry ticked (-1 none).
std::vector<std::string> tail(bool several, int tickedRating, bool archive = false)
{
    // Kept in one place because these entries end the menu of any non-empty selection tested here.
    // A new common entry has to be added here once.
    std::vector<std::string> out;
    if (archive)
        out.push_back("32843 Archive Analysis Into Music");
    out.push_back("32834 Edit Tags... (Ctrl E)");
    out.push_back("32842 Copy/Move/Rename Files... (Ctrl M)");
    out.push_back(several ? "> Rate These Songs" : "> Rate This Song");
    const char* stars[] = {"*****", "****", "***", "**", "*", "- no rating -"};
    // Ids rise as ratings fall: entry i rates 5 - i, so 32847 is five stars and 32852 is no
    // rating. 5 - i runs from 5 to 0, so a tickedRating of -1 matches nothing.
    for (int i = 0; i < 6; ++i)
        out.push_back("  " + std::to_string(32847 + i) + " " + stars[i] +
                      (tickedRating == 5 - i ? " [tick]" : ""));
    return out;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    // The first list is taken by value, so it can be extended in place without touching the
    // caller's.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SongMenu, RatingTickedOnlyWhenCommon)
{
    // Two songs rated 3 tick three stars. With 3 and 4 there is no common rating and no entry is
    // ticked, though the submenu is still offered.
    SongMenuState s;
    s.songs = {plainSong(3), plainSong(3)};
    EXPECT_EQ(lines(buildSongMenu(s)), tail(true, 3));
    s.songs = {plainSong(3), plainSong(4)};
    EXPECT_EQ(lines(buildSongMenu(s)), tail(true, -1));
    s.songs = {plainSong(0), plainSong(0)}; // no rating is rating 0
    EXPECT_EQ(lines(buildSongMenu(s)), tail(true, 0));
    // An empty selection gives no menu at all, not even the common tail.
    EXPECT_TRUE(buildSongMenu(SongMenuState{}).empty());
    // Worked back from the id: 32847 is 5 and 32852 is 0. The next id, 32853, belongs to Select
    // Composer and must give no value instead of 0, since 0 would clear the rating.
    EXPECT_EQ(ratingOfCommand(32847), 5);
    EXPECT_EQ(ratingOfCommand(32852), 0);
    EXPECT_FALSE(ratingOfCommand(32853).has_value());
}

TEST(SongMenu, SingleLibrarySongWithPersonsAlbumStatusAndGenre)
{
    SongMenuState s;
    SongMenuSong song = plainSong(5);
    // Each of these two marks brings one entry: unanalyzable gives Reset Status, and analysed
    // gives Archive Analysis Into Music at the head of the tail.
    song.unanalyzable = true;
    song.analysed = true;
    s.songs = {song};
    s.openLocation = true;
    // Contributors view: the artist, composer and lyricist; the lyricist is the composer, so
    // offered once; the artist is already selected.
    s.persons = offeredPersons({{C::SelectArtist, 1, u"Ann", true},
                                {C::SelectComposer, 14, u"Bob", false},
                                {C::SelectConductor, 15, u"", false},
                                {C::SelectLyricist, 17, u"Bob", false},
                                {C::SelectOrchestra, 16, u"Band", false}},
                               -1);
    s.albumList = true;
    s.albumName = u"Blue";
    // An album already selected is still named but greyed, just like the selected artist.
    s.albumSelected = true;
    s.hideGenres = true;
    s.genreCount = 1;
    s.genreName = u"Jazz";
    // The conductor has an empty name and gets no entry. Reset Status and Hide Genre close the
    // song's own part, after the persons and the album.
    EXPECT_EQ(lines(buildSongMenu(s)),
              join({"32820 Open File Location (Ctrl O)", "32821 Song Information (Ctrl I)",
                    "32822 Select Artist: Ann [grey]", "32853 Select Composer: Bob",
                    "32856 Select Orchestra: Band", "32823 Select Album: Blue [grey]",
                    "32824 Reset Status", "32825 Hide Genre: Jazz"},
                   tail(false, 5, true)));
    // Under the composers view only the composer is offered; -embed off drops the archive entry.
    s.persons = offeredPersons(
        {{C::SelectArtist, 1, u"Ann", true}, {C::SelectComposer, 14, u"Bob", false}}, 14);
    s.openLocation = false;
    s.albumList = false;
    s.hideGenres = false;
    s.embed = false;
    // Takes Reset Status away. The song stays analysed, so the missing archive entry below is due
    // to embed alone.
    s.songs[0].unanalyzable = false;
    EXPECT_EQ(
        lines(buildSongMenu(s)),
        join({"32821 Song Information (Ctrl I)", "32853 Select Composer: Bob"}, tail(false, 5)));
}

TEST(SongMenu, RecommendedSongWithAndWithoutStoreLink)
{
    SongMenuState s;
    SongMenuSong song = plainSong();
    song.recommended = true;
    song.hasStoreLink = true;
    s.songs = {song};
    // Set on purpose: a recommended song shows neither its file location nor Song Information,
    // whatever this flag says.
    s.openLocation = true;
    EXPECT_EQ(lines(buildSongMenu(s)),
              join({"32826 View Web Page (CD can be purchased here)"}, tail(false, 0)));
    // Without a link nothing is left but the tail, and no separator is put before it.
    s.songs[0].hasStoreLink = false;
    EXPECT_EQ(lines(buildSongMenu(s)), tail(false, 0));
    // In a mix a recommended song has no mix entries either.
    s.mix = true;
    EXPECT_EQ(lines(buildSongMenu(s)), tail(false, 0));
}

TEST(SongMenu, MixEntries)
{
    SongMenuState s;
    s.mix = true;
    SongMenuSong included = plainSong(0, u"A");
    // A song already included cannot be liked more, so for a single one More Like This is greyed
    // while the other three mix entries stay usable.
    included.included = true;
    s.songs = {included};
    EXPECT_EQ(lines(buildSongMenu(s)), join({"32828 Less Like This", "32827 More Like This [grey]",
                                             "32861 Replace This Song", "32862 Replace This Artist",
                                             "-", "32821 Song Information (Ctrl I)"},
                                            tail(false, 0)));
    // A seed has no mix entries.
    SongMenuSong seed = plainSong();
    // A seed in a mix falls back to the menu of an ordinary song, starting with Song Information.
    seed.seed = true;
    s.songs = {seed};
    EXPECT_EQ(lines(buildSongMenu(s))[0], "32821 Song Information (Ctrl I)");
    // Several: a seed and two songs of different artists, one not included.
    s.songs = {seed, included, plainSong(0, u"B")};
    // The seed is passed over and one remaining song is not included, so More Like This is usable.
    // Artists A and B make the last entry plural. Song Information is missing because it needs a
    // single song.
    EXPECT_EQ(lines(buildSongMenu(s)),
              join({"32828 Less Like This", "32827 More Like This", "32861 Replace These Songs",
                    "32862 Replace These Artists", "-"},
                   tail(true, 0)));
    // Two songs by the same artist: the artist entry, at index 3, counts artists and not songs, so
    // it stays singular.
    s.songs = {included, plainSong(0, u"A")};
    EXPECT_EQ(lines(buildSongMenu(s))[3], "32862 Replace This Artist");
    // With seeds alone the whole mix group goes, its separator included.
    s.songs = {seed, seed};
    EXPECT_EQ(lines(buildSongMenu(s)), tail(true, 0));
}

TEST(SongMenu, DuplicatesListAndSeveralSongs)
{
    SongMenuState s;
    s.duplicatesList = true;
    SongMenuSong ignored = plainSong();
    // A duplicate that is already ignored leaves nothing to do, so the entry is greyed but kept.
    ignored.ignoredDuplicate = true;
    s.songs = {ignored};
    EXPECT_EQ(lines(buildSongMenu(s)),
              join({"32832 Ignore This Duplicate [grey]", "-", "32821 Song Information (Ctrl I)"},
                   tail(false, 0)));
    // Several: the separator waits for the group that follows.
    SongMenuSong broken = plainSong();
    broken.unanalyzable = true;
    // One song not yet ignored is enough to enable the entry for the selection, and one
    // unanalyzable song is enough for Reset Status.
    s.songs = {ignored, broken};
    s.hideGenres = true;
    // With two genres no single name fits, so the entry becomes "Hide Genres" and genreName is not
    // used.
    s.genreCount = 2;
    EXPECT_EQ(lines(buildSongMenu(s)), join({"32832 Ignore These Duplicates", "-",
                                             "32824 Reset Status", "32825 Hide Genres"},
                                            tail(true, 0)));
    // Now both songs are ignored and the entry is greyed. With no group in between, the separator
    // stands directly before the tail.
    s.songs = {ignored, ignored};
    s.hideGenres = false;
    EXPECT_EQ(lines(buildSongMenu(s)),
              join({"32832 Ignore These Duplicates [grey]", "-"}, tail(true, 0)));
    // One genre gathered from several songs names it.
    s.duplicatesList = false;
    s.hideGenres = true;
    s.genreCount = 1;
    s.genreName = u"Pop";
    EXPECT_EQ(lines(buildSongMenu(s)), join({"32825 Hide Genre: Pop"}, tail(true, 0)));
}

} // namespace
} // namespace sonavix
