// Analysis start, refresh, pane search, duplicate dropping, store sources and the morph.
#include "ClientFixture.h"
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/Startup.h"
#include "controller/StoreSources.h"
#include "library/Genre.h"
#include "library/LibrarySettings.h"
#include "library/core/Print.h"
#include "library/records/MusicSource.h"
#include "mix/MixAccumulator.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

// Keeps the texts of plain messages in the order shown and leaves out other calls such as
// questions, so a test can compare messages without regard to what was asked.
std::vector<std::u16string> messages(const HeadlessClientDialogs& dialogs)
{
    std::vector<std::u16string> texts;
    for (const auto& call : dialogs.calls) {
        if (call.operation == "message" || call.operation == "long-message")
            texts.push_back(call.text);
    }
    return texts;
}

// The selected-only choice by the song's flags.
TEST(AnalysisChoice, SelectedSongsAreTakenByTheirFlags)
{
    // The rows set out the order of the tests: kUnanalyzable rules a song out even with values
    // still to send, kConfirmed rules it out unless kAnalysedHere is set, and a song with neither
    // is taken.
    struct Case {
        uint32_t flags;
        bool taken;
    } cases[] = {
        {0, true},                                              // never looked at
        {SongFlag::kConfirmed, false},                          // verified, nothing to send
        {SongFlag::kConfirmed | SongFlag::kAnalysedHere, true}, // values still to send
        {SongFlag::kUnanalyzable, false},                       // cannot be analysed
        {SongFlag::kUnanalyzable | SongFlag::kAnalysedHere, false},
        {SongFlag::kAnalysed, true}, // identified, not verified
    };
    for (const Case& c : cases) {
        FileSong song;
        song.flags = c.flags;
        const std::vector<Song*> one{&song};
        // With true the flags decide. With false, below, the same song is taken whatever its flags
        // are, so the caller has to hand over a list that is already the right one.
        EXPECT_EQ(AnalysisStart::chooseAnalysisSongs(one, true).size(), c.taken ? 1u : 0u)
            << c.flags;
        EXPECT_EQ(AnalysisStart::chooseAnalysisSongs(one, false).size(), 1u);
    }
}

// Checks which message an analysis start gives when no song qualifies. Quiet silences the answer
// for the whole library, but not the one about the selection, which the last case still expects.
TEST_F(ClientFixture, AnAnalysisStartWithNothingToDoSaysSoUnlessQuiet)
{
    // One confirmed and one unanalyzable song: the choice by flags takes neither, so selecting
    // both rows still leaves nothing to analyse.
    add({.path = u"/m/a.mp3", .title = u"A", .flags = SongFlag::kConfirmed});
    add({.path = u"/m/b.mp3", .title = u"B", .flags = SongFlag::kUnanalyzable});
    Library& library = bind();
    client.songList().showListSource(
        std::make_unique<SongListSource>(u"Library", library.songList()));
    // The pending switch of the library decides between the two messages here: with it off the
    // start ends at "Nothing to do.", with it on the start gets as far as looking at the selected
    // songs.
    struct Case {
        bool pending, selectedOnly, quiet;
        const char16_t* message; // none: no message
    } cases[] = {
        {false, false, false, u"Nothing to do."},
        {false, false, true, nullptr},
        {true, true, false, u"No selected songs need analysis."},
        {true, true, true, u"No selected songs need analysis."},
    };
    for (const Case& c : cases) {
        dialogs.calls.clear();
        library.analysisPending = c.pending;
        // Selected anew in each round, so no case depends on what the previous start did to the
        // selection.
        client.songList().selectSongRows({0, 1});
        client.analysis().startAnalysis(c.selectedOnly, c.quiet);
        // Drained before the messages are read, since what a start posts is delivered only here.
        queue.drain();
        // The pending mark has to be off after a start that found nothing, quiet or not; left on,
        // it would still announce a start that is not coming.
        EXPECT_FALSE(client.analysis().analysisStartPending());
        const std::vector<std::u16string> shown = messages(dialogs);
        if (c.message)
            EXPECT_EQ(shown, std::vector<std::u16string>{c.message});
        else
            EXPECT_TRUE(shown.empty());
    }
}

// Calls the prompt twice on a library with nothing pending. The first call asks and is declined;
// the second finds the mark for analysis pending at exit and goes on to the start.
TEST_F(ClientFixture, ThePromptAsksUnlessTheLastRunEndedDuringAnalysis)
{
    Library& library = bind();
    library.analysisPending = false;
    // Asked and declined: nothing starts, the check box went to the flag.
    HeadlessClientDialogs::Answer declined;
    // The box is left unticked, and askToStartProcessing is true afterwards: the flag says the
    // opposite of the box.
    declined.checked = false;
    dialogs.answers.push_back(declined);
    client.analysis().startAnalysisPrompt(false, false, true);
    // The threads are joined before the drain, so that whatever they posted is in the queue by
    // then. The other way round, a late message would be missed.
    client.joinAnalysisThreads();
    queue.drain();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].operation, "question");
    EXPECT_TRUE(client.analysis().askToStartProcessing());
    // Resumed without the question: straight to the start, which has nothing to do.
    dialogs.calls.clear();
    // This mark takes the place of the user's yes. No answer is queued for the second call, so a
    // question would be declined and "Nothing to do." would not appear.
    client.analysis().setAnalysisPendingAtExit(true);
    client.analysis().startAnalysisPrompt(false, false, true);
    client.joinAnalysisThreads();
    queue.drain();
    EXPECT_EQ(messages(dialogs), std::vector<std::u16string>{u"Nothing to do."});
}

// The start-up's question and its resume of analysis left pending at exit are about the
// library, not the selection: with nothing selected they still take the songs that need work.
TEST_F(ClientFixture, TheStartUpAnalysisTakesTheLibraryNotTheSelection)
{
    // A song without flags needs analysis, so the library has work although no row is selected.
    add({.path = u"/m/a.mp3", .title = u"A", .flags = 0});
    Library& library = bind();
    client.songList().showListSource(
        std::make_unique<SongListSource>(u"Library", library.songList()));
    // An empty selection tells the two ways apart: a start that went by the selection would report
    // that no selected songs need analysis.
    client.songList().selectSongRows({});
    // Both switches are needed. The library's own says there is work, without which the start
    // would answer "Nothing to do."; the client's mark stands for a run cut short by the exit.
    library.analysisPending = true;
    client.analysis().setAnalysisPendingAtExit(true);
    ProgramOptions options;
    ClientStartupSteps(client, options).startAnalysisPrompt();
    client.joinAnalysisThreads();
    queue.drain();
    const std::vector<std::u16string> shown = messages(dialogs);
    // Both messages that end a start early must be absent. Other messages may appear, so the list
    // as a whole is not compared.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), u"No selected songs need analysis."), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), u"Nothing to do."), 0);
}

// Songs whose files are missing: a refresh removes them, a forced one keeps them and leaves
// the switch as it was.
TEST(Refresh, NumbersItsSongsAndStopsAfterTheCurrentOne)
{
    // A stopAfterLines of 0 means that the run is not stopped. With 1, Stop comes at the first
    // song's line: that song is still finished and removed, the second is not begun, and 2 - 1 = 1
    // song is left. The forced run removes nothing and shows no line about statistics.
    struct Case {
        bool force;
        int stopAfterLines;
        std::vector<std::u16string> lines;
        size_t songsLeft;
    } cases[] = {
        {false,
         0,
         {u"Refreshing song 1 of 2", u"Refreshing song 2 of 2", u"Recalibrating statistics..."},
         0},
        {false, 1, {u"Refreshing song 1 of 2", u"Recalibrating statistics..."}, 1},
        {true, 0, {u"Refreshing song 1 of 2", u"Refreshing song 2 of 2"}, 2},
    };
    // Each case builds its own client, so settings and songs changed by one refresh do not reach
    // the next.
    for (const Case& c : cases) {
        // The order of these locals matters. They are destroyed in reverse, so the client goes
        // before the view and the progress dialog it points to, and the queue goes last.
        PostedMessageQueue queue;
        HeadlessProgressDialog progress(queue);
        HeadlessClientView view;
        MusicClient client(queue);
        client.setView(&view);
        client.setProgressDialog(&progress);
        auto library = std::make_unique<Library>();
        addSong(*library, {.path = u"/nowhere/a.mp3", .title = u"A", .artist = u"X"});
        FileSong* second =
            addSong(*library, {.path = u"/nowhere/b.mp3", .title = u"B", .artist = u"Y"});
        // The reference stays good after the move below, because moving a unique_ptr hands over
        // the pointer and leaves the library where it is.
        Library& shown = *library;
        client.adoptLibrary(std::move(library));
        progress.stopAfterLines = c.stopAfterLines;
        client.analysis().startRefresh(shown.songList(), c.force);
        // Checked after forced and plain runs alike: a forced refresh may not leave the switch for
        // removing missing songs turned off.
        EXPECT_TRUE(client.settings.library.removeMissingSongs.load());
        EXPECT_EQ(progress.setLines(), c.lines);
        EXPECT_EQ(shown.songCount(), c.songsLeft);
        if (c.songsLeft == 1) {
            EXPECT_EQ(shown.songAt(0), second) << "the song after Stop is untouched";
        }
        EXPECT_FALSE(client.analysis().refreshRunning());
    }
}

// Letter jump and text search over the genre pane: Blues, Bop, Country, Jazz.
class PaneSearch : public ClientFixture {
protected:
    // Adds the genres out of order on purpose. The pane sorts them below its row for all genres,
    // so Blues is row 1, Bop 2, Country 3 and Jazz 4.
    void SetUp() override
    {
        // Gives the four songs the paths a to d, so that they differ by more than their genre.
        int n = 0;
        for (const char16_t* genre : {u"Jazz", u"Bop", u"Country", u"Blues"})
            add({.path = u"/m/" + std::u16string(1, char16_t(u'a' + n++)) + u".mp3",
                 .artist = genre,
                 .genre = genre});
        bind();
        client.panes().fillGenrePane(false);
        // Puts the selection on row 0, the row for all genres, which is where the first search of
        // each test starts.
        client.panes().selectPaneRows(BrowsePane::Genres, {0});
    }

    // Gives rows, not elements: row 0 is the entry for all genres, so the element with index 1 is
    // selected as row 2.
    std::vector<int> genreSelection() const
    {
        return client.panes().paneState(BrowsePane::Genres).selectedRows();
    }
};

// The steps build on one another, as a jump starts from the row the last one selected. Upper and
// lower case count as the same letter, and a letter that no name starts with clears the selection.
TEST_F(PaneSearch, ALetterJumpMovesOnAndWraps)
{
    struct Step {
        char16_t letter;
        std::vector<int> rows; // selected genre rows afterwards
    } steps[] = {
        {u'b', {1}},             // Blues
        {u'B', {2}},             // again: Bop
        {u'b', {1}},             // past the last B: back to Blues
        {u'j', {4}}, {u'z', {}}, // after every name: nothing selected
    };
    for (const Step& step : steps) {
        client.panes().jumpByLetter(BrowsePane::Genres, step.letter);
        EXPECT_EQ(genreSelection(), step.rows) << char(step.letter);
    }
}

// The text may stand anywhere in the name: "o" is in Bop and Country but not in Blues or Jazz. The
// steps run on from each other's selection, and the search that finds nothing returns false and
// leaves row 3 selected.
TEST_F(PaneSearch, TextSearchGoesOnWithAgainInEitherDirection)
{
    struct Step {
        const char16_t* text;
        bool again;
        int direction;
        bool found;
        std::vector<int> rows;
    } steps[] = {
        {u"o", false, 1, true, {2}}, // from row 0: Bop (element 1) contains "o"
        {u"o", true, 1, true, {3}},  // Country
        {u"o", true, 1, true, {2}},  // wraps past Jazz and Blues back to Bop
        {u"o", true, -1, true, {3}}, // backwards from Bop: past Blues and Jazz to Country
        {u"xyz", false, 1, false, {3}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(
            client.panes().findByText(BrowsePane::Genres, step.text, step.again, step.direction),
            step.found);
        EXPECT_EQ(genreSelection(), step.rows);
    }
}

// With a single genre, going on from the selected element leads round to that same element. This
// counts as found, and the selection is kept rather than cleared.
TEST_F(ClientFixture, TextSearchAgainOnOneMatchingElementKeepsTheSelection)
{
    add({.genre = u"Soul"});
    bind();
    client.panes().fillGenrePane(false);
    client.panes().selectPaneRows(BrowsePane::Genres, {1});
    EXPECT_TRUE(client.panes().findByText(BrowsePane::Genres, u"sou", true, 1));
    EXPECT_EQ(client.panes().paneState(BrowsePane::Genres).selectedRows(), std::vector<int>{1});
}

// selectGenresOfList takes the genres to hide and selects the others: without Jazz and Bop, rows 1
// and 3 for Blues and Country are left.
TEST_F(PaneSearch, HidingGenresLeavesTheOthersSelected)
{
    Library& library = *lib;
    Genre* jazz = library.findGenre(u"Jazz");
    Genre* bop = library.findGenre(u"Bop");
    EXPECT_TRUE(client.panes().offersSelectionEntry({jazz}));
    client.songList().showListSource(
        std::make_unique<SongListSource>(u"Listed", library.songList()));
    client.panes().selectGenresOfList({jazz, bop});
    EXPECT_EQ(genreSelection(), (std::vector<int>{1, 3}));
    // Of the four listed songs, one for each genre, two are left. The list is narrowed in place
    // and keeps its title.
    EXPECT_EQ(client.songList().songRowCount(), 2);
    EXPECT_EQ(client.songList().listTitle(), u"Listed");
    // Blues and Country are the entire selection at this point, so the entry is not offered for
    // them, although the call further down still accepts them and leaves nothing selected.
    EXPECT_FALSE(client.panes().offersSelectionEntry(
        {library.findGenre(u"Blues"), library.findGenre(u"Country")}));
    // A genre the pane does not list changes nothing; hiding the rest leaves none.
    Genre other(u"Other", 99);
    client.panes().selectGenresOfList({&other});
    EXPECT_EQ(genreSelection(), (std::vector<int>{1, 3}));
    client.panes().selectGenresOfList({library.findGenre(u"Blues"), library.findGenre(u"Country")});
    EXPECT_TRUE(genreSelection().empty());
}

// The Rock songs are added with artist B before artist A and must come back with A first, so the
// result follows the artists and not the order of adding. The Jazz song of artist A stays out.
TEST_F(ClientFixture, AGenresSongsComeByArtist)
{
    add({.path = u"/m/1.mp3", .artist = u"A", .genre = u"Jazz"});
    add({.path = u"/m/2.mp3", .artist = u"B", .genre = u"Rock"});
    add({.path = u"/m/3.mp3", .artist = u"A", .genre = u"Rock"});
    Library& library = bind();
    std::vector<Song*> songs;
    client.panes().collectGenreSongs(library.findGenre(u"Rock"), songs);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0]->fullPath(), u"/m/3.mp3");
    EXPECT_EQ(songs[1]->fullPath(), u"/m/2.mp3");
}

// The plain walk: each song against every earlier one still kept.
std::vector<Song*> plainDrop(const std::vector<Song*>& songs)
{
    std::vector<Song*> kept;
    // Each song is compared with the kept ones, not with those already dropped. If the second song
    // repeats the first, and the third resembles only the second, the third is kept. The first of
    // a group stays, and the order is unchanged.
    for (Song* song : songs) {
        bool repeated = false;
        for (const Song* earlier : kept) {
            // Both prints are tested for presence before they are compared. A song without print
            // can still be a repeat, by the second half of the condition.
            if ((song->print && earlier->print && song->print.keysMatch(earlier->print) &&
                 song->print.load()->isClose(*earlier->print.load())) ||
                isSameSong(*song, *earlier))
                repeated = true;
        }
        if (!repeated)
            kept.push_back(song);
    }
    return kept;
}

TEST(DropDuplicatePrints, KeepsWhatThePlainWalkKeeps)
{
    Library library;
    // A fixed seed gives the same 300 songs in every run, so a difference between the two ways can
    // be reproduced.
    synthetic::SyntheticRandom random(7);
    std::vector<Song*> songs;
    // Few key values and three value shapes, so that prints meet often; a few artists and
    // titles, so that names meet too; some songs without print.
    for (int i = 0; i < 300; ++i) {
        // The two letters count in base 26, so song 27 gets "bb" and no two paths are equal.
        // Titles and artists allow 12 * 4 = 48 pairs, fewer than the 300 songs, so some pairs must
        // repeat.
        FileSong* song =
            addSong(library, {.path = u"/m/" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                      std::u16string(1, char16_t(u'a' + i / 26)) + u".mp3",
                              .title = std::u16string(1, char16_t(u'A' + random.next() % 12)),
                              .artist = std::u16string(1, char16_t(u'P' + random.next() % 4))});
        // About one song in five is left without a print.
        if (random.next() % 5 != 0) {
            auto print = std::make_unique<Print>();
            for (uint8_t& key : print->keys)
                key = static_cast<uint8_t>(random.next() % 6);
            const int shape = static_cast<int>(random.next() % 3);
            // Songs of one shape get identical values. The shapes run from 0 to 600, 3000 to 3600
            // and 6000 to 6600, so they lie far apart and fit into 16 bits.
            for (size_t v = 0; v < print->values.size(); ++v)
                print->values[v] = static_cast<int16_t>(shape * 3000 + (v % 7) * 100);
            song->print = std::move(print);
            song->flags |= SongFlag::kHasPrint;
        }
        songs.push_back(song);
    }
    // Compares beginnings of the same list, from the empty one to the full 300, so that short
    // input is covered too.
    for (size_t size : {0u, 1u, 7u, 40u, 300u}) {
        std::vector<Song*> part(songs.begin(), songs.begin() + size);
        // The expected result is computed first, because dropDuplicatePrints changes the list it
        // is given.
        const std::vector<Song*> expected = plainDrop(part);
        BrowsePanes::dropDuplicatePrints(part);
        EXPECT_EQ(part, expected) << size;
    }
}

// Title and artist differ, so only the equal prints can make the two songs one. The first in the
// list is the one kept.
TEST(DropDuplicatePrints, TwoCopiesOfOneSongReachThePlayerOnce)
{
    Library library;
    FileSong* a = addSong(library, {.path = u"/m/a.mp3", .title = u"One", .artist = u"X"});
    FileSong* b = addSong(library, {.path = u"/n/a.mp3", .title = u"Other", .artist = u"Y"});
    for (FileSong* song : {a, b}) {
        song->print = std::make_unique<Print>(Print{.keys = {9, 8, 7, 6}});
        song->flags |= SongFlag::kHasPrint;
    }
    std::vector<Song*> songs{a, b};
    BrowsePanes::dropDuplicatePrints(songs);
    EXPECT_EQ(songs, std::vector<Song*>{a});
}

TEST(Morph, SmallStylesAreRaisedUnlessTheOptionIsGiven)
{
    // A style of 20 is raised to 50, while 80 passes unchanged. StoreSources still names the
    // controller's class here; the fixture declared further down has the same name and hides it
    // from there on, so this test has to stand above it.
    EXPECT_EQ(StoreSources::morphStyle(20, false), 50);
    EXPECT_EQ(StoreSources::morphStyle(20, true), 20);
    EXPECT_EQ(StoreSources::morphStyle(80, false), 80);
}

// The sources of the recommendations, given as if the server had answered.
class StoreSources : public ClientFixture {
protected:
    // Clears the state left by an earlier answer before filling it, so that sources from one case
    // do not add up with those of the next.
    void answer(std::vector<MusicSource> sources)
    {
        MusicSourceState& state = client.serverClient().musicSources;
        resetMusicSources(state);
        state.list().set(std::move(sources));
        state.store({}, {});
    }
};

TEST_F(StoreSources, TheChosenSourceFallsBackAndITunesJoinsOnlyWhenAsked)
{
    // Source 7 is not among the answered ones 1 and 2, so the choice falls back to the first, 1.
    // Asking for iTunes adds one source, 2 + 1 = 3, and leaves the choice of 2 alone.
    struct Case {
        bool iTunes;
        int32_t chosen;
        int32_t chosenAfter;
        size_t count;
    } cases[] = {
        {false, 2, 2, 2},
        {false, 7, 1, 2},
        {true, 2, 2, 3},
    };
    for (const Case& c : cases) {
        answer({MusicSource(1, u"One"), MusicSource(2, u"Two")});
        client.options().iTunesSource = c.iTunes;
        client.recommendations().setRecommendSourceId(c.chosen);
        // Set back for each case, as the previous one left the state at Prepared.
        client.storeSources().setStoreInitState(StoreInit::NotPrepared);
        client.storeSources().startStoreInit(true);
        EXPECT_EQ(client.storeSources().storeInitState(), StoreInit::Prepared);
        EXPECT_FALSE(client.storeSources().storeInitRunning());
        EXPECT_EQ(client.recommendations().recommendSourceId(), c.chosenAfter);
        const std::vector<MusicSource> now = client.settings.library.musicSources.all();
        ASSERT_EQ(now.size(), c.count);
        // The added source goes to the end, behind those from the server.
        if (c.iTunes) {
            EXPECT_EQ(now.back().name, u"iTunes");
        }
    }
}

// Sources taken from the preferences are left alone by a start with false, even though the chosen
// 5 is not in the answer. The start with true does the work, and 5 falls back to 1.
TEST_F(StoreSources, SourcesFromThePreferencesWaitForTheCommand)
{
    answer({MusicSource(1, u"One")});
    client.recommendations().setRecommendSourceId(5);
    client.storeSources().setStoreInitState(StoreInit::FromPreferences);
    client.storeSources().startStoreInit(false);
    EXPECT_EQ(client.storeSources().storeInitState(), StoreInit::FromPreferences);
    EXPECT_EQ(client.recommendations().recommendSourceId(), 5);
    client.storeSources().startStoreInit(true);
    EXPECT_EQ(client.recommendations().recommendSourceId(), 1);
}

} // namespace
} // namespace sonavix::test
