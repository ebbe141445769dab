/*
 * Tests the options model without any window, together with the rules it uses for page numbers,
 * number fields, player lists, layout, column lists, folders and thread limits. The OptionsRules
 * tests call these rules directly. The OptionsModelTest cases open the model on a shared client,
 * edit controls by id and press numbered buttons, 36 for OK and 37 for Cancel, before comparing
 * the client's settings. Hooks, watch calls and dialog messages are recorded, so their order can
 * be compared too. A short test of FolderWatchList itself closes the file.
 */
#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/Mixes.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/WatchedFiles.h"
#include "dialogs/models/OptionsModel.h"
#include "jobs/JobSettings.h"
#include "library/SongField.h"
#include "library/records/MusicSource.h"
#include "platform/Text.h"
#include "server/ServerSettings.h"
#include "tags/TagSettings.h"
#include "tests/dialogs/TagEditorFixture.h"
#include "web/ServicesServer.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(OptionsRules, PagesAreNormalisedAtOpening)
{
    // Page numbers outside 27 to 35 fall back to 29, as 26, 36 and -1 show; 32 is kept even
    // without the Crateful page.
    struct Case {
        int stored;
        bool crateful;
        int page;
    } cases[] = {{26, true, 29}, {36, true, 29}, {-1, true, 29}, {27, false, 29},
                 {27, true, 27}, {35, true, 35}, {32, false, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(normaliseOptionsPage(c.stored, c.crateful), c.page) << c.stored;
    EXPECT_EQ(optionsChooserPages(true).size(), 9u);
    EXPECT_THAT(optionsChooserPages(false), ElementsAre(27, 28, 29, 30, 31, 32, 33, 34));
    EXPECT_EQ(optionsPageCaption(33), u"Services");
}

TEST(OptionsRules, NumberFieldsTakeTheirLeadingInteger)
{
    // value is the leading integer, read after leading spaces and up to the first other character;
    // it is 0 if there is none and held at INT32_MAX when too large. port has a value only from 1
    // to 65535, so 65536 parses as a number but not as a port.
    struct Case {
        std::u16string text;
        int value;
        std::optional<int> port;
    } cases[] = {{u"25abc", 25, 25},
                 {u"-3", -3, std::nullopt},
                 {u"", 0, std::nullopt},
                 {u"x", 0, std::nullopt},
                 {u" 80", 80, 80},
                 {u"65535", 65535, 65535},
                 {u"65536", 65536, std::nullopt},
                 {u"99999999999", INT32_MAX, std::nullopt},
                 {std::u16string(63, u'0') + u"7", 0, std::nullopt}};
    // In the last case only the first 63 characters are read: they are zeros, so the 7 in place 64
    // is lost and the result is 0.
    for (const Case& c : cases) {
        EXPECT_EQ(leadingInteger(c.text), c.value) << wideToUtf8(c.text);
        EXPECT_EQ(parsePortField(c.text), c.port) << wideToUtf8(c.text);
    }
    EXPECT_EQ(proxyHostOfField(u"http://proxy.lan"), u"proxy.lan");
    // The scheme is removed only in its exact lower-case spelling.
    EXPECT_EQ(proxyHostOfField(u"HTTP://proxy.lan"), u"HTTP://proxy.lan");
    EXPECT_EQ(proxyHostOfField(std::u16string(70, u'h')).size(), 63u);
}

TEST(OptionsRules, PriorityShuffleAndPlayerMaps)
{
    EXPECT_EQ(priorityItem(-15), 0);
    // The items stand for -15, -1 and 0. A stored -2 shares item 1 with -1, so it comes back as -1
    // after a round trip; a priority with no item, such as 5, gives -1.
    EXPECT_EQ(priorityItem(-2), 1);
    EXPECT_EQ(priorityItem(-1), 1);
    EXPECT_EQ(priorityItem(0), 2);
    EXPECT_EQ(priorityItem(5), -1);
    EXPECT_EQ(priorityOfItem(0), -15);
    EXPECT_EQ(priorityOfItem(1), -1);
    EXPECT_EQ(priorityOfItem(2), 0);
    // Radios Random, Smooth, Sawtooth, Jagged.
    EXPECT_THAT(kShuffleRadioModes, ElementsAre(0, 2, 1, 3));
    // Mode 1 sits at index 2 of kShuffleRadioModes, so this is the table read backwards; a mode
    // not in it gives -1.
    EXPECT_EQ(shuffleRadioOfMode(1), 2);
    EXPECT_EQ(shuffleRadioOfMode(7), -1);

    std::array<bool, 12> installed{};
    EXPECT_THAT(offeredPlayers(installed), ElementsAre(-1));
    installed[10] = installed[0] = true;
    // Entries are player numbers, not positions: the list follows a fixed display order, as the
    // full set below shows, and ends with -1 even if nothing is installed.
    EXPECT_THAT(offeredPlayers(installed), ElementsAre(0, 10, -1));
    installed.fill(true);
    EXPECT_THAT(offeredPlayers(installed), ElementsAre(9, 8, 0, 1, 7, 2, 11, 3, 10, 4, 5, 6, -1));
}

TEST(OptionsRules, PlayerRadiosFillTenRowsAColumn)
{
    OptionsMetrics metrics;
    OptionsWidths widths;
    widths.generalCheck = 300;
    const OptionsGeometry g = optionsGeometry(metrics, widths);
    const Rect p = g.page();
    // Half the page width separates the columns. Radio 9 is the tenth and still on the left; radio
    // 10 starts again at the top, shifted right by wp / 2.
    const int wp = p.right - p.left;
    // 0, 10, 11 and 12 radios: the first of each column, the tenth the last left one.
    const Rect first = g.playerRadio(0);
    EXPECT_EQ(first.left, p.left + 20);
    EXPECT_EQ(first.right, p.right - 20 - wp / 2);
    EXPECT_EQ(g.playerRadio(9).left, first.left);
    EXPECT_GT(g.playerRadio(9).top, g.playerRadio(8).top);
    const Rect eleventh = g.playerRadio(10);
    EXPECT_EQ(eleventh.top, first.top);
    EXPECT_EQ(eleventh.left, p.left + 20 + wp / 2);
    EXPECT_EQ(eleventh.right, p.right - 20);
    EXPECT_EQ(g.playerRadio(11).top, g.playerRadio(1).top);
}

TEST(OptionsRules, GeometryFollowsTheMeasuredTexts)
{
    const OptionsMeasure tenPerUnit = [](std::u16string_view t) {
        return static_cast<int>(t.size()) * 10;
    };
    OptionsMetrics metrics;
    const OptionsWidths one = measureOptions(tenPerUnit, tenPerUnit, metrics, 1);
    const OptionsWidths four = measureOptions(tenPerUnit, tenPerUnit, metrics, 4);
    // "Number of threads:" counts only when there is a threads box.
    EXPECT_EQ(one.generalLabel, 18 * 10 + 5);
    EXPECT_EQ(four.generalLabel, 18 * 10 + 5);
    EXPECT_EQ(one.pageList, 150); // "Watch Folders" + 10 + 10 = 150
    // A short caption does not shrink a button below 80; a caption of 15 characters takes 10 each
    // plus 12, or 162.
    EXPECT_EQ(one.button[36], 80);
    EXPECT_EQ(one.button[49], 15 * 10 + 12);
    EXPECT_EQ(one.columnButton, 80);
    // "If song has no image, display folder image" is the widest General box.
    EXPECT_EQ(one.generalCheck, 42 * 10);
    const OptionsGeometry g = optionsGeometry(metrics, one);
    // The widest page decides. The first candidate is 420 + 24 + 150 + 90 = 684, where 420 is
    // generalCheck and 150 the page list; the others grow with the combo and duplicates widths.
    EXPECT_EQ(g.width, std::max({420 + 24 + 150 + 90, one.combo + 24 + 2 * 185 + 150 + 110,
                                 80 + 24 + 2 * one.duplicates + 150 + 40}));
    EXPECT_EQ(g.page(), (Rect{162, 17, g.width - 12, 358}));
    EXPECT_EQ(g.button(36), (Rect{g.width / 2 - 80, 358, g.width / 2, 388}));
    EXPECT_EQ(g.button(37), (Rect{g.width / 2, 358, g.width / 2 + 80, 388}));
    // Row k of n: U = 341 - 60; the product first, then the division.
    EXPECT_EQ(g.rowCentre(1, 7), 17 + 30 + 281 / 7);
    // Integer division throughout: 281 / 7 is 40 and 13 / 2 is 6, so the band starts at 17 + 40 -
    // 6 + 28 = 79.
    EXPECT_EQ(g.textBand(1, 7, 0, 1).top, 17 + 281 / 7 - 13 / 2 + 28);
    EXPECT_FALSE(g.button(35));
}

TEST(OptionsRules, ColumnListsKeepTheirRules)
{
    ColumnLists lists;
    lists.build({fieldNumber(SongField::Track), fieldNumber(SongField::Title),
                 fieldNumber(SongField::Duplicates), fieldNumber(SongField::Length)},
                false);
    // Duplicates is never offered: it falls out of the selected list.
    EXPECT_EQ(lists.selectedKinds(),
              (std::vector<int>{fieldNumber(SongField::Track), fieldNumber(SongField::Title),
                                fieldNumber(SongField::Length)}));
    EXPECT_TRUE(std::is_sorted(
        lists.available().begin(), lists.available().end(),
        [](const ColumnChoice& a, const ColumnChoice& b) { return a.caption < b.caption; }));
    EXPECT_EQ(lists.available().front().caption, u"Album");
    EXPECT_FALSE(
        std::any_of(lists.available().begin(), lists.available().end(), [](const ColumnChoice& c) {
            return c.kind == fieldNumber(SongField::ArtistType);
        }));
    EXPECT_FALSE(lists.canAdd() || lists.canRemove() || lists.canMoveUp() || lists.canMoveDown());

    lists.selectAvailable(0); // Album
    lists.add();
    EXPECT_EQ(lists.selectedKinds().back(), fieldNumber(SongField::Album));
    // Album lands at the end, index 3, and is selected there, which is why moveUp can be called at
    // once.
    EXPECT_EQ(lists.selectedSelection(), 3);
    EXPECT_FALSE(lists.canMoveDown());
    lists.moveUp();
    EXPECT_EQ(lists.selectedKinds(),
              (std::vector<int>{fieldNumber(SongField::Track), fieldNumber(SongField::Title),
                                fieldNumber(SongField::Album), fieldNumber(SongField::Length)}));
    // The selection goes with the moved entry from 3 to 2, so repeated moves carry the same
    // column.
    EXPECT_EQ(lists.selectedSelection(), 2);
    lists.selectSelected(0);
    lists.moveUp(); // nothing above the first
    EXPECT_EQ(lists.selectedKinds().front(), fieldNumber(SongField::Track));
    lists.remove(); // Track returns to its sorted place
    // remove selects the returned column in the available list, so its index there leads straight
    // to Track wherever sorting has put it.
    EXPECT_EQ(lists.available()[static_cast<size_t>(lists.availableSelection())].kind,
              fieldNumber(SongField::Track));
    EXPECT_TRUE(std::is_sorted(
        lists.available().begin(), lists.available().end(),
        [](const ColumnChoice& a, const ColumnChoice& b) { return a.caption < b.caption; }));
    // Title, Album and Length are left; two rounds take out the first two, and Length stays. The
    // last column cannot be removed even when it is selected.
    while (lists.selected().size() > 1) {
        lists.selectSelected(0);
        lists.remove();
    }
    lists.selectSelected(0);
    EXPECT_FALSE(lists.canRemove());
    EXPECT_TRUE(lists.changedFrom({fieldNumber(SongField::Track)}));
}

TEST(OptionsRules, FolderAdditionOnRealFolders)
{
    TempDir dir;
    for (const char* name : {"Music/a", "Music/b", "Music2", "Other"})
        std::filesystem::create_directories(dir / name);
    auto path = [&](const std::string& name) { return utf8ToWide((dir / name).string()); };
    using Outcome = FolderAddition::Outcome;
    const std::vector<MusicFolder> list{{path("Music/a")}, {path("Music/b")}, {path("Other")}};

    EXPECT_EQ(checkFolderAddition(list, path("Other")).outcome, Outcome::Exists);
    // Music/a/deep was never created, so a path need not exist to be judged inside a listed one.
    EXPECT_EQ(checkFolderAddition(list, path("Music/a/deep")).outcome, Outcome::Inside);
    const FolderAddition outer = checkFolderAddition(list, path("Music"));
    EXPECT_EQ(outer.outcome, Outcome::Added);
    // Positions in list of the folders that give way to the new outer one. Other, at 2, lies
    // elsewhere and stays.
    EXPECT_THAT(outer.replaced, ElementsAre(0u, 1u));
    // A name that merely begins with a listed one is beside it, and names are case-sensitive.
    const std::vector<MusicFolder> music{{path("Music")}};
    EXPECT_EQ(checkFolderAddition(music, path("Music2")).outcome, Outcome::Added);
    EXPECT_THAT(checkFolderAddition(music, path("Music2")).replaced, IsEmpty());
    EXPECT_EQ(checkFolderAddition(music, path("music")).outcome, Outcome::Added);
    // The root contains every folder.
    EXPECT_EQ(checkFolderAddition({{u"/"}}, path("Music")).outcome, Outcome::Inside);
    EXPECT_THAT(checkFolderAddition(list, u"/").replaced, ElementsAre(0u, 1u, 2u));
    // A trailing slash does not matter, and a folder does not contain itself; equality is a
    // separate outcome, Exists.
    EXPECT_TRUE(folderContains(u"/music/", u"/music/a"));
    EXPECT_FALSE(folderContains(u"/music", u"/music"));
}

TEST(OptionsRules, WatchDifferences)
{
    // The second flag of a folder says whether it is watched: clearing it for /a stops the watch,
    // setting it starts one. The first flag only makes changed true. changed compares the flags of
    // folders found in both lists, so swapping /a for /b leaves it false while stop and start name
    // the paths. A path dropped from the list is stopped even if its flag was off.
    struct Case {
        std::vector<MusicFolder> library, working;
        std::vector<std::u16string> stop, start;
        bool changed;
    } cases[] = {
        {{{u"/a", true, true}}, {{u"/a", true, true}}, {}, {}, false},
        {{{u"/a", true, true}}, {{u"/b", true, true}}, {u"/a"}, {u"/b"}, false},
        {{{u"/a", true, true}}, {{u"/a", true, false}}, {u"/a"}, {}, true},
        {{{u"/a", true, false}}, {{u"/a", true, true}}, {}, {u"/a"}, true},
        {{{u"/a", true, true}}, {{u"/a", false, true}}, {}, {}, true},
        {{{u"/a", true, false}}, {{u"/b", true, false}}, {u"/a"}, {}, false},
        {{{u"/a", true, true}}, {{u"/A", true, true}}, {u"/a"}, {u"/A"}, false},
    };
    for (const Case& c : cases) {
        const WatchDifference d = watchDifference(c.library, c.working);
        EXPECT_EQ(d.stop, c.stop);
        EXPECT_EQ(d.start, c.start);
        EXPECT_EQ(d.changed, c.changed);
    }
}

TEST(OptionsRules, AnalysisThreadLimitFromGivenNumbers)
{
    constexpr uint64_t unit = 262144000;
    // The smaller of two limits counts: the first number, or the whole units in the second. 8 and
    // 4 units give 4, 2 and 40 units give 2, and less than one unit or a first number of 0 still
    // gives 1.
    EXPECT_EQ(analysisThreadsFor(8, 4 * unit), 4);
    EXPECT_EQ(analysisThreadsFor(2, 40 * unit), 2);
    EXPECT_EQ(analysisThreadsFor(8, unit - 1), 1);
    EXPECT_EQ(analysisThreadsFor(0, 40 * unit), 1);
    EXPECT_GE(defaultAnalysisThreads(), 1);
    EXPECT_EQ(defaultAnalysisThreads(), defaultAnalysisThreads());
}

// Watches written down as the tool prints them.
class RecordingWatches : public FolderWatchList {
public:
    // Filled by the overrides before they pass the call on, so the list still works as a real
    // FolderWatchList while calls shows the order.
    std::vector<std::string> calls;
    void addFolders(const std::vector<std::u16string>& paths) override
    {
        calls.push_back("add" + join(paths));
        FolderWatchList::addFolders(paths);
    }
    void stopAll() override
    {
        calls.push_back("stop-all");
        FolderWatchList::stopAll();
    }
    void replaceFolders(const std::vector<std::u16string>& stop,
                        const std::vector<std::u16string>& start) override
    {
        calls.push_back("replace" + join(stop) + " start" + join(start));
        FolderWatchList::replaceFolders(stop, start);
    }
    // Puts a space before each path, so an empty list adds nothing: stopping /a with nothing to
    // start reads as "replace /a start".
    static std::string join(const std::vector<std::u16string>& paths)
    {
        std::string out;
        for (const auto& p : paths)
            out += " " + wideToUtf8(p);
        return out;
    }
};

class OptionsModelTest : public TagEditorFixture {
protected:
    OptionsModelTest() : options(client, watches)
    {
        options.hooks.savePreferences = [this] { events.push_back("save"); };
        options.hooks.rebuildColumns = [this](int old) {
            events.push_back("columns " + std::to_string(old));
        };
        options.hooks.showCratefulButton = [this](bool shown, bool invalidate) {
            events.push_back(std::string("crateful ") + (shown ? "1" : "0") +
                             (invalidate ? " relayout" : ""));
        };
        options.hooks.updateSimilarCommand = [this] { events.push_back("similar"); };
        options.hooks.beforeStep = [this](OptionsModel::ApplyStep step) {
            events.push_back("step " + std::to_string(step));
        };
    }
    // Picks the message texts from the recorded dialog calls, in their recorded order; calls of
    // other kinds are skipped.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& call : dialogs.calls)
            if (call.operation == "message")
                out.push_back(wideToUtf8(call.text));
        return out;
    }

    RecordingWatches watches;
    OptionsModel options;
    std::vector<std::string> events;
};

TEST_F(OptionsModelTest, OkRunsElevenStepsInOrder)
{
    client.settings.library.musicSources.set({{7, u"Store"}});
    // No source is chosen at first, so the click on kIdCratefulBase + 1 makes a real change, which
    // ends as id 7.
    client.recommendations().setRecommendSourceId(0);
    library->musicFolders = {{u"/music", true, true}};
    options.open();
    options.columns().selectAvailable(0);
    options.columns().add();
    options.choosePage(0);
    ASSERT_TRUE(options.click(kIdCratefulBase + 1));
    ASSERT_TRUE(options.press(36));
    EXPECT_EQ(options.result(), 1);
    // beforeStep runs ahead of each step, so a hook's entry follows the number of the step that
    // called it: the columns belong to step 1, the Crateful button to 5, the similar command to 6.
    // Saving comes last, when step 10 has been announced.
    EXPECT_THAT(events, ElementsAre("step 0", "step 1", "columns 4", "step 2", "step 3", "step 4",
                                    "step 5", "crateful 1 relayout", "step 6", "similar", "step 7",
                                    "step 8", "step 9", "step 10", "save"));
    EXPECT_EQ(client.recommendations().recommendSourceId(), 7);
    // Nothing changed in the folders: no watch is touched.
    EXPECT_THAT(watches.calls, IsEmpty());
}

TEST_F(OptionsModelTest, CancelKeepsOnlyTheImmediateActions)
{
    // 40 is not a page. open replaces it with Mix in the preferences as well, so a later Cancel
    // does not bring the 40 back.
    client.preferencesFile().preferences().layout.currentOptionsPage = 40;
    options.open();
    EXPECT_EQ(options.page(), kPageMix);
    EXPECT_EQ(client.preferencesFile().preferences().layout.currentOptionsPage, kPageMix);
    ASSERT_TRUE(options.setText(kIdMixSize, u"40"));
    ASSERT_TRUE(options.click(kIdRestrict));
    ASSERT_TRUE(options.press(38)); // Set Defaults
    EXPECT_EQ(options.control(kIdMixSize)->text, u"12");
    options.choosePage(-1); // a blank part of the chooser
    EXPECT_EQ(options.page(), kPageMix);
    options.choosePage(1);
    EXPECT_EQ(options.page(), kPageGeneral);
    EXPECT_TRUE(options.press(37));
    EXPECT_EQ(options.result(), 2);
    EXPECT_TRUE(client.mixes().mix().restrictToGenres.load());
    EXPECT_EQ(client.mixes().mix().size.load(), 12);
    // Choosing a page is stored at once and survives Cancel, while no hook has run, not even the
    // one for saving.
    EXPECT_EQ(client.preferencesFile().preferences().layout.currentOptionsPage, kPageGeneral);
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(OptionsModelTest, MixAndShufflePagesApply)
{
    options.open();
    options.setText(kIdMixSize, u"25abc");
    options.click(kIdMegabytes);
    options.setPosition(kIdStyle, 150);
    options.setPosition(kIdVariety, 9);
    // 9 is the top of the variety range; 10 is refused and the 9 stays, as the check after OK
    // shows.
    EXPECT_FALSE(options.setPosition(kIdVariety, 10));
    EXPECT_FALSE(options.click(kIdSawtooth)); // not on the shown page
    options.choosePage(7);
    ASSERT_EQ(options.page(), kPageShuffle);
    EXPECT_EQ(options.control(kIdSmooth)->value, 1); // mode 2 at start
    options.click(kIdSawtooth);
    options.press(36);
    EXPECT_EQ(client.mixes().mix().size.load(), 25);
    EXPECT_EQ(client.mixes().mix().sizeUnit.load(), MixUnit::kMegabytes);
    EXPECT_EQ(client.mixes().mix().style.load(), 150);
    EXPECT_EQ(client.mixes().mix().variety.load(), 9);
    EXPECT_EQ(client.mixes().mix().shape.load(), MixShape::kEnergy);
}

TEST_F(OptionsModelTest, InstalledProgramsAreOfferedAndChosenByTheirIds)
{
    ProgramOptions& program = client.options();
    program.desktopPlayers = {{"a.desktop", u"Alpha", "alpha %f", "", ""},
                              {"b.desktop", u"Beta", "beta %U", "", ""}};
    program.desktopPlayerId = "gone.desktop";
    // A fresh dialog on the Players page: each radio's caption and mark.
    const auto open = [&](OptionsModel& model) {
        model.open();
        const auto& pages = model.chooserPages();
        // The row of the Players page depends on which pages are offered, so it is looked up by
        // page number.
        model.choosePage(
            static_cast<int>(std::find(pages.begin(), pages.end(), kPagePlayers) - pages.begin()));
        std::vector<std::pair<std::string, int>> shown;
        for (const OptionControl& c : model.controls())
            if (c.page == kPagePlayers)
                shown.emplace_back(wideToUtf8(c.caption), c.value);
        return shown;
    };
    using Shown = std::vector<std::pair<std::string, int>>;

    // A chosen program that is gone marks nothing, and OK keeps the choice.
    EXPECT_EQ(open(options), (Shown{{"Alpha", 0}, {"Beta", 0}, {"Default player", 0}}));
    options.press(36);
    EXPECT_EQ(program.desktopPlayerId, "gone.desktop");

    // Built without hooks, like third below, so OK has to run with none of them set. Each new
    // model reads the choice that the one before left in the client's options.
    OptionsModel second(client, watches);
    open(second);
    ASSERT_TRUE(second.click(kIdDesktopPlayerBase + 1));
    second.press(36);
    EXPECT_EQ(program.desktopPlayerId, "b.desktop");
    // The id carries the choice while defaultPlayer is -1; picking Default player later empties
    // the id again.
    EXPECT_EQ(program.defaultPlayer, -1);
    ASSERT_NE(chosenPlayer(program).desktopPlayer, nullptr);
    EXPECT_EQ(chosenPlayer(program).desktopPlayer->exec, "beta %U");

    OptionsModel third(client, watches);
    EXPECT_EQ(open(third), (Shown{{"Alpha", 0}, {"Beta", 1}, {"Default player", 0}}));
    ASSERT_TRUE(third.click(kIdDefaultPlayer));
    third.press(36);
    EXPECT_EQ(program.desktopPlayerId, "");
}

TEST(OptionsRules, InstalledProgramsFillTheRoomLeftWithTheChosenOneKept)
{
    // The arguments are the number of programs, the chosen index or -1, and the room left. Choice
    // 25 lies beyond a room of 3, so it takes the last place and pushes out 2; choice 1 is inside
    // already and changes nothing. With no room even the chosen one is dropped.
    EXPECT_THAT(offeredDesktopPlayers(3, -1, 19), ElementsAre(0, 1, 2));
    EXPECT_THAT(offeredDesktopPlayers(30, -1, 3), ElementsAre(0, 1, 2));
    EXPECT_THAT(offeredDesktopPlayers(30, 1, 3), ElementsAre(0, 1, 2));
    EXPECT_THAT(offeredDesktopPlayers(30, 25, 3), ElementsAre(0, 1, 25));
    EXPECT_THAT(offeredDesktopPlayers(30, 25, 0), IsEmpty());
}

TEST_F(OptionsModelTest, CratefulCases)
{
    // No source known: only the text; OK keeps the source.
    client.recommendations().setRecommendSourceId(5);
    options.open();
    EXPECT_EQ(options.control(kIdCratefulUnavailable)->caption,
              u"Crateful server is not available.");
    options.press(36);
    EXPECT_EQ(client.recommendations().recommendSourceId(), 5);

    // The stored source is missing: nothing marked, OK hides the button.
    client.settings.library.musicSources.set({{300, u"Far"}, {2, u"Near"}});
    // Drops the entries of the first OK, so that the one found below must come from the second.
    events.clear();
    options.open();
    for (const auto* c : options.pageControls(kPageCrateful))
        EXPECT_EQ(c->value, 0) << wideToUtf8(c->caption);
    options.press(36);
    EXPECT_EQ(client.recommendations().recommendSourceId(), 0);
    EXPECT_THAT(events, testing::Contains("crateful 0 relayout"));

    // Ids above 98 work; choosing one shows the button again.
    options.open();
    options.choosePage(0);
    ASSERT_TRUE(options.click(kIdCratefulBase + 1));
    options.press(36);
    EXPECT_EQ(client.recommendations().recommendSourceId(), 300);

    // Crateful switched off: no page, no change.
    client.options().serverRecommendations = false;
    options.open();
    EXPECT_THAT(options.pageControls(kPageCrateful), IsEmpty());
    options.press(36);
    // Without the page OK leaves the stored source alone, instead of writing 0 as it did for a
    // missing one.
    EXPECT_EQ(client.recommendations().recommendSourceId(), 300);
}

TEST_F(OptionsModelTest, ServerSettingsAndPortsOutOfRange)
{
    options.open();
    options.choosePage(5);
    ASSERT_EQ(options.page(), kPageServer);
    EXPECT_FALSE(options.setText(kIdHost, u"x")); // disabled while the proxy is off
    options.click(kIdProxy);
    options.setText(kIdHost, u"http://proxy.lan");
    options.setText(kIdPort, u"0");
    options.click(kIdAuth);
    options.setText(kIdUser, u"ann");
    options.setText(kIdPassword, u"secret");
    // Port 0 is refused: OK on another page brings the Server page back and stays open.
    options.choosePage(0);
    // True means only that the press was handled; result 0 shows that the dialog is still open.
    EXPECT_TRUE(options.press(36));
    EXPECT_EQ(options.result(), 0);
    EXPECT_EQ(options.page(), kPageServer);
    EXPECT_THAT(messages(), ElementsAre("Port must be a number from 1 to 65535."));
    EXPECT_FALSE(client.settings.server.proxy().on);

    options.setText(kIdPort, u"3128");
    // Unmarking the proxy keeps the authentication mark but turns both off at OK.
    options.click(kIdProxy);
    EXPECT_EQ(options.control(kIdAuth)->value, 1);
    EXPECT_FALSE(options.control(kIdUser)->enabled);
    options.click(kIdProxy);
    EXPECT_TRUE(options.control(kIdUser)->enabled);
    options.press(36);
    EXPECT_EQ(options.result(), 1);
    const ProxySettings proxy = client.settings.server.proxy();
    EXPECT_TRUE(proxy.on);
    EXPECT_EQ(proxy.host, u"proxy.lan");
    EXPECT_EQ(proxy.port, 3128);
    EXPECT_TRUE(proxy.authorise);
    EXPECT_EQ(proxy.password, u"secret");

    options.open();
    options.choosePage(5);
    EXPECT_EQ(options.control(kIdHost)->text, u"proxy.lan");
    options.click(kIdProxy);
    options.press(36);
    // The authentication mark was not cleared on the page, yet with the proxy off neither setting
    // is stored as on.
    EXPECT_FALSE(client.settings.server.proxy().on);
    EXPECT_FALSE(client.settings.server.proxy().authorise);
}

TEST_F(OptionsModelTest, GeneralPageMapsAndSwitches)
{
    client.settings.jobs.analysisPriority.store(AnalysisPriority::Lowest);
    options.open();
    // Lowest has no item of its own and shows as item 1, so OK writes back Low even though the box
    // was not touched.
    EXPECT_EQ(options.control(kIdPriority)->value, 1);
    // The threads box exists only on a machine that allows more than one analysis thread, hence a
    // comparison and not a fixed answer.
    EXPECT_EQ(options.control(kIdThreads) != nullptr, defaultAnalysisThreads() > 1);
    options.choosePage(1);
    options.click(kIdVbr);
    options.click(kIdModTime);
    options.press(36);
    EXPECT_EQ(client.settings.jobs.analysisPriority.load(), AnalysisPriority::Low);
    EXPECT_FALSE(client.analysis().checkModificationTime());
    EXPECT_TRUE(client.settings.tags.scanVbrExactLength.load());
}

TEST_F(OptionsModelTest, DuplicateMarksAreCountedAndReset)
{
    Song* a = addSong("a.mp3", "A", "Ann");
    Song* b = addSong("b.mp3", "B", "Bob");
    ASSERT_TRUE(a && b);
    a->flags |= SongFlag::kIgnoreDuplicate;
    b->flags |= SongFlag::kIgnoreDuplicate;
    options.open();
    EXPECT_EQ(options.duplicatesLine(), u"Marked duplicates: 2");
    options.choosePage(1);
    EXPECT_TRUE(options.buttonEnabled(43));
    // Button 43 acts at once, without OK: the flags are cleared and the count drops to 0, which in
    // turn disables the button.
    EXPECT_TRUE(options.press(43));
    EXPECT_EQ(options.duplicatesLine(), u"Marked duplicates: 0");
    EXPECT_FALSE(options.buttonEnabled(43));
    EXPECT_EQ(a->flags & SongFlag::kIgnoreDuplicate, 0u);
}

TEST_F(OptionsModelTest, WatchFoldersEditTheWorkingListAndApplyTheDifference)
{
    TempDir music;
    std::filesystem::create_directories(music / "a");
    std::filesystem::create_directories(music / "b");
    const std::u16string a = utf8ToWide((music / "a").string());
    const std::u16string b = utf8ToWide((music / "b").string());
    const std::u16string root = utf8ToWide(music.path().string());
    library->musicFolders = {{a, true, true}};
    options.open();
    options.choosePage(8);
    ASSERT_EQ(options.page(), kPageWatchFolders);
    // Answers for the folder chooser, one for each press of 44. b is new and is added, a is
    // already listed and only brings a message, and root contains both and replaces them.
    dialogs.texts = {b, a, root};
    options.press(44);
    options.press(44); // already listed
    EXPECT_EQ(options.folders().size(), 2u);
    options.press(44); // contains both
    ASSERT_EQ(options.folders().size(), 1u);
    EXPECT_EQ(options.folders()[0].path, root);
    EXPECT_THAT(messages(),
                ElementsAre("Folder " + wideToUtf8(a) + " already exists in the list.",
                            "Existing folders which were subfolders have been replaced."));
    // Monitor cells follow their page box.
    options.click(kIdMonitor);
    EXPECT_FALSE(options.clickFolderCell(0, 1));
    options.click(kIdMonitor);
    EXPECT_TRUE(options.clickFolderCell(0, 0));
    options.press(36);
    // b was only in the working list and never watched, so it appears in neither half. The
    // library's a is what stops and root is what starts.
    EXPECT_THAT(watches.calls,
                ElementsAre("replace " + wideToUtf8(a) + " start " + wideToUtf8(root)));
    EXPECT_EQ(library->musicFolders.size(), 1u);
    EXPECT_FALSE(library->musicFolders[0].scan);

    // Removing every folder stops every watch.
    options.open();
    options.choosePage(8);
    options.selectFolders({0});
    options.press(45);
    options.press(36);
    // An emptied list goes through stopAll and not through replaceFolders.
    EXPECT_EQ(watches.calls.back(), "stop-all");
    EXPECT_THAT(library->musicFolders, IsEmpty());
}

TEST_F(OptionsModelTest, ScanNowScansTheWorkingList)
{
    std::vector<std::u16string> scanned;
    // Captures scanned by reference and takes the place of a real scan, so the press of 46 below
    // only records the paths.
    client.watching().setFolderScanStarter(
        [&](std::vector<std::u16string> paths) { scanned = paths; });
    options.open();
    options.choosePage(8);
    EXPECT_FALSE(options.buttonEnabled(46));
    dialogs.texts = {u"/srv/music"};
    options.press(44);
    options.press(46);
    // The folder is scanned from the working list before OK; the Cancel that follows leaves the
    // library without it, though the scan has been started.
    EXPECT_THAT(scanned, ElementsAre(u"/srv/music"));
    options.press(37);
    EXPECT_THAT(library->musicFolders, IsEmpty());
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

TEST(FolderWatchListTest, PathsCompareExactly)
{
    FolderWatchList list;
    list.addFolders({u"/music/a", u"/music/b", u"/Music/a"});
    list.removeFolder(u"/MUSIC/A");
    EXPECT_EQ(list.paths().size(), 3u);
    // A stop path that is not listed is ignored, and new paths go to the end, behind those that
    // stay.
    list.replaceFolders({u"/music/a", u"/nowhere"}, {u"/music/c"});
    EXPECT_EQ(list.paths(), (std::vector<std::u16string>{u"/music/b", u"/Music/a", u"/music/c"}));
    list.stopAll();
    EXPECT_TRUE(list.paths().empty());
}

} // namespace
} // namespace sonavix::test
