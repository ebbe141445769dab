// Saving at exit, removing songs, the status order, the library search and the library report.
#include "controller/AddSongs.h"
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/LibraryReport.h"
#include "controller/LibrarySearch.h"
#include "controller/LibraryUpkeep.h"
#include "controller/SongList.h"
#include "jobs/JobQueue.h"
#include "library/SongField.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "platform/Path.h"
#include "tests/controller/ClientFixture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Returns the whole file as text; a missing file gives an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SongStatusOrder, FollowsTheFlagsInTheirOrderOfPrecedence)
{
    // The mixed cases fix the precedence: analysed wins over no resources (1), no resources over
    // unanalyzable (3), and recommended over analysed and confirmed (-1). A song without flags
    // gets 2.
    const struct {
        uint32_t flags;
        int order;
    } cases[] = {{0, 2},
                 {SongFlag::kAnalysed | SongFlag::kConfirmed, 0},
                 {SongFlag::kAnalysed, 1},
                 {SongFlag::kAnalysed | SongFlag::kNoResources, 1},
                 {SongFlag::kNoResources, 3},
                 {SongFlag::kUnanalyzable, 4},
                 {SongFlag::kNoResources | SongFlag::kUnanalyzable, 3},
                 {SongFlag::kRecommended | SongFlag::kAnalysed | SongFlag::kConfirmed, -1}};
    for (const auto& c : cases) {
        FileSong song;
        song.flags = c.flags;
        EXPECT_EQ(static_cast<int>(songStatusOrder(song)), c.order) << std::hex << c.flags;
    }
}

class UpkeepTest : public ClientFixture {
protected:
    TempDir dir;
};

TEST_F(UpkeepTest, ClosingSavesThePreferencesAndTheCacheOnlyWhenItChanged)
{
    add({});
    Library& bound = bind();
    const fs::path cache = dir / "library.vxlib";
    const fs::path prefs = dir / "user.vxusr";
    bound.setCachePath(cache.u16string());
    client.setPreferencesPath(prefs.u16string());
    // Set by hand before each of the two exits, so that the outcome does not hang on what adding
    // and binding the song did to the flag.
    bound.dirty = false;
    client.upkeep().saveAllOnExit();
    // The preferences are written even though the library is unchanged; the cache file is not.
    EXPECT_TRUE(fs::exists(prefs));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(client.analysis().analysisPendingAtExit());

    bound.dirty = true;
    client.upkeep().saveAllOnExit();
    EXPECT_TRUE(fs::exists(cache));
    // Saving clears the flag, so a further exit would find nothing to write.
    EXPECT_FALSE(bound.dirty);
    // The save ran behind the progress dialog with its one line.
    EXPECT_EQ(progress.setLines().empty(), true);
    // Counted over both exits: the first, with an unchanged library, opened no progress dialog.
    EXPECT_EQ(progress.runs, 1);
}

// A PCM WAV file of a second of silence.
void writeSilence(const fs::path& path)
{
    // Writes a number low byte first, in as many bytes as the field has: le(16, 2) gives 10 00.
    const auto le = [](uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        return text;
    };
    // 44100 frames of 4 bytes, two channels of 16 bits each, make one second: 176400 bytes.
    const uint32_t data = 44100 * 4;
    std::ofstream out(path, std::ios::binary);
    // The RIFF size leaves out its own 8-byte head, hence 36 + data. The format block of 16 bytes
    // then gives PCM (1), two channels, the rate, the bytes per second, 4 bytes per frame and 16
    // bits per sample.
    out << "RIFF" << le(36 + data, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(2, 2)
        << le(44100, 4) << le(44100 * 4, 4) << le(4, 2) << le(16, 2) << "data" << le(data, 4)
        << std::string(data, '\0');
}

// The system ends the program while its first run sets up the music folder: the folder that
// the user chose to watch stays in the saved library, whether the scan was still running or
// its closing message was on screen.
class FirstRunEndTest : public ClientFixture {
protected:
    // Runs the whole first-run flow with scripted answers, saves from inside it at the chosen
    // moment, and then reads the library back from disk. The two tests differ only in which dialog
    // call sets off the save: the question about watching or the message at the end.
    void endAt(bool duringScan)
    {
        const fs::path music = home / "music";
        fs::create_directories(music);
        writeSilence(music / "a.wav");
        client.setPreferencesPath((home / "user.vxusr").u16string());
        library->setCachePath((home / "library.vxlib").u16string());
        bind();

        // Answers the request for a folder; the entry pushed next answers the question that
        // follows.
        dialogs.texts.push_back(music.u16string());
        dialogs.answers.push_back({true, std::nullopt, std::nullopt}); // watch it: Yes
        // Set before the save begins, so that a dialog call made while saving, or a later one of
        // the same kind, does not start a second save.
        bool ended = false;
        dialogs.onCall = [&](const HeadlessClientDialogs::Call& call) {
            // The hook sees each dialog call and passes over those that are not the chosen one.
            if (ended || call.operation != (duringScan ? "question" : "message"))
                return;
            ended = true;
            // During the scan: the signal reaches the progress dialog's loop.
            if (duringScan)
                queue.post([this] { client.upkeep().saveAllAtOnce(true); });
            else
                client.upkeep().saveAllAtOnce(true);
        };
        // The dialogs, the scan and the hook's save run inside this call.
        client.adding().addSongsFromFolder();
        // If the hook had not fired, the checks below would say nothing about an interrupted first
        // run.
        ASSERT_TRUE(ended);

        // Loaded from the file and not taken from the client, because what counts is what survives
        // the end of the program.
        const std::unique_ptr<Library> saved =
            Library::load((home / "library.vxlib").u16string(), false);
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->musicFolders.size(), 1u);
        // The library keeps the folder in normalized form, so the expected path goes through
        // normalizePath too.
        EXPECT_EQ(saved->musicFolders[0].path, normalizePath(music.u16string()));
        EXPECT_TRUE(saved->musicFolders[0].monitor);
        // The folder holds one song; it may or may not have been added by the time of the save.
        EXPECT_LE(saved->songCount(), 1u);
        EXPECT_TRUE(fs::exists(home / "user.vxusr"));
    }

    TempDir home;
};

TEST_F(FirstRunEndTest, DuringTheScanKeepsTheChosenWatchFolder)
{
    // The question comes before the scan, so the save is posted and waits until the message loop
    // gets to it.
    endAt(true);
}

TEST_F(FirstRunEndTest, AtTheFirstRunMessageKeepsTheChosenWatchFolder)
{
    // The save runs directly inside the message call, with the closing message still unanswered.
    endAt(false);
}

// The controller owns the library that the analysis workers write into: when it ends while a
// worker still waits on the analysis program, the worker is stopped and waited for before the
// library goes (the sanitizer catches a worker that writes into a freed song).
TEST(ControllerEnd, AWorkerStillRunningEndsBeforeTheLibraryGoes)
{
    TempDir dir;
    // The script takes the place of the analysis program, in the folder that setInstallFolder()
    // names below.
    const fs::path program = dir / "SonavixService";
    {
        // The block closes the file before it is run: Linux refuses to execute a file that is
        // still open for writing.
        std::ofstream script(program);
        // Half a minute is far longer than the test waits, so the worker is still busy when the
        // controller ends.
        script << "#!/bin/sh\nsleep 30\nexit 1\n";
    }
    // A file made by ofstream has no execute permission.
    fs::permissions(program, fs::perms::owner_all);
    {
        std::ofstream song(dir / "a.mp3", std::ios::binary);
        song << std::string(4096, '\0');
    }
    // The parts and the queue are declared outside the client's block and outlive it, so the job
    // state can still be asked for after the client is gone.
    ProgramParts parts;
    parts.jobs.setInstallFolder(dir.path().u16string());
    PostedMessageQueue queue;
    {
        MusicClient client(queue, parts);
        auto library = std::make_unique<Library>();
        addSong(*library, {.path = (dir / "a.mp3").u16string(), .title = u"A"});
        library->analysisPending = true;
        client.adoptLibrary(std::move(library));
        client.analysis().startAnalysis(false, true);
        // Runs the messages posted so far.
        queue.drain();
        // Without a running job, the end of the block would have no worker to stop and the test
        // would prove nothing.
        ASSERT_TRUE(parts.jobs.isProcessing());
        // the worker waits on the stand-in, which takes half a minute
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The client was destroyed at the brace above. Its end has to have stopped the worker, since
    // the script alone would still be sleeping.
    EXPECT_FALSE(parts.jobs.isProcessing());
}

TEST_F(UpkeepTest, RemovingSongsDeletesTheirFilesAndReportsThoseThatStay)
{
    fs::create_directories(dir / "music");
    // A plain file under the name that "stuck.mp3" below uses as its folder.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    auto songAt = [&](const fs::path& path, const char16_t* title) {
        return add({.path = path.u16string(), .title = title});
    };
    const fs::path kept = dir / "music" / "kept.mp3";
    const fs::path deleted = dir / "music" / "deleted.mp3";
    std::ofstream(kept) << "x";
    std::ofstream(deleted) << "x";
    songAt(kept, u"Kept");
    // No file is made for this song. Removing it still counts as done: it leaves the library and
    // is not named in the message.
    FileSong* gone = songAt(dir / "music" / "gone.mp3", u"Gone");
    FileSong* doomed = songAt(deleted, u"Deleted");
    // Its folder is a file: it cannot be deleted.
    FileSong* stuck = songAt(dir / "blocker" / "stuck.mp3", u"Stuck");
    Library& bound = bind();

    // The false asks for the files to be deleted as well. "Kept" is not in the list, so its file
    // and its entry have to remain.
    client.upkeep().removeSongsFromLibrary({gone, doomed, stuck}, false);
    // Runs what the removal posted before the results are looked at.
    queue.drain();
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_EQ(bound.songCount(), 2u);
    // The songs were added as Kept, Gone, Deleted, Stuck. With the middle two removed, Stuck moves
    // from index 3 to index 1.
    EXPECT_EQ(bound.songAt(1), stuck);
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().operation, "message");
    // The whole text is compared: heading, blank line, then one path. A report that also named the
    // missing file would fail here.
    EXPECT_EQ(dialogs.calls.back().text,
              texts::errorDeleting.text() + u"\n\n" + stuck->fullPath() + u"\n");

    // Keeping the files removes the songs only.
    client.upkeep().removeSongsFromLibrary({bound.songAt(0)}, true);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(bound.songCount(), 1u);
}

TEST_F(UpkeepTest, TenFailuresGoToTheScrollingFormNineToAPlainMessage)
{
    std::ofstream(dir / "blocker") << "x";
    // The paths run through a plain file, so each deletion fails.
    for (int i = 0; i < 19; ++i)
        add({.path = (dir / "blocker" / ("s" + std::to_string(i) + ".mp3")).u16string()});
    Library& bound = bind();
    // Nine and ten lie on either side of the point at which the list of failures moves to the
    // other dialog.
    for (const auto& [count, operation] :
         {std::pair<size_t, std::string>{9, "message"}, {10, "long-message"}}) {
        std::vector<Song*> songs;
        for (size_t i = 0; i < count; ++i)
            songs.push_back(bound.songAt(i));
        // Cleared so that the size check below counts this round's dialog alone.
        dialogs.calls.clear();
        client.upkeep().removeSongsFromLibrary(songs, false);
        queue.drain();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].operation, operation);
    }
    // Songs whose files could not be deleted stay in the library. That is also why the second
    // round can take songs from index 0 again.
    EXPECT_EQ(bound.songCount(), 19u);
}

// Exists because a device is constructed with its factory. The test makes its device directly and
// does not go through createFromStream().
class FakeFactory : public DeviceFactory {
public:
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return 99; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
    {
        return nullptr;
    }
};

// A device on which the songs whose title starts with "x" cannot be deleted.
class FakeDevice : public DeviceThunk {
public:
    using DeviceThunk::DeviceThunk;
    void writeRecord(DataOutput&) const override {}
    // False reports a failed deletion, so "xb" fails while "a" and "c" succeed, without a file
    // being touched.
    bool removeSong(Song& song) override { return !song.title.starts_with(u"x"); }
};

TEST_F(UpkeepTest, SongsOnADeviceAreDeletedBehindTheProgressDialog)
{
    bind();
    FakeFactory factory(client.programDevices().registry);
    auto device = std::make_shared<FakeDevice>(factory);
    auto engine = std::make_unique<Library>();
    std::vector<Song*> songs;
    // "xb" stands in the middle, so the removal has to carry on after a failure to reach "c".
    for (const char16_t* title : {u"a", u"xb", u"c"})
        songs.push_back(
            addSong(*engine, {.path = std::u16string(u"/dev/") + title, .title = title}));
    // Taken before the move below, which hands the library to the device and leaves engine empty.
    Library* deviceLibrary = engine.get();
    device->setEngine(std::move(engine));
    device->connected = true;
    client.programDevices().registry.addDevice(device);
    // The client now shows the device's library, so the removal works on the device's songs and
    // not on the main library.
    client.setLibrary(deviceLibrary);

    client.upkeep().removeSongsFromLibrary(songs, false);
    queue.drain();
    EXPECT_EQ(progress.runs, 1);
    // The total counts the songs asked for, including the one that fails.
    EXPECT_EQ(progress.total(), 3);
    ASSERT_EQ(deviceLibrary->songCount(), 1u);
    EXPECT_EQ(deviceLibrary->songAt(0)->title, u"xb");
    ASSERT_FALSE(dialogs.calls.empty());
    // The device's failure is reported in the same form as that of a local file: heading, blank
    // line, path.
    EXPECT_EQ(dialogs.calls.back().text, texts::errorDeleting.text() + u"\n\n/dev/xb\n");
    // The client goes back to the main library before the device, which owns the one on show, is
    // taken out of the registry.
    client.setLibrary(client.mainLibrary());
    client.programDevices().registry.takeOut(device.get());
}

class SearchTest : public ClientFixture {
protected:
    void SetUp() override
    {
        // The two songs titled "Blue Moon" differ in case and artist, so their order shows that
        // the artist breaks the tie. Their album and genre are shared, which the tests on hidden
        // artists rely on.
        const struct {
            const char16_t* title;
            const char16_t* artist;
            const char16_t* album;
            const char16_t* genre;
        } songs[] = {{u"Yesterday", u"The Beatles", u"Help", u"Rock"},
                     {u"Blue in Green", u"Miles Davis", u"Kind of Blue", u"Jazz"},
                     {u"Blue Train", u"Coltrane", u"Blue Train", u"Jazz"},
                     {u"blue moon", u"Béla Fleck", u"Bluegrass", u"Folk"},
                     {u"Blue Moon", u"Álvaro", u"Bluegrass", u"Folk"}};
        // Numbers the paths "/m/1.mp3" to "/m/5.mp3"; the single character is enough for nine
        // songs.
        int n = 0;
        for (const auto& song : songs)
            add({.path = u"/m/" + std::u16string(1, char16_t(u'1' + n++)) + u".mp3",
                 .title = song.title,
                 .artist = song.artist,
                 .album = song.album,
                 .genre = song.genre});
        bind();
        // The genre pane is filled before a test clicks in it, and the selection is applied so
        // that the other panes follow.
        client.panes().fillGenrePane(false);
        client.panes().applyGenreSelection();
    }

    // Scripts the search dialog, runs the search and flattens what the dialog was shown into
    // names. Kind 0 looks for artists, 1 for albums and 2 for songs, which come out as
    // "title/artist".
    std::vector<std::u16string> search(int kind, std::u16string text, bool restrict)
    {
        dialogs.kind = static_cast<SearchKind>(kind);
        dialogs.search = std::move(text);
        // Emptied first, so that a search that shows nothing does not return the previous results.
        dialogs.shownResults = {};
        client.search().runSearch(restrict);
        std::vector<std::u16string> names;
        for (const Artist* artist : dialogs.shownResults.artists)
            names.push_back(artist->name);
        for (const Album* album : dialogs.shownResults.albums)
            names.push_back(album->name);
        for (const Song* song : dialogs.shownResults.songs)
            names.push_back(song->title + u"/" + song->artist->name);
        return names;
    }

    // Clicks the row with the given name. Row 0 is passed over, and a name that is not in the pane
    // clicks nothing.
    void clickGenre(std::u16string_view name)
    {
        for (int row = 1; row < client.panes().paneRowCount(BrowsePane::Genres); ++row) {
            if (client.panes().paneRowText(BrowsePane::Genres, row) == name)
                client.panes().clickPaneRow(BrowsePane::Genres, row, false, false);
        }
    }
};

TEST_F(SearchTest, NamesFollowTheNameRulesAndRestrictKeepsToTheSelectedGenres)
{
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(search(0, u"beatles", false), Names{u"The Beatles"});
    // Case and accents do not count, so "BELA" finds "Béla".
    EXPECT_EQ(search(0, u"BELA", false), Names{u"Béla Fleck"});
    // An empty search text finds nothing, not the whole library.
    EXPECT_EQ(search(0, u"", false), Names{});
    // The text may stand anywhere in the name, as in "Kind of Blue", and the results are sorted by
    // name.
    EXPECT_EQ(search(1, u"blue", false), (Names{u"Blue Train", u"Bluegrass", u"Kind of Blue"}));
    // Songs by title, then artist.
    EXPECT_EQ(search(2, u"blue", false), (Names{u"Blue in Green/Miles Davis", u"Blue Moon/Álvaro",
                                                u"blue moon/Béla Fleck", u"Blue Train/Coltrane"}));

    clickGenre(u"Jazz");
    // "The Beatles" and "Béla Fleck" contain an "e" too, but have no song in Jazz.
    EXPECT_EQ(search(0, u"e", true), (Names{u"Coltrane", u"Miles Davis"}));
    EXPECT_EQ(search(2, u"blue", true),
              (Names{u"Blue in Green/Miles Davis", u"Blue Train/Coltrane"}));
    // Without the restriction the selected genre has no effect: the Folk artist is found while
    // Jazz is selected.
    EXPECT_EQ(search(0, u"fleck", false), Names{u"Béla Fleck"});
}

TEST_F(SearchTest, ARemovedSongIsNotFoundAgain)
{
    using Names = std::vector<std::u16string>;
    // Searching once before the removal matters: anything kept from this search would show up as a
    // stale hit in the next.
    EXPECT_EQ(search(2, u"train", false), Names{u"Blue Train/Coltrane"});
    // Index 2 is "Blue Train", the third song added in SetUp.
    lib->removeSong(lib->songAt(2));
    queue.drain();
    EXPECT_EQ(search(2, u"train", false), Names{});
    EXPECT_EQ(search(2, u"moon", false), (Names{u"Blue Moon/Álvaro", u"blue moon/Béla Fleck"}));
}

TEST_F(SearchTest, ShowingAnAlbumOfAHiddenArtistSelectsItsGenreArtistAndAlbum)
{
    clickGenre(u"Jazz");
    search(1, u"bluegrass", false);
    // Stands for the user picking everything that the dialog listed, here the single album
    // "Bluegrass".
    dialogs.selectedResults = dialogs.shownResults;
    client.search().showSearchSelectionOnly();
    std::vector<Genre*> genres;
    client.panes().collectSelectedGenres(genres);
    // Jazz stays selected and Folk, the album's genre, joins it.
    ASSERT_EQ(genres.size(), 2u);
    std::vector<Artist*> artists;
    client.panes().collectSelectedArtists(artists);
    // Both artists on the album, Béla Fleck and Álvaro, get selected.
    ASSERT_EQ(artists.size(), 2u);
    std::vector<Album*> albums;
    client.panes().collectSelectedAlbums(albums);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0]->name, u"Bluegrass");
    EXPECT_EQ(client.songList().songRowCount(), 2);
}

TEST_F(SearchTest, SongResultsInModeZeroAppendOnlyNewSongs)
{
    search(2, u"blue moon", false);
    dialogs.selectedResults = dialogs.shownResults;
    client.search().showSearchSelectionOnly();
    EXPECT_EQ(client.songList().songRowCount(), 2);
    search(2, u"blue", false);
    dialogs.selectedResults = dialogs.shownResults;
    // Two of the four results are already in the list. The other two go behind them in the order
    // of the results, so "Blue in Green" is third although the search lists it first.
    client.search().showSearchSelection();
    const std::vector<Song*> rows = client.songList().songRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->title, u"Blue Moon");
    EXPECT_EQ(rows[1]->title, u"blue moon");
    EXPECT_EQ(rows[2]->title, u"Blue in Green");
    EXPECT_EQ(rows[3]->title, u"Blue Train");
}

class ReportTest : public ClientFixture {
protected:
    // Writes the report to a file and returns its text, so the tests check what reaches the disk.
    std::string report()
    {
        const fs::path file = dir / "report.htm";
        EXPECT_TRUE(client.report().writeReport(file.u16string()));
        return readText(file);
    }
    TempDir dir;
};

TEST_F(ReportTest, TotalsUseMegabytesGigabytesMinutesAndHours)
{
    // The values sit on the limits. 1024 MB is still shown in megabytes, and 1025 already as
    // gigabytes. 3659 seconds are 60 whole minutes and stay "60 min", while 3660 make 61 and
    // switch to hours.
    const struct {
        int64_t megabytes;
        int seconds;
        const char* space;
        const char* time;
    } cases[] = {{1024, 3600, "1,024MB", "60 min"},
                 {1025, 3660, "1GB", "1:01 hr"},
                 {1536, 3659, "1.5GB", "60 min"}};
    for (const auto& c : cases) {
        auto fresh = std::make_unique<Library>();
        // The totals are split over two songs so that the report has to add them up: 3659 seconds
        // become 1829 and 1830.
        FileSong* song = addSong(*fresh, {.seconds = static_cast<int16_t>(c.seconds / 2)});
        song->size = c.megabytes * 1048576 / 2;
        FileSong* other =
            addSong(*fresh, {.path = u"/music/2.mp3",
                             .seconds = static_cast<int16_t>(c.seconds - c.seconds / 2)});
        other->size = c.megabytes * 1048576 - song->size;
        client.adoptLibrary(std::move(fresh));
        const std::string text = report();
        EXPECT_NE(text.find(std::string("<TR><TD>Songs</TD><TD>2</TD></TR>\n")), std::string::npos);
        EXPECT_NE(text.find(std::string("<TR><TD>Disk space</TD><TD>") + c.space + "</TD></TR>\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("<TR><TD>Time</TD><TD>") + c.time + "</TD></TR>\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(ReportTest, AlbumsByArtistAreListedAsTheRulesSay)
{
    // Three songs by Ann and nine by Others on one album give the "(3 of 12)" and "(9 of 12)"
    // below.
    for (int i = 0; i < 12; ++i)
        add({.path = u"/m/c" + std::u16string(1, u'a' + i) + u".mp3",
             .title = u"T",
             .artist = i < 3 ? u"Ann" : u"Others",
             .album = u"Compilation"});
    // An artist whose one album is called Miscellaneous, whatever the case, is left out of the
    // list.
    add({.path = u"/m/m.mp3", .artist = u"Misc Only", .album = u"MISCELLANEOUS"});
    // Markup characters have to come out escaped, and é, U+00E9, as the number 233.
    add({.path = u"/m/x.mp3", .artist = u"<b>Ann & Co</b>", .album = u"Caf\u00e9"});
    bind();
    const std::string text = report();
    // rfind with position 0 matches at the very start or not at all, which makes it a test for the
    // beginning of the text.
    EXPECT_EQ(text.rfind("<HTML><HEAD><TITLE>Sonavix Mixer Library Report</TITLE></HEAD><BODY>"
                         "<H1>Sonavix Mixer Library Report</H1><TABLE>\n",
                         0),
              0u);
    // Everything from the heading to the end is compared, so an artist or album too many would
    // show.
    const std::string albums = text.substr(text.find("<H2>"));
    EXPECT_EQ(albums, "<H2>Albums by Artist</H2>\n"
                      "<B>&lt;b&gt;Ann &amp; Co&lt;/b&gt;</B><BR>\n"
                      "&nbsp;&nbsp;&nbsp;&nbsp;Caf&#233;<BR>\n"
                      "<B>Ann</B><BR>\n"
                      "&nbsp;&nbsp;&nbsp;&nbsp;Compilation (3 of 12)<BR>\n"
                      "<B>Others</B><BR>\n"
                      "&nbsp;&nbsp;&nbsp;&nbsp;Compilation (9 of 12)<BR>\n"
                      "</BODY></HTML>");
}

TEST_F(ReportTest, ExcludedSongsLeaveTheTotalsButCountOnTheirAlbums)
{
    // The third song is by Guest on the same album, so the album has three songs, two of them
    // Ann's. Comparing through a string_view compares the characters; two bare pointers would
    // compare addresses.
    for (const char16_t* title : {u"Kept", u"Dropped", u"Other"})
        add({.path = std::u16string(u"/m/") + title,
             .title = title,
             .artist = title == std::u16string_view(u"Other") ? u"Guest" : u"Ann",
             .seconds = 120});
    // A song whose album and artist the filter hides.
    add({.path = u"/m/h", .title = u"Dropped too", .artist = u"Hidden", .album = u"Gone"});
    Library& bound = bind();
    SongFilter filter;
    filter.setRules({{SongField::Title, FilterOperator::kDoesNotContain, u"Dropped", {}}}, true);
    // The library gets a pointer to this local filter, so it is taken off again at the end, before
    // the filter goes out of scope.
    bound.setFilter(&filter);
    const std::string text = report();
    // "Kept" and "Other" are counted, 120 seconds each, which makes the four minutes below.
    EXPECT_NE(text.find("<TR><TD>Songs</TD><TD>2</TD></TR>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<TR><TD>Time</TD><TD>4 min</TD></TR>\n"), std::string::npos) << text;
    // "Dropped" fails the filter but still counts for Ann's share and for the album's size.
    EXPECT_NE(text.find("<B>Ann</B><BR>\n&nbsp;&nbsp;&nbsp;&nbsp;Album (2 of 3)<BR>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    bound.setFilter(nullptr);
}

TEST_F(ReportTest, SaveReportAsksForTheFileAndAboutOverwriting)
{
    const fs::path file = dir / "lib";
    // With no song added yet, the user is told that the library is empty; no file name is scripted
    // because none is asked for.
    client.report().saveReport();
    EXPECT_EQ(dialogs.calls.back().text, texts::libraryEmpty.text());

    add({});
    bind();
    // The name has no extension; the report is written to "lib.htm".
    dialogs.texts.push_back(file.u16string());
    client.report().saveReport();
    EXPECT_TRUE(fs::exists(dir / "lib.htm"));
    EXPECT_EQ(dialogs.calls.back().text, texts::viewReport.text());

    // An existing file is kept when the user says No.
    std::ofstream(dir / "lib.htm") << "old";
    dialogs.texts.push_back((dir / "lib.htm").u16string());
    client.report().saveReport();
    EXPECT_EQ(dialogs.calls.back().text, texts::fileExists.text());
    // The earlier report was replaced by "old", so writing in spite of the answer would show here.
    EXPECT_EQ(readText(dir / "lib.htm"), "old");
}

} // namespace
} // namespace sonavix
