/*
 * Checks the rules behind the search panel, the message list and the chooser without opening a
 * window. Placement and layout are exercised as plain functions from rectangles and metrics to
 * rectangles, mostly with numbers that sit just on either side of a limit. The results model is
 * fed songs, albums and artists from a library, then asked for row texts, marks and the measure
 * built from them. Its removal hook is also run from a second thread while rows are being read.
 */
#include "dialogs/models/ListDialogsLayout.h"
#include "dialogs/models/SearchPanelModel.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>
#include <thread>

namespace sonavix {
namespace {

// Main window inner rectangle 100..600 x 100..700 on a 1600 x 1000 screen.
PanelSurroundings around(bool multiscreen = false)
{
    PanelSurroundings a;
    a.mainInner = {100, 100, 600, 700};
    a.screen = {1600, 1000};
    a.multiscreen = multiscreen;
    a.minWidth = 300;
    return a;
}

// Builds a rectangle from a corner and a size, so right and bottom lie one past the last pixel:
// at(610, 111) is {610, 111, 910, 411}.
Rect at(int left, int top, int width = 300, int height = 300)
{
    return {left, top, left + width, top + height};
}

// One row of the table: the proposed rectangle and dock state go in, the placed ones are expected
// out. The multiscreen flag comes last with a default, so most rows can leave it out.
struct PlaceCase {
    const char* what;
    Rect proposed;
    bool sizeChanges;
    PanelDock dock;
    Rect rect;
    PanelDock dockAfter;
    bool multiscreen = false;
};

// A plain move may snap but leaves the dock state as it was; only the rows that change the size
// dock or undock the panel.
TEST(SearchPanelPlace, RulesTable)
{
    const PanelDock free;
    // Offsets run from the main window's top left corner to the panel's: 599 - 100 = 499 and 100 -
    // 100 = 0.
    const PanelDock right{DockSide::Right, 499, 0};
    // Snapping overlaps the main window by one pixel: a left edge at 610 goes to 599, and on the
    // left side a right edge at 105 goes to 101. Top 111 is 11 from 100 and aligns. The clamp
    // keeps 160 pixels of width and 100 of height on the screen, so the left limit is 160 - 300 =
    // -140 and the right one 1600 - 160 = 1440. The left and above rows need multiscreen, or the
    // clamp would override -199.
    const PlaceCase cases[] = {
        // main window snapping: right side, top aligned within 12
        {"right edge, top aligned", at(610, 111), false, free, at(599, 100), free},
        {"right edge, bottom aligned", at(590, 395), false, free, at(599, 400), free},
        {"right edge without vertical overlap", at(605, 720), false, free, at(605, 720), free},
        {"below, left aligned", at(108, 711), false, free, at(100, 699), free},
        {"below, right aligned", at(305, 689), false, free, at(300, 699), free},
        {"left side, top aligned", at(-195, 89, 300, 300), false, free, at(-199, 100), free, true},
        {"above, left aligned", at(95, -190, 300, 300), false, free, at(100, -199), free, true},
        // the screen's edges: 11 snaps, 12 does not
        {"screen left at 11", at(11, 300), false, free, at(0, 300), free},
        {"screen left at 12", at(12, 300), false, free, at(12, 300), free},
        {"screen right at 11", at(1289, 300), false, free, at(1300, 300), free},
        {"screen top at -11 (multiscreen)", at(800, -11), false, free, at(800, 0), free, true},
        {"screen bottom at 12", at(800, 688), false, free, at(800, 688), free},
        {"screen bottom at 11", at(800, 689), false, free, at(800, 700), free},
        {"no screen snap while docked", at(11, 300), false, right, at(11, 300), right},
        // the screen clamp and -multiscreen
        {"clamp left", at(-500, 300), false, free, at(-140, 300), free},
        {"clamp right", at(1500, 300), false, free, at(1440, 300), free},
        {"clamp top", at(800, -50), false, free, at(800, 0), free},
        {"clamp bottom", at(800, 950), false, free, at(800, 900), free},
        {"multiscreen leaves the screen", at(-500, 950), false, free, at(-500, 950), free, true},
        // sizes: the minimum, the screen's, and docking afresh after a resize
        {"minimum size", at(800, 300, 100, 100), true, free, at(800, 300, 300, 220), free},
        {"screen-sized at most", at(0, 0, 2000, 1200), true, free, at(0, 0, 1600, 1000), free},
        {"resize docks on the right",
         at(605, 150, 320, 320),
         true,
         free,
         at(599, 150, 320, 320),
         {DockSide::Right, 499, 50}},
        {"resize docks below",
         at(150, 705, 320, 250),
         true,
         free,
         at(150, 699, 320, 250),
         {DockSide::Below, 50, 599}},
        {"resize away undocks", at(800, 150, 320, 320), true, right, at(800, 150, 320, 320), free},
        {"a move keeps the dock state", at(800, 150), false, right, at(800, 150), right},
    };
    for (const PlaceCase& c : cases) {
        const PanelPlace place =
            placeSearchPanel(c.proposed, c.sizeChanges, c.dock, around(c.multiscreen));
        EXPECT_EQ(place.rect, c.rect) << c.what << ": " << place.rect.left << "," << place.rect.top
                                      << " " << place.rect.width() << "x" << place.rect.height();
        EXPECT_EQ(place.dock, c.dockAfter) << c.what;
    }
}

TEST(SearchPanelPlace, EdgeConditionDecidesAlone)
{
    // The left edge is near the main window's right edge but there is no vertical overlap:
    // that case decides alone and does not snap.
    // (The below case would have snapped it.)
    PanelSurroundings big = around(true);
    // On the usual screen the panel's bottom, 705 + 300 = 1005, would be 5 from the screen's edge
    // at 1000 and snap to it. The larger screen leaves the main window's rule as the only one in
    // reach.
    big.screen = {3000, 3000};
    const Rect proposed = at(595, 705);
    const PanelPlace place = placeSearchPanel(proposed, false, {}, big);
    EXPECT_EQ(place.rect, proposed);
}

TEST(SearchPanelPlace, DockedPanelFollowsTheMainWindow)
{
    const PanelDock dock{DockSide::Right, 499, 50};
    // The new corner plus the offsets gives 300 + 499 = 799 and 200 + 50 = 250; the size is
    // untouched. A free panel, as in the next check, comes back unchanged.
    EXPECT_EQ(dockedPanelRect(at(599, 150), dock, {300, 200, 800, 800}), at(799, 250));
    EXPECT_EQ(dockedPanelRect(at(10, 10), {}, {300, 200, 800, 800}), at(10, 10));
}

TEST(SearchPanelPlace, SizesAndTemplate)
{
    // The width grows with the buttons: 3 x 110 + 2 x 12 = 354. The same sum for 80 is 264, so the
    // floor of 300 applies.
    EXPECT_EQ(searchPanelMinWidth(80, 12), 300);
    EXPECT_EQ(searchPanelMinWidth(110, 12), 354);
    // 200 x 160 dialog units at 10, 10 with a font 7 wide on average and 16 high
    EXPECT_EQ(searchPanelTemplateRect(7, 16), (Rect{17, 20, 17 + 350, 20 + 320}));
}

TEST(SearchPanelLayoutRules, ControlsAndZones)
{
    SearchPanelMetrics m;
    m.width = 400;
    m.height = 300;
    m.margin = 12;
    m.minButtonWidth = 80;
    m.labelWidth = 40;
    m.checkWidth = 200;
    m.radioWidth = 90;
    SearchPanelLayout l = searchPanelLayout(m);
    EXPECT_EQ(l.searchArea, (Rect{52, 18, 298, 47}));
    // The shown radios are centred as a group: (400 - 3 x 90) / 2 = 65 is where the first begins.
    EXPECT_EQ(l.radios[0], (Rect{65, 52, 155, 72}));
    EXPECT_EQ(l.radios[1], (Rect{155, 52, 245, 72}));
    EXPECT_EQ(l.radios[2], (Rect{245, 52, 335, 72}));
    EXPECT_EQ(l.resultsArea, (Rect{12, 72, 388, 228}));
    EXPECT_EQ(l.checkBox, (Rect{100, 233, 300, 253}));
    // With albums hidden two radios remain and start at (400 - 180) / 2 = 110. The last keeps
    // index 2 but moves up beside the first, and the results gain the 30 pixels freed by the check
    // box.
    m.albumsShown = false;
    m.checkShown = false;
    l = searchPanelLayout(m);
    EXPECT_EQ(l.radios[0], (Rect{110, 52, 200, 72}));
    EXPECT_EQ(l.radios[2], (Rect{200, 52, 290, 72}));
    EXPECT_EQ(l.resultsArea.bottom, 258);

    // The corner reaches further than the edges: a point 10 pixels from both sides is in it, while
    // along one side 5 pixels away counts and 7 does not.
    EXPECT_EQ(panelZone(390, 290, 400, 300, 12), PanelZone::Corner);
    EXPECT_EQ(panelZone(395, 100, 400, 300, 12), PanelZone::RightEdge);
    EXPECT_EQ(panelZone(100, 295, 400, 300, 12), PanelZone::BottomEdge);
    EXPECT_EQ(panelZone(393, 100, 400, 300, 12), PanelZone::None);
}

class SearchModelTest : public testing::Test {
protected:
    Song* add(const std::u16string& title, const std::u16string& artist,
              const std::u16string& album, const std::u16string& path)
    {
        test::SongDraft draft;
        draft.title = title;
        draft.artist = artist;
        draft.album = album;
        draft.path = path;
        return test::addSong(library, draft);
    }
    // The artist takes ownership of the profile. The measure test compares profile addresses, so
    // the value merely gives each profile different content.
    static void giveProfile(Artist* artist, double first)
    {
        auto p = std::make_unique<Profile>();
        p->value[0] = first;
        artist->setCurrentProfile(std::move(p));
    }
    Library library;
};

TEST_F(SearchModelTest, RowTexts)
{
    Song* a = add(u"One", u"Band", u"Mixed", u"/m/1.mp3");
    Song* b = add(u"Two", u"Other", u"Mixed", u"/m/2.mp3");
    Song* c = add(u"Three", u"miscellaneous", u"Solo", u"/m/3.mp3");
    Song* d = add(u"Four", u"VARIOUS ARTISTS", u"Solo2", u"/m/4.mp3");
    Song* e = add(u"Five", u"", u"Nameless", u"/m/5.mp3");
    EXPECT_EQ(searchRowText(*a->artist), u"Band");
    // Two artists share this album, so the row names no single one; an album whose artist is empty
    // gets the same wording.
    EXPECT_EQ(searchRowText(*a->album()), u"Mixed (Various Artists)");
    EXPECT_EQ(searchRowText(*c->album()), u"Solo (miscellaneous)");
    EXPECT_EQ(searchRowText(*e->album()), u"Nameless (Various Artists)");
    EXPECT_EQ(searchRowText(*b), u"Two (Other)");
    // A song row drops the bracket when the artist is empty or a catch-all name, compared without
    // regard to case. The album row above still shows such a name.
    EXPECT_EQ(searchRowText(*c), u"Three");
    EXPECT_EQ(searchRowText(*d), u"Four");
    EXPECT_EQ(searchRowText(*e), u"Five");

    SearchPanelModel model;
    SearchResults results;
    results.kind = SearchKind::Songs;
    results.songs = {a, b};
    model.setResults(results);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowText(1), u"Two (Other)");
    EXPECT_EQ(model.rowText(2), u"");
    // The two songs are still in the results, but a kind outside the known ones selects no list,
    // so there are no rows.
    results.kind = static_cast<SearchKind>(5);
    model.setResults(results);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SearchModelTest, MarksBuildTheMeasure)
{
    Artist* context = add(u"a", u"Context", u"A1", u"/m/a.mp3")->artist;
    Artist* x = add(u"b", u"X", u"A2", u"/m/b.mp3")->artist;
    Artist* y = add(u"c", u"Y", u"A3", u"/m/c.mp3")->artist;
    Artist* bare = add(u"d", u"NoProfile", u"A4", u"/m/d.mp3")->artist;
    giveProfile(context, 1);
    giveProfile(x, 2);
    giveProfile(y, 3);

    SearchPanelModel model;
    SearchResults results;
    results.kind = SearchKind::Artists;
    results.artists = {x, y, bare};
    results.contextArtist = context;
    model.setResults(results);
    EXPECT_TRUE(model.canMarkMore(0));
    model.markMore(0);
    // An artist already in the more-like list cannot be added again, which keeps the list free of
    // duplicates.
    EXPECT_FALSE(model.canMarkMore(0));
    model.markMore(1);
    model.markMore(2);
    // The two lists exclude each other, so marking a row the other way takes it out of its former
    // list.
    model.markLess(1); // moves Y from the more-like list to the less-like list
    EXPECT_EQ(model.markTexts(true), (std::vector<std::u16string>{u"X", u"NoProfile"}));
    EXPECT_EQ(model.markTexts(false), (std::vector<std::u16string>{u"Y"}));
    NearestProfileMeasure measure;
    model.fillMeasure(measure);
    // The context comes first, then the marked artists. The one without a profile is listed among
    // the marks but adds nothing to the measure.
    EXPECT_EQ(measure.targets,
              (std::vector<const Profile*>{context->currentProfile(), x->currentProfile()}));
    EXPECT_EQ(measure.avoided, (std::vector<const Profile*>{y->currentProfile()}));

    // refined results keep context and marks; a new context empties them
    SearchResults refined;
    refined.artists = {y};
    model.setResultsForCurrentKind(refined);
    EXPECT_EQ(model.rowCount(), 1);
    // Marks are kept apart from the rows: refining to Y alone leaves one row, and the less-like
    // mark survives the change.
    EXPECT_EQ(model.markTexts(false).size(), 1u);
    results.contextArtist = x;
    model.setResults(results);
    EXPECT_TRUE(model.markTexts(true).empty());
    EXPECT_TRUE(model.markTexts(false).empty());
    // without a context nothing is marked
    model.clear(SearchKind::Artists);
    model.setResults([&] {
        SearchResults plain;
        plain.kind = SearchKind::Artists;
        plain.artists = {x};
        return plain;
    }());
    model.markMore(0);
    EXPECT_TRUE(model.markTexts(true).empty());
}

TEST_F(SearchModelTest, RemovalHooks)
{
    Song* s1 = add(u"a", u"A", u"Al1", u"/m/a.mp3");
    Song* s2 = add(u"b", u"B", u"Al2", u"/m/b.mp3");
    SearchPanelModel model;
    SearchResults results;
    results.kind = SearchKind::Albums;
    results.albums = {s1->album(), s2->album()};
    results.contextAlbum = s2->album();
    model.setResults(results);
    // Marks the album that is removed below, so its removal has a mark to take away as well as a
    // row.
    model.markLess(0);
    EXPECT_FALSE(model.remove(s1)); // not a result of this kind
    EXPECT_TRUE(model.remove(s1->album()));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.markTexts(false).empty());
    EXPECT_TRUE(model.remove(s2->album())); // the context: everything goes
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasContext());
    // Everything went with the context, so a second removal of the same album finds nothing and
    // says so.
    EXPECT_FALSE(model.remove(s2->album()));

    // hooks from another thread while rows are read
    results.kind = SearchKind::Songs;
    // The same results object is reused, so the album context has to be reset before it serves as
    // a plain list of songs.
    results.contextAlbum = nullptr;
    results.songs = {s1, s2};
    model.setResults(results);
    std::thread hook([&] { model.remove(s1); });
    // Rows 0, 1 and 2 are read in turn, so the loop also asks past the end. The texts are ignored
    // because they depend on how the threads interleave; the checks wait for the join.
    for (int i = 0; i < 100; ++i)
        (void)model.rowText(i % 3);
    hook.join();
    EXPECT_EQ(model.rowText(0), u"b (B)");
    EXPECT_EQ(model.rowText(1), u"");
}

TEST(SearchButtons, EnabledWhileARowIsSelected)
{
    EXPECT_FALSE(searchTakeOverEnabled(0));
    EXPECT_TRUE(searchTakeOverEnabled(1));
    EXPECT_TRUE(searchTakeOverEnabled(40));
}

// A font 16 pixels high whose texts are 7 pixels a character.
class FakeMeasure : public TextMeasure {
public:
    // Counts UTF-16 units, so the expected widths can be worked out by hand: "three" is 5 x 7 =
    // 35.
    TextExtent extent(std::u16string_view text) const override
    {
        return {static_cast<int>(text.size()) * 7, 16};
    }
    int fontHeight() const override { return 16; }
};

TEST(ListDialogs, MessageListSize)
{
    const FakeMeasure measure;
    const std::vector<std::u16string> three{u"one", u"two", u"three"};
    // 3 x (16 + 4) + 2 x 10 + 70
    EXPECT_EQ(messageListSize(measure, three, 40, 10), (Size{250 + 40 + 20, 150}));
    const std::vector<std::u16string> wide{std::u16string(60, u'x')};
    // 60 x 7 = 420 exceeds the least inner width of 290, and the label is not added to it.
    EXPECT_EQ(messageListSize(measure, wide, 40, 10).width, 420 + 20);
    // Without texts the height keeps its fixed parts: 2 x 10 + 70 = 90.
    EXPECT_EQ(messageListSize(measure, {}, 40, 10), (Size{310, 90}));
    EXPECT_EQ(messageListBoxRect({310, 150}, 10, 40), (Rect{50, 70, 300, 100}));
    // The prompt is centred on the box beside it: the box is 30 high, so (30 - 16) / 2 = 7 puts
    // its top at 70 + 7 = 77.
    EXPECT_EQ(messageListPromptRect({310, 150}, 10, 40, 16), (Rect{10, 77, 50, 93}));
}

TEST(ListDialogs, ChooserLayout)
{
    EXPECT_EQ(chooserPanelRect(12), (Rect{12, 32, 288, 196}));
    // The prompt sits directly on the panel: its bottom is the panel's top at 32, and its top is
    // one text height of 16 above that.
    EXPECT_EQ(chooserPromptRect(12, 16), (Rect{17, 16, 288, 32}));
    EXPECT_EQ(chooserColumnWidth(0), 100);
    // The padding is 10, giving 57 + 10 = 67. A width of 0 means there was nothing to measure and
    // yields 100, not 10.
    EXPECT_EQ(chooserColumnWidth(57), 67);
}

} // namespace
} // namespace sonavix
