// The automatic tagging panel against other programs: songs made by ffmpeg are copied, moved
// and renamed on temporary trees, compared by cmp, and their tags written and read back by
// mutagen.
#include "library/Album.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/core/FileType.h"
#include "tests/dialogs/AutoTagsFixture.h"
#include "tests/support/RunProgram.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
namespace fs = std::filesystem;

// Gives the tests real audio files and outside judges of the result. make() encodes and adds a
// song, organise() runs the panel in Files mode, and same() and mutagen() inspect what is on disk
// without using the library's own readers.
class AutoTagsInterop : public AutoTagsFixture {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. Python is looked up by the full
        // path because mutagen() starts that very interpreter.
        for (const char* tool : {"ffmpeg", "cmp", "/usr/bin/python3"})
            if (!programOnPath(tool))
                GTEST_SKIP() << tool << " is missing";
        // Registered before a test calls make(), which adds .ogg and .flac files to the library.
        registerOggFileType();
        registerFlacFileType();
    }

    // A one-second tone at dir/relative with these tags, added to the library.
    Song* make(const std::string& relative, const std::string& title, const std::string& artist,
               const std::string& album)
    {
        const fs::path file = at(relative);
        fs::create_directories(file.parent_path());
        std::vector<std::string> argv{
            "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
            "-ac",    "1"};
        // An Ogg container can hold several codecs, so Vorbis is named here; for the other
        // extensions ffmpeg picks the encoder itself.
        if (file.extension() == ".ogg")
            argv.insert(argv.end(), {"-c:a", "libvorbis"});
        // The output path goes last because ffmpeg applies the options before a file name to that
        // file.
        argv.insert(argv.end(), {"-metadata", "title=" + title, "-metadata", "artist=" + artist,
                                 "-metadata", "album=" + album, file.string()});
        EXPECT_EQ(runProgram(argv), 0) << relative;
        std::vector<Song*> added;
        addPath(*library, utf8ToWide(file.string()), &added, {});
        EXPECT_EQ(added.size(), 1u) << relative;
        // A song that could not be added comes back as null after the failed expectation, so a
        // caller that dereferences the result has to check it first.
        return added.empty() ? nullptr : added[0];
    }

    bool same(const fs::path& a, const fs::path& b)
    {
        // cmp exits with 0 for identical files only; a difference and a missing file both give
        // false.
        return runProgram({"cmp", "-s", a.string(), b.string()}) == 0;
    }

    std::string mutagen(const std::u16string& file, const std::string& key)
    {
        std::string output;
        // easy=True gives the common lower-case keys, but ASF files keep their own names, so those
        // are translated first. A missing key prints as an empty string, and end='' keeps a
        // newline out of the comparison.
        runProgram({"/usr/bin/python3", "-c",
                    "import sys, mutagen\n"
                    "f = mutagen.File(sys.argv[1], easy=True)\n"
                    "k = sys.argv[2]\n"
                    "if type(f).__name__ == 'ASF':\n"
                    "    k = {'title': 'Title', 'artist': 'Author', 'album': 'WM/AlbumTitle'}[k]\n"
                    "print(str((f.tags or {}).get(k, [''])[0]), end='')\n",
                    wideToUtf8(file), key},
                   &output);
        return output;
    }

    // Builds one proposal per song from its present path and file name, lets applyPattern() work
    // out the new path, then carries the changes out on disk. The settings are set anew on each
    // call, so a test may call this repeatedly with different modes.
    void organise(const std::vector<Song*>& songs, const std::u16string& pattern, bool copy,
                  bool removeEmpty)
    {
        settings.filePatternHistory.clear();
        settings.copyFiles = copy;
        settings.removeEmptyDirectories = removeEmpty;
        std::vector<TagProposal> list;
        for (Song* song : songs)
            list.push_back(
                {song->fullPath(), std::u16string(song->fileName()), SongField::Album, {}, {}, 1});
        autoTags.open(songs, list, AutoTagsMode::Files);
        autoTags.patternText = pattern;
        // A fatal assertion leaves only this helper: the changes are then not applied, but the
        // calling test goes on to its own checks.
        ASSERT_TRUE(autoTags.applyPattern());
        autoTags.applyChanges();
    }

    std::u16string d() const { return utf8ToWide(dir.path().string()); }
};

TEST_F(AutoTagsInterop, CopiesAreExactAndTheLibraryStays)
{
    std::vector<Song*> songs{make("in/a.mp3", "One", "Ann", "X"),
                             make("in/b.ogg", "Two", "Bob", "X"),
                             make("in/c.flac", "Three", "Cid", "X")};
    std::vector<std::u16string> before;
    for (Song* song : songs)
        before.push_back(song->fullPath());
    // The pattern yields a path without extension and the song's own is kept: in/a.mp3 by Ann,
    // titled One, goes to copy/Ann/One.mp3. Empty-folder removal is on as well, and the sources
    // must still survive a copy.
    organise(songs, d() + u"/copy/%artist/%title", true, true);
    EXPECT_TRUE(dialogs.calls.empty());
    for (size_t i = 0; i < songs.size(); ++i)
        EXPECT_EQ(songs[i]->fullPath(), before[i]);
    EXPECT_TRUE(same(at("in/a.mp3"), at("copy/Ann/One.mp3")));
    EXPECT_TRUE(same(at("in/b.ogg"), at("copy/Bob/Two.ogg")));
    EXPECT_TRUE(same(at("in/c.flac"), at("copy/Cid/Three.flac")));
    EXPECT_EQ(library->songCount(), 3u);
    // Copying changes no song in the library, so there is nothing to refresh.
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(AutoTagsInterop, MovesEmptyOldFoldersAndTheCacheFollows)
{
    // Has to be set before the songs are added: albums of the same name in different folders then
    // count as separate, which the check on a and there relies on.
    library->albumsByFolder = true;
    Song* a = make("old/x/a.mp3", "One", "Ann", "Best");
    Song* b = make("old/y/b.flac", "Two", "Ann", "Best");
    Song* there = make("new/Ann/c.mp3", "Three", "Ann", "Best");
    ASSERT_NE(a->album(), there->album());
    // Makes "old" a music folder. The move empties it along with its subfolders x and y, yet only
    // the subfolders may be removed.
    library->musicFolders.push_back({d() + u"/old"});
    organise({a, b}, d() + u"/new/%artist/%title", false, true);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_FALSE(fs::exists(at("old/x")));
    EXPECT_FALSE(fs::exists(at("old/y")));
    EXPECT_TRUE(fs::is_directory(at("old")));
    EXPECT_EQ(a->fullPath(), d() + u"/new/Ann/One.mp3");
    // Both songs now lie in new/Ann, so they join the album that c.mp3 already has there.
    EXPECT_EQ(a->album(), there->album());
    EXPECT_EQ(b->album(), there->album());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_THAT(refreshed[0], ElementsAre(a, b));

    // Saving and loading into a second Library shows that the new paths reached the cache and not
    // just the songs in memory.
    const std::u16string cache = d() + u"/lib.vxlib";
    library->setCachePath(cache);
    library->saveReplacing();
    const std::unique_ptr<Library> reloaded = Library::load(cache, false);
    ASSERT_TRUE(reloaded);
    std::vector<std::u16string> paths;
    for (size_t i = 0; i < reloaded->songCount(); ++i)
        paths.push_back(reloaded->songAt(i)->fullPath());
    EXPECT_THAT(paths,
                testing::UnorderedElementsAre(d() + u"/new/Ann/One.mp3", d() + u"/new/Ann/Two.flac",
                                              d() + u"/new/Ann/c.mp3"));

    // A rename within the folder keeps the album.
    Album* album = a->album();
    // A pattern without a folder part renames the file where it is, so One.mp3 becomes Ann -
    // One.mp3 in new/Ann.
    organise({a}, u"%artist - %title", false, true);
    EXPECT_EQ(a->fullPath(), d() + u"/new/Ann/Ann - One.mp3");
    EXPECT_EQ(a->album(), album);
    EXPECT_TRUE(fs::exists(at("new/Ann/Ann - One.mp3")));
}

TEST_F(AutoTagsInterop, AnOccupiedTargetStaysAndComesBack)
{
    Song* a = make("in/a.mp3", "One", "Ann", "X");
    fs::create_directories(at("out"));
    writeFile(at("out/One.mp3"), {1, 2, 3});
    // A second copy of the same three bytes, against which the occupied target is compared after
    // the refused move.
    writeFile(at("keep.bin"), {1, 2, 3});
    const std::u16string from = a->fullPath();
    organise({a}, d() + u"/out/%title", false, true);
    EXPECT_TRUE(same(at("out/One.mp3"), at("keep.bin")));
    EXPECT_TRUE(fs::exists(at("in/a.mp3")));
    EXPECT_EQ(a->fullPath(), from);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Unable to move:\n\n" + from + u"\n");
    // Queued work has to run before the panel is checked for the failed song and its proposal.
    queue.drain();
    EXPECT_THAT(autoTags.songs(), ElementsAre(a));
    ASSERT_EQ(autoTags.proposals().size(), 1u);
    EXPECT_EQ(autoTags.proposals()[0].newValue, d() + u"/out/One.mp3");
}

TEST_F(AutoTagsInterop, TagProposalsLandInEveryFormat)
{
    std::vector<Song*> songs;
    for (const char* name : {"Ann/Blue - One.mp3", "Bob/Green - Two.ogg", "Cid/Red - Three.flac",
                             "Dan/Gold - Four.wma"})
        songs.push_back(make(name, "x", "y", "z"));
    for (Song* song : songs)
        ASSERT_TRUE(song);
    autoTags.open(songs, {}, AutoTagsMode::Tags);
    autoTags.patternText = u"%artist/%album - %title";
    autoTags.applyPattern();
    // Four songs with three fields each. The path Ann/Blue - One.mp3 gives artist Ann, album Blue
    // and title One, and since the files were tagged x, y and z every field differs and gets a
    // proposal.
    ASSERT_EQ(autoTags.proposals().size(), 12u);
    autoTags.applyChanges();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(autoTags.proposals().empty());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].size(), 4u);
    const std::vector<std::vector<std::string>> expected{{"Ann", "Blue", "One"},
                                                         {"Bob", "Green", "Two"},
                                                         {"Cid", "Red", "Three"},
                                                         {"Dan", "Gold", "Four"}};
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::u16string file = songs[i]->fullPath();
        EXPECT_EQ(mutagen(file, "artist"), expected[i][0]) << wideToUtf8(file);
        EXPECT_EQ(mutagen(file, "album"), expected[i][1]) << wideToUtf8(file);
        EXPECT_EQ(mutagen(file, "title"), expected[i][2]) << wideToUtf8(file);
    }
}

} // namespace
} // namespace sonavix::test
