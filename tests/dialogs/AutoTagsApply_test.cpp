/*
 * Runs the apply step of the automatic tagging model on real MP3 files in a test folder. Each test
 * opens the model with a hand-made proposal list or a pattern, calls applyChanges, and then
 * compares what is on disk with the song records and with the recorded messages, progress lines
 * and refresh calls. The file tests cover moving, copying and renaming; the tag tests also check
 * which proposals are still listed afterwards. Settings live as long as the fixture, so the ones a
 * run depends on are set before the model is opened.
 */
#include "controller/PostedMessageQueue.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tests/dialogs/AutoTagsFixture.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
using Mode = AutoTagsMode;
namespace fs = std::filesystem;

class AutoTagsApplyTest : public AutoTagsFixture {
protected:
    std::u16string d() const { return utf8ToWide(dir.path().string()); }
    // The source path is read from the song at this call, so a proposal has to be built before the
    // song moves. The target goes in newValue, and the closing 1 marks the proposal as checked.
    TagProposal move(Song* song, const std::u16string& to) const
    {
        return {song->fullPath(), std::u16string(song->fileName()), SongField::Album, u"", to, 1};
    }
    void applyFiles(const std::vector<Song*>& songs, std::vector<TagProposal> list, bool copy,
                    bool removeEmpty = false)
    {
        // Opening in Mode::Files applies the latest remembered pattern by itself, so the history
        // is emptied to leave only the list given here.
        settings.filePatternHistory.clear();
        settings.copyFiles = copy;
        settings.removeEmptyDirectories = removeEmpty;
        autoTags.open(songs, std::move(list), Mode::Files);
        autoTags.applyChanges();
    }
    std::u16string titleTag(const std::u16string& file) const
    {
        auto mf = createMediaFile(file, false);
        return mf ? mf->getTitle() + u"/" + mf->getArtist() : u"<none>";
    }
};

// The failing song stands in the middle, so c proves that the run goes on after a failure.
TEST_F(AutoTagsApplyTest, MoveUpdatesRecordsAndReportsTheFailedOnceThenReopens)
{
    Song* a = addTagged("in/a.mp3", "A", "Ann", "X");
    Song* b = addTagged("in/b.mp3", "B", "Ann", "X");
    Song* c = addTagged("in/c.mp3", "C", "Ann", "X");
    // A file stands where b's target folder would have to be made.
    writeFile(at("blocked"), {1});
    const std::u16string bPath = b->fullPath();
    applyFiles({a, b, c},
               {move(a, d() + u"/out/a.mp3"), move(b, d() + u"/blocked/b.mp3"),
                move(c, d() + u"/out/c.mp3")},
               false);
    EXPECT_EQ(a->fullPath(), d() + u"/out/a.mp3");
    EXPECT_EQ(c->fullPath(), d() + u"/out/c.mp3");
    EXPECT_EQ(b->fullPath(), bPath);
    EXPECT_TRUE(fs::exists(at("out/a.mp3")));
    EXPECT_TRUE(fs::exists(at("in/b.mp3")));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Unable to move:\n\n" + bPath + u"\n");
    // Each line counts the files dealt with before the current one. The failed b counts too,
    // otherwise c would show 1 of 3 again.
    EXPECT_THAT(progress.setLines(), ElementsAre(u"Moving files 0 of 3", u"Moving files 1 of 3",
                                                 u"Moving files 2 of 3"));
    ASSERT_EQ(refreshed.size(), 1u);
    // One refresh covers the whole run and leaves out b, whose record did not change.
    EXPECT_THAT(refreshed[0], ElementsAre(a, c));
    // The retry panel comes once the run has ended, from the UI thread's queue.
    const int opened = autoTags.openCount();
    queue.drain();
    // applyFiles has already opened the model once, so the check is for one opening more than
    // before the queue was drained.
    EXPECT_EQ(autoTags.openCount(), opened + 1);
    // Only the failed song comes back, with its target kept, so the user can correct the path and
    // try again.
    EXPECT_THAT(autoTags.songs(), ElementsAre(b));
    ASSERT_EQ(autoTags.proposals().size(), 1u);
    EXPECT_EQ(autoTags.proposals()[0].newValue, d() + u"/blocked/b.mp3");
}

TEST_F(AutoTagsApplyTest, NothingIsEverReplaced)
{
    Song* a = addTagged("a.mp3", "A", "Ann", "X");
    Song* b = addTagged("b.mp3", "B", "Bob", "X");
    writeFile(at("taken.mp3"), {7, 7, 7});
    // Two proposals with one target: the second finds the first's file there.
    applyFiles(
        {a, b},
        {move(a, d() + u"/one.mp3"), move(b, d() + u"/one.mp3"), move(a, d() + u"/taken.mp3")},
        false);
    EXPECT_EQ(readFile(at("taken.mp3")), Bytes({7, 7, 7}));
    // The tags tell whose file it is: A/Ann shows that the first proposal took the name and b did
    // not overwrite it.
    EXPECT_EQ(titleTag(d() + u"/one.mp3"), u"A/Ann");
    EXPECT_TRUE(fs::exists(at("b.mp3")));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // b is the first to fail, so its path directly follows the heading. Only the start is compared
    // because another failed path may come after it.
    EXPECT_TRUE(dialogs.calls[0].text.starts_with(u"Unable to move:\n\n" + b->fullPath()));
}

// Twelve copies are asked for and ten targets are already taken, so ten fail while s10 and s11 go
// through.
TEST_F(AutoTagsApplyTest, CopyFailuresOfTenOrMoreGoToTheLongReport)
{
    std::vector<Song*> songs;
    std::vector<TagProposal> list;
    fs::create_directories(at("out"));
    for (int i = 0; i < 12; ++i) {
        const std::string name = "s" + std::to_string(i) + ".mp3";
        songs.push_back(addTagged("in/" + name, "T" + std::to_string(i), "A", "X"));
        if (i < 10)
            writeFile(at("out/" + name), {1, 2});
        list.push_back(move(songs.back(), d() + u"/out/" + utf8ToWide(name)));
    }
    std::vector<std::pair<std::u16string, std::u16string>> reports;
    // The arguments are views, so they are copied into strings that outlast the call.
    autoTags.hooks.showLongReport = [&](std::u16string_view heading, std::u16string_view text) {
        reports.emplace_back(heading, text);
    };
    // Read after the songs were added, so that the difference measures the run alone.
    const uint64_t changes = library->changeCount();
    applyFiles(songs, list, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, u"Unable to copy:");
    EXPECT_TRUE(reports[0].second.starts_with(songs[0]->fullPath() + u"\n"));
    // Each failed path ends with a line break, so ten breaks mean ten paths. The heading is passed
    // separately and adds none.
    EXPECT_EQ(std::count(reports[0].second.begin(), reports[0].second.end(), u'\n'), 10);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(readFile(at("out/s11.mp3")), readFile(at("in/s11.mp3")));
    // A copy leaves the record at the source file, which is also why there is nothing to refresh.
    EXPECT_EQ(songs[11]->fullPath(), d() + u"/in/s11.mp3");
    EXPECT_TRUE(refreshed.empty());
    // Only the closing touch; no song record changed.
    EXPECT_EQ(library->changeCount(), changes + 1);
}

TEST_F(AutoTagsApplyTest, CopyProgressShowsHowManyAreDone)
{
    std::vector<Song*> songs;
    std::vector<TagProposal> list;
    for (int i = 0; i < 5; ++i) {
        songs.push_back(addTagged("s" + std::to_string(i) + ".mp3", "T", "A", "X"));
        list.push_back(move(songs.back(), d() + u"/c/" + utf8ToWide(std::to_string(i)) + u".mp3"));
    }
    applyFiles(songs, list, true);
    const auto lines = progress.setLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), u"Copying files 0 of 5");
    // The count is of files finished before the current one, so five files end at 4 of 5 and a
    // line with 5 of 5 does not appear.
    EXPECT_EQ(lines.back(), u"Copying files 4 of 5");
}

TEST_F(AutoTagsApplyTest, MovedSongsJoinTheAlbumOfTheirNewFolder)
{
    // Has to be on before the songs are added: it keeps the two folders in separate albums
    // although artist and album tags are equal.
    library->albumsByFolder = true;
    Song* a = addTagged("old/a.mp3", "A", "Ann", "Best");
    Song* b = addTagged("new/b.mp3", "B", "Ann", "Best");
    Album* oldAlbum = a->album();
    ASSERT_NE(oldAlbum, b->album());
    const size_t albums = library->albumCount();
    applyFiles({a}, {move(a, d() + u"/new/a.mp3")}, false);
    EXPECT_EQ(a->album(), b->album());
    // a was the only song of its old album, so the move leaves that album empty and it is dropped
    // from the library.
    EXPECT_EQ(library->albumCount(), albums - 1);
    for (size_t i = 0; i < library->albumCount(); ++i)
        EXPECT_NE(library->albumAt(i), oldAlbum); // compared, never read

    // A rename within the folder never regroups.
    Album* before = a->album();
    settings.filePatternHistory.clear();
    settings.copyFiles = false;
    autoTags.open({a}, {}, Mode::Files);
    // A pattern without a folder makes this a rename: title A gives "A x.mp3" in the same folder,
    // and the progress text says "Renaming" in place of "Moving".
    autoTags.patternText = u"%title x";
    autoTags.applyPattern();
    ASSERT_TRUE(autoTags.renameOnly());
    autoTags.applyChanges();
    EXPECT_EQ(a->fullPath(), d() + u"/new/A x.mp3");
    EXPECT_EQ(a->album(), before);
    EXPECT_THAT(progress.setLines(), testing::Contains(u"Renaming files 0 of 1"));
}

// The move empties er, and removing er empties deep, so both go. The music folder is left empty as
// well but stays, because it is registered in the library.
TEST_F(AutoTagsApplyTest, RemovingEmptyFoldersStopsAtTheMusicFolder)
{
    Song* a = addTagged("music/deep/er/a.mp3", "A", "Ann", "X");
    library->musicFolders.push_back({d() + u"/music"});
    applyFiles({a}, {move(a, d() + u"/elsewhere/a.mp3")}, false, true);
    EXPECT_FALSE(fs::exists(at("music/deep")));
    EXPECT_TRUE(fs::is_directory(at("music")));
    EXPECT_EQ(a->fullPath(), d() + u"/elsewhere/a.mp3");
}

TEST_F(AutoTagsApplyTest, AFileThatIsNoSongMovesWithoutARecord)
{
    Song* a = addTagged("a.mp3", "A", "Ann", "X");
    writeFile(at("loose.mp3"), {5});
    const size_t songs = library->songCount();
    // The proposal's path belongs to none of the opened songs. The file is moved by its path
    // alone, and a, which is merely selected, keeps its record.
    applyFiles({a},
               {{path("loose.mp3"), u"loose.mp3", SongField::Album, u"", d() + u"/moved.mp3", 1}},
               false);
    EXPECT_TRUE(fs::exists(at("moved.mp3")));
    EXPECT_EQ(library->songCount(), songs);
    EXPECT_EQ(a->fullPath(), path("a.mp3"));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(AutoTagsApplyTest, TagsAreWrittenOnceASongAndUnwrittenProposalsStay)
{
    Song* a = addTagged("a.mp3", "A", "Ann", "X");
    std::vector<std::vector<Song*>> reloaded;
    autoTags.hooks.reloadTagEditor = [&](const std::vector<Song*>& songs) {
        reloaded.push_back(songs);
    };
    const std::u16string gone = d() + u"/gone.mp3";
    // Two checked changes for a enclose one for a path without a song and one that is unchecked,
    // so a skipped entry must not end the run.
    autoTags.open({a},
                  {{a->fullPath(), u"a.mp3", SongField::Artist, u"Ann", u"Cleo", 1},
                   {gone, u"gone.mp3", SongField::Title, u"", u"Lost", 1},
                   {a->fullPath(), u"a.mp3", SongField::Album, u"X", u"Unwanted", 0},
                   {a->fullPath(), u"a.mp3", SongField::Title, u"A", u"Alpha", 1}},
                  Mode::Tags);
    autoTags.applyChanges();
    EXPECT_EQ(titleTag(a->fullPath()), u"Alpha/Cleo");
    ASSERT_EQ(refreshed.size(), 1u);
    // Two values were written to a, yet it is listed once.
    EXPECT_THAT(refreshed[0], ElementsAre(a));
    EXPECT_THAT(reloaded, ElementsAre(ElementsAre(a)));
    // The unchecked proposal first, then the one whose song is not in the library.
    EXPECT_THAT(newValues(), ElementsAre(u"Unwanted", u"Lost"));
    // The total of 3 counts the checked proposals; the unchecked one is left out.
    EXPECT_THAT(progress.setLines(),
                ElementsAre(u"Saving changes 0 of 3", u"Saving changes 1 of 3"));
    // A proposal without a library song simply stays in the list; it is not reported as a write
    // error.
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(AutoTagsApplyTest, StopKeepsEveryProposalNotWritten)
{
    Song* a = addTagged("a.mp3", "A", "Ann", "X");
    Song* b = addTagged("b.mp3", "B", "Bob", "X");
    autoTags.open({a, b},
                  {{a->fullPath(), u"a.mp3", SongField::Artist, u"Ann", u"Cleo", 1},
                   {a->fullPath(), u"a.mp3", SongField::Title, u"A", u"Alpha", 1},
                   {b->fullPath(), u"b.mp3", SongField::Title, u"B", u"Beta", 1}},
                  Mode::Tags);
    // The line "0 of 3" comes before Cleo is written and "1 of 3" before Alpha, so stopping at the
    // second line leaves exactly one value written.
    progress.stopAfterLines = 2;
    autoTags.applyChanges();
    progress.stopAfterLines = 0;
    // The first value went in and was saved; the rest stays listed.
    EXPECT_EQ(titleTag(a->fullPath()), u"A/Cleo");
    EXPECT_EQ(titleTag(b->fullPath()), u"B/Bob");
    EXPECT_THAT(newValues(), ElementsAre(u"Alpha", u"Beta"));
}

TEST_F(AutoTagsApplyTest, UnwritableFilesAreReportedAndKept)
{
    Song* a = addTagged("a.mp3", "A", "Ann", "X");
    // Without the write permission the file can still be read, but saving fails. This needs an
    // account bound by permission bits, which root is not.
    fs::permissions(at("a.mp3"), fs::perms::owner_write, fs::perm_options::remove);
    const Bytes before = readFile(at("a.mp3"));
    autoTags.open({a}, {{a->fullPath(), u"a.mp3", SongField::Title, u"A", u"Alpha", 1}},
                  Mode::Tags);
    autoTags.applyChanges();
    EXPECT_EQ(readFile(at("a.mp3")), before);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Error writing:\n\n" + a->fullPath() + u"\n");
    // The proposal stays listed after the failure, so it can be applied again once the file is
    // writable.
    EXPECT_THAT(newValues(), ElementsAre(u"Alpha"));
    EXPECT_TRUE(refreshed.empty());
}

} // namespace
} // namespace sonavix::test
