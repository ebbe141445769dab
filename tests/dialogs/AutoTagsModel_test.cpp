/*
 * Tests the automatic tagging model without a window. Most tests open it with songs, set
 * patternText, call applyPattern and read the outcome from the proposals, the cell texts, the
 * status line or the last message. In Mode::Files a pattern turns tags into new paths; in
 * Mode::Tags it works the other way and reads field values out of a path or a source text.
 * Settings carry over from one opening to the next within a test, so tests that reopen the model
 * set what they depend on first. The last test covers the panel's sizing functions, which need no
 * model.
 */
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "skin/rules/FrameGeometry.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tests/dialogs/AutoTagsFixture.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
using Mode = AutoTagsMode;

class AutoTagsModelTest : public AutoTagsFixture {
protected:
    // Clearing the history keeps open from applying a remembered pattern, so the proposals and
    // messages come from the given pattern alone. Each call reopens the model, which lets a test
    // call this repeatedly.
    void applyFilePattern(const std::vector<Song*>& songs, const std::u16string& pattern)
    {
        settings.filePatternHistory.clear();
        autoTags.open(songs, {}, Mode::Files);
        autoTags.patternText = pattern;
        autoTags.applyPattern();
    }
    // An empty result means that no dialog was shown, so a table can expect u"" where a pattern is
    // accepted.
    std::u16string lastMessage() const
    {
        return dialogs.calls.empty() ? u"" : dialogs.calls.back().text;
    }
    std::u16string dirText() const { return utf8ToWide(dir.path().string()); }
};

TEST_F(AutoTagsModelTest, FilePatternsMakeNewPaths)
{
    Song* help = addTagged("in/help.mp3", "Help", "Beatles", "Help", 1);
    const std::u16string d = dirText();
    struct Case {
        std::u16string pattern;
        std::vector<std::u16string> proposed;
        bool renameOnly;
        std::u16string message;
    };
    // The song has artist Beatles, title Help and track 1, so %0t gives 01. A refused pattern
    // leaves no proposals and does not count as a rename, and %composer is refused just like a key
    // that does not exist.
    const Case cases[] = {
        // A bare name keeps the folder and gets the extension.
        {u"%artist - %title", {d + u"/in/Beatles - Help.mp3"}, true, u""},
        // A full path that already ends in the extension key (any case) gets nothing more.
        {d + u"/Music/%artist/%0t %title.%EXT", {d + u"/Music/Beatles/01 Help.mp3"}, false, u""},
        {u"Music/%artist/%title",
         {},
         false,
         u"Relative paths are not supported. Please, specify full path."},
        {u"%nosuchkey", {}, false, u"Invalid pattern."},
        {u"%composer", {}, false, u"Invalid pattern."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.pattern));
        // Forget the previous case's message, or an accepted pattern would appear to have failed.
        dialogs.calls.clear();
        applyFilePattern({help}, c.pattern);
        EXPECT_EQ(newValues(), c.proposed);
        EXPECT_EQ(autoTags.renameOnly(), c.renameOnly);
        EXPECT_EQ(lastMessage(), c.message);
    }
}

TEST_F(AutoTagsModelTest, PercentInAFolderNameIsNoKey)
{
    Song* song = addTagged("100%artist/a.mp3", "Help", "Beatles", "Help");
    applyFilePattern({song}, u"%title");
    // The song's folder is kept literally and only the pattern is expanded. Otherwise the folder
    // would turn into "100Beatles".
    EXPECT_THAT(newValues(), ElementsAre(dirText() + u"/100%artist/Help.mp3"));
}

// Tag values must not add or climb folder levels. The slash in "/etc" becomes an underscore, and
// the title ".." becomes a single underscore before the extension is added.
TEST_F(AutoTagsModelTest, DotOnlyFieldsNameNoFolder)
{
    Song* song = addTagged("a.mp3", "..", "/etc", "Help");
    applyFilePattern({song}, dirText() + u"/out/%artist/%title");
    EXPECT_THAT(newValues(), ElementsAre(dirText() + u"/out/_etc/_.mp3"));
}

TEST_F(AutoTagsModelTest, OnlySongsAlreadyInPlaceCountAsMatching)
{
    Song* a = addTagged("Ann - One.mp3", "One", "Ann", "X", 1);
    Song* b = addTagged("b.mp3", "Two", "Bob", "X", 2);
    Song* c = addTagged("c.mp3", "Three", "Cid", "X", 3);
    // Track 0 writes no track frame, so %0t has nothing to stand for in this song.
    Song* noTrack = addTagged("d.mp3", "Four", "Dan", "X");
    applyFilePattern({a, b, c}, u"%artist - %title");
    // "Ann - One.mp3" is already the name that the pattern gives a, so only b and c get proposals
    // and a is the one file counted as matching.
    EXPECT_EQ(autoTags.proposals().size(), 2u);
    EXPECT_EQ(autoTags.statusText(), u"1 file already matches the pattern");
    // A song whose pattern lacks a field gets no proposal, and it does not match either.
    applyFilePattern({b, noTrack}, u"%0t %title");
    // The single proposal is b's, with 02 for its track.
    EXPECT_EQ(autoTags.proposals().size(), 1u);
    EXPECT_EQ(autoTags.statusText(), u"");
    // Opened with the current paths as the list (new values empty): nothing matches.
    settings.filePatternHistory.clear();
    autoTags.open({a}, {{a->fullPath(), u"Ann - One.mp3", SongField::Album, u"", u"", 1}},
                  Mode::Files);
    EXPECT_EQ(autoTags.statusText(), u"");
    EXPECT_EQ(autoTags.cellText(0, kColumnOldFile), a->fullPath());
    EXPECT_EQ(autoTags.cellText(0, kColumnNewFile), u"");
}

TEST_F(AutoTagsModelTest, HistoriesKeepFiveMostRecentFirst)
{
    Song* song = addTagged("a.mp3", "T", "A", "B");
    autoTags.open({song}, {}, Mode::Tags);
    // Six patterns go through a history of five, so the oldest, %a1, drops out.
    for (const char16_t* p : {u"%a1", u"%a2", u"%a3", u"%a4", u"%a5", u"%a6"}) {
        autoTags.patternText = p;
        autoTags.applyPattern();
    }
    EXPECT_THAT(settings.tagPatternHistory, ElementsAre(u"%a6", u"%a5", u"%a4", u"%a3", u"%a2"));
    // A pattern that is already remembered moves to the front and is not added twice, so the
    // length stays at five.
    autoTags.patternText = u"%a4";
    autoTags.applyPattern();
    EXPECT_THAT(settings.tagPatternHistory, ElementsAre(u"%a4", u"%a6", u"%a5", u"%a3", u"%a2"));
    // An empty pattern is not remembered and switches the apply command off.
    autoTags.patternText = u"";
    autoTags.applyPattern();
    EXPECT_EQ(settings.tagPatternHistory.size(), 5u);
    EXPECT_FALSE(autoTags.applyPatternEnabled());
    // The next opening shows the latest pattern; mode Files applies its own at once.
    settings.filePatternHistory = {u"%title"};
    autoTags.open({song}, {}, Mode::Files);
    EXPECT_EQ(autoTags.patternText, u"%title");
    // There was no call to applyPattern after this opening; open itself expanded the remembered
    // pattern.
    EXPECT_THAT(newValues(), ElementsAre(dirText() + u"/T.mp3"));
}

TEST_F(AutoTagsModelTest, TagPatternsReadPathsAndTags)
{
    Song* help = addTagged("Beatles/Help/01 - Help.mp3", "Help", "beatles", "Help", 1);
    Song* joined = addTagged("x.mp3", "Beatles - Help", "Someone", "Help");
    struct Case {
        Song* song;
        std::u16string source; // empty: read the path
        std::u16string pattern;
        bool ignoreCase;
        std::vector<std::u16string> proposed; // field caption: old -> new
    };
    // The first two cases differ only in ignoreCase: the path says Beatles and the tag beatles,
    // which is a change only when case counts. Album, title and track 01 agree with the tags and
    // give no proposal. In the third case the title "Beatles - Help" is the text being read, and
    // it is split at " - ".
    const Case cases[] = {
        {help, u"", u"%artist/%album/%0t - %title", true, {}},
        {help, u"", u"%artist/%album/%0t - %title", false, {u"Artist: beatles -> Beatles"}},
        {joined,
         u"%title",
         u"%artist - %title",
         false,
         {u"Artist: Someone -> Beatles", u"Title: Beatles - Help -> Help"}},
        // Too deep for the path: nothing.
        {help, u"", u"%a/%a/%a/%a/%a/%a/%a/%a/%a/%a/%a/%a/%title", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.pattern));
        // The source text is used only while showSource is on; otherwise the pattern reads the
        // path.
        settings.showSource = !c.source.empty();
        settings.ignoreCase = c.ignoreCase;
        autoTags.open({c.song}, {}, Mode::Tags);
        // Both texts are set after open, because opening fills in the pattern from the history.
        autoTags.sourceText = c.source;
        autoTags.patternText = c.pattern;
        // True means that the pattern could be used, even when it proposes nothing. An invalid
        // source pattern returns false, as checked after the loop.
        EXPECT_TRUE(autoTags.applyPattern());
        std::vector<std::u16string> got;
        for (int row = 0; row < static_cast<int>(autoTags.proposals().size()); ++row)
            got.push_back(autoTags.cellText(row, kColumnField) + u": " +
                          autoTags.cellText(row, kColumnOldValue) + u" -> " +
                          autoTags.cellText(row, kColumnNewValue));
        EXPECT_EQ(got, c.proposed);
    }
    settings.showSource = true;
    autoTags.sourceText = u"%lyricist";
    autoTags.patternText = u"%title";
    EXPECT_FALSE(autoTags.applyPattern());
    EXPECT_EQ(lastMessage(), u"Invalid source pattern.");
}

TEST_F(AutoTagsModelTest, StatusLineCountsProposalsAndSongs)
{
    Song* a = addTagged("a.mp3", "T", "A", "B");
    Song* b = addTagged("b.mp3", "T", "A", "B");
    const TagProposal p{a->fullPath(), u"a.mp3", SongField::Title, u"T", u"U", 1};
    struct Case {
        std::vector<Song*> songs;
        size_t proposals;
        std::u16string status;
    };
    // Without proposals the line counts songs. With them it counts rows, and a lone song is called
    // "selected song" without a number. All rows here belong to a, yet the last case still says 2
    // songs, since the selection is what counts.
    const Case cases[] = {
        {{a}, 0, u"1 song"},
        {{a, b}, 0, u"2 songs"},
        {{a}, 1, u"1 change recommended for selected song"},
        {{a, b}, 1, u"1 change recommended for 2 selected songs"},
        {{a}, 3, u"3 changes recommended for selected song"},
        {{a, b}, 3, u"3 changes recommended for 2 selected songs"},
    };
    for (const Case& c : cases) {
        autoTags.open(c.songs, std::vector<TagProposal>(c.proposals, p), Mode::Tags);
        EXPECT_EQ(autoTags.statusText(), c.status);
    }
    // Row 2 is named twice but removed once: three rows less rows 0 and 2 leave one.
    autoTags.deleteRows({0, 2, 2});
    EXPECT_EQ(autoTags.statusText(), u"1 change recommended for 2 selected songs");
}

TEST_F(AutoTagsModelTest, MarksSortingAndMenus)
{
    Song* a = addTagged("a.mp3", "T", "A", "B");
    std::vector<TagProposal> list;
    for (const char16_t* name : {u"c", u"a", u"b"})
        list.push_back({a->fullPath(), name, SongField::Title, u"T", name, 1});
    // All three rows start checked, so there is nothing left to select and only clearing is
    // offered.
    autoTags.open({a}, list, Mode::Tags);
    EXPECT_FALSE(autoTags.selectAllEnabled());
    EXPECT_TRUE(autoTags.clearAllEnabled());
    // Clears the mark of "a". With mixed marks both commands are available, and one checked row is
    // enough for applying.
    autoTags.toggleMarks({1});
    EXPECT_TRUE(autoTags.selectAllEnabled());
    EXPECT_TRUE(autoTags.applyEnabled());

    // "Apply": unchecked first, then checked first; equal rows keep their order.
    EXPECT_THAT(autoTags.sortByColumn(kColumnApply), ElementsAre(1, 0, 2));
    // The sort returned the old row number for each new place: 1, 0, 2 turns c, a, b into a, c, b.
    // A caller can use this to carry its selection along.
    EXPECT_THAT(newValues(), ElementsAre(u"a", u"c", u"b"));
    // Sorting by the same column again reverses the direction. The checked rows c and b keep their
    // order from the previous sort.
    autoTags.sortByColumn(kColumnApply);
    EXPECT_FALSE(autoTags.sortAscending());
    EXPECT_THAT(newValues(), ElementsAre(u"c", u"b", u"a"));
    // A different column starts ascending again.
    autoTags.sortByColumn(kColumnNewValue);
    EXPECT_THAT(newValues(), ElementsAre(u"a", u"b", u"c"));

    using E = AutoTagsModel::MenuEntry;
    // Two selected rows, both checked: only "Clear All".
    EXPECT_THAT(autoTags.contextMenu({1, 2}, 1), ElementsAre(E::ClearAll));
    // Row 0 is the unchecked "a" and row 1 the checked "b", so both entries have something to do.
    EXPECT_THAT(autoTags.contextMenu({0, 1}, 1), ElementsAre(E::SelectAll, E::ClearAll));
    EXPECT_TRUE(autoTags.runMenuEntry(E::SelectAll, {0, 1}, 1));
    EXPECT_FALSE(autoTags.selectAllEnabled());
    // One row: the song's entries, "Open File Location" while the main library is shown.
    Song* shown = nullptr;
    autoTags.hooks.showSongProperties = [&](Song* song) { shown = song; };
    EXPECT_THAT(autoTags.contextMenu({0}, 0), ElementsAre(E::OpenFileLocation, E::SongInformation));
    std::vector<std::u16string> opened;
    // Records what would be opened, so the test starts no desktop program. Returning true reports
    // success.
    autoTags.hooks.openInDesktop = [&](const std::u16string& what) {
        opened.push_back(what);
        return true;
    };
    EXPECT_TRUE(autoTags.runMenuEntry(E::OpenFileLocation, {0}, 0));
    EXPECT_TRUE(autoTags.runMenuEntry(E::SongInformation, {0}, 0));
    EXPECT_EQ(shown, a);
    EXPECT_TRUE(autoTags.openHelp());
    EXPECT_EQ(opened.size(), 2u);
    // The entry opens the song's folder, not the song file.
    EXPECT_EQ(opened[0], dirText());
    EXPECT_TRUE(opened[1].ends_with(u"help/tagfixing.html"));
    // A row whose song is not in the library has no menu.
    autoTags.open({a}, {{u"/nowhere/x.mp3", u"x.mp3", SongField::Title, u"", u"y", 1}}, Mode::Tags);
    EXPECT_TRUE(autoTags.contextMenu({0}, 0).empty());

    EXPECT_TRUE(autoTags.editNewValue(0, u"typed"));
    EXPECT_EQ(autoTags.cellText(0, kColumnNewValue), u"typed");
    // The proposal stays listed, but with no row checked there is nothing to apply.
    autoTags.clearAll();
    EXPECT_FALSE(autoTags.applyEnabled());
}

TEST(AutoTagsSizing, EdgesAndLimits)
{
    // The corner reaches further in than the edges: 783, 433 lies 17 pixels from both sides and
    // still counts as the corner, while an edge takes the 6 pixels from 794 or 444 on, and 793 is
    // already outside.
    struct Case {
        int x, y;
        PanelZone zone;
    };
    // An 800 x 450 panel with a margin of 12.
    for (const Case c :
         {Case{799, 449, PanelZone::Corner}, Case{783, 433, PanelZone::Corner},
          Case{794, 100, PanelZone::RightEdge}, Case{100, 444, PanelZone::BottomEdge},
          Case{793, 100, PanelZone::None}, Case{400, 200, PanelZone::None}})
        EXPECT_EQ(panelZone(c.x, c.y, 800, 450, 12), c.zone) << c.x << "," << c.y;
    // The width is below the minimum and is raised to 600; the height exceeds the given limit and
    // is cut to 1080.
    int w = 100, h = 5000;
    clampAutoTagsSize(w, h, 1920, 1080);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 1080);
}

} // namespace
} // namespace sonavix::test
