/*
 * Drives the scanner with real files and with a fake tag source, then checks the songs that
 * result, the artist, album and genre records linked to them and the calls the listener received.
 * Tests of adding write files into the fixture's temporary folder and pass a wide path to addPath,
 * which takes a folder or a single file; tests of applyTags feed a FakeMediaFile instead. The
 * library, options and listener last for one test, so a test clears listener.calls just before the
 * step it judges. Tests that register a file type unregister it before they end.
 */
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/SongFilter.h"
#include "library/core/FileType.h"
#include "library/core/PayloadPrefixes.h"
#include "library/lyrics/LyricsIndex.h"
#include "scan/Scan.h"
#include "tests/scan/LibraryFixture.h"
#include "tests/tags/FakeMediaFile.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// A tag title loses its outer spaces, and one that is blank after that counts as missing. The file
// name up to its last dot then serves, so "Live.At.Home.mp3" gives "Live.At.Home"; for ".mp3"
// nothing is left before the dot and the title is "Untitled".
TEST_F(LibraryFiles, TitlesFromTagsOrFileNames)
{
    struct Case {
        std::string name;
        std::vector<Bytes> frames;
        std::u16string title;
    };
    const std::vector<Case> cases = {
        {"track01.mp3", {}, u"track01"},
        {"Live.At.Home.mp3", {}, u"Live.At.Home"},
        {"tagged.mp3", {id3Frame("TIT2", latin1("  Padded  "))}, u"Padded"},
        {"blank.mp3", {id3Frame("TIT2", latin1("   "))}, u"blank"},
        {".mp3", {}, u"Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(addPath(library, mp3("one/" + c.name, c.frames), nullptr, options));
        // Fatal on purpose, since the next line dereferences the song.
        ASSERT_NE(songAt("one/" + c.name), nullptr);
        EXPECT_EQ(songAt("one/" + c.name)->title, c.title);
    }
    // A scan passes over a name of four characters.
    Library scanned;
    // A second, empty library shows what a folder scan takes by itself: four of the five files,
    // although ".mp3" entered the first library when it was named directly. The folder is given
    // with a trailing slash, which addPath accepts.
    EXPECT_TRUE(addPath(scanned, wide("one") + u"/", nullptr, options));
    EXPECT_EQ(scanned.songCount(), cases.size() - 1);
    // Neither an absent file nor a bare name of four characters adds a song, and addPath answers
    // false for both.
    EXPECT_FALSE(addPath(library, wide("none.mp3"), nullptr, options));
    EXPECT_FALSE(addPath(library, u"a.mp", nullptr, options));
}

// Years 1 and 98 gain 1900, giving 1901 and 1998, while 0 and 99 stay as they are, so the cases
// pin both ends of the range that is completed. An artist of nothing but white space counts as
// missing, like the empty album and genre, and each gets its default name.
TEST_F(LibraryFiles, ApplyTagsDefaultsYearsAndChanges)
{
    struct Case {
        int32_t tagYear;
        int16_t year;
    };
    for (const Case c :
         {Case{98, 1998}, Case{99, 99}, Case{0, 0}, Case{1, 1901}, Case{2004, 2004}}) {
        SCOPED_TRACE(c.tagYear);
        FileSong song;
        song.setPath(u"/m/song.mp3", library);
        FakeMediaFile file;
        file.artist = u" \t ";
        file.year = c.tagYear;
        // applyTags answers whether the song changed. A later call with equal tags must answer
        // false, so the defaults it fills in have to compare equal to themselves the next time
        // round.
        EXPECT_TRUE(applyTags(library, u"/m/song.mp3", song, &file));
        EXPECT_EQ(song.year, c.year);
        EXPECT_EQ(song.title, u"song");
        EXPECT_EQ(song.artist->name, u"Various Artists");
        EXPECT_EQ(song.album()->name, u"Miscellaneous");
        EXPECT_EQ(song.genre->name, u"Miscellaneous");
        // The same tags again change nothing.
        EXPECT_FALSE(applyTags(library, u"/m/song.mp3", song, &file));
        // This song is a local that the library does not own, so it is taken out of its album,
        // which belongs to the library, before it goes out of scope.
        song.setAlbum(nullptr);
    }
}

// New tags move a song from its old records to new ones, and a record that loses its last song
// leaves the library with a call to the listener.
TEST_F(LibraryFiles, ApplyTagsMovesRecordsAndRoles)
{
    FileSong* song = addSong(
        library, {.path = u"/m/a.mp3", .artist = u"Old", .album = u"Gone", .genre = u"Polka"});
    // The control: its records still have a song throughout, so they must outlive the clearing
    // away of the first song's old ones.
    addSong(library, {.path = u"/m/b.mp3", .artist = u"Stays", .album = u"Other"});
    FakeMediaFile file;
    file.title = u"New title";
    file.artist = u"New";
    file.album = u"Here";
    file.genre = u"Jazz";
    file.composer = u"Bach";
    // A role that holds only spaces is treated as absent, so no conductor is created further down.
    file.conductor = u"  ";
    file.lyricist = u"Poet";
    file.orchestra = u"Band";
    file.seconds = 61;
    // Given in bits per second and stored in thousands, rounded down: 192999 / 1000 = 192.
    file.bitrate = 192999;
    file.variableBitrate = true;
    file.lyrics = u"la la";
    file.picture = true;
    // Adding the two songs has already made calls; from here on the list holds those of applyTags.
    listener.calls.clear();
    EXPECT_TRUE(applyTags(library, u"/m/a.mp3", *song, &file));
    EXPECT_EQ(song->artist->name, u"New");
    EXPECT_EQ(song->album()->name, u"Here");
    EXPECT_EQ(song->genre->name, u"Jazz");
    EXPECT_EQ(song->roleArtist(SongAttributeType::kComposer)->name, u"Bach");
    EXPECT_EQ(song->roleArtist(SongAttributeType::kLyricist)->name, u"Poet");
    EXPECT_EQ(song->roleArtist(SongAttributeType::kOrchestra)->name, u"Band");
    EXPECT_EQ(song->roleArtist(SongAttributeType::kConductor), nullptr);
    EXPECT_EQ(song->seconds, 61);
    EXPECT_EQ(song->kbps, 192);
    // Comparing with the whole mask demands the three bits together and leaves the song's other
    // flags out of the check.
    const uint32_t flags =
        SongFlag::kVariableBitRate | SongFlag::kHasLyrics | SongFlag::kHasPicture;
    EXPECT_EQ(song->flags & flags, flags);
    EXPECT_EQ(library.findArtist(u"Old"), nullptr);
    EXPECT_EQ(library.findGenre(u"Polka"), nullptr);
    // A superset is enough here, because the new records may cause calls of their own and the
    // order is left open.
    EXPECT_THAT(listener.calls, testing::IsSupersetOf({"artistRemoved Old", "albumRemoved Gone",
                                                       "genreRemoved Polka"}));
    // In the fixture's Contributors view a composer lists the album of the song, not just its main
    // artist.
    EXPECT_THAT(library.findArtist(u"Bach")->albums(), ElementsAre(song->album()));

    // A role that leaves the tags leaves the song, and its artist the library.
    file.composer.clear();
    file.lyrics.clear();
    EXPECT_TRUE(applyTags(library, u"/m/a.mp3", *song, &file));
    EXPECT_EQ(song->roleArtist(SongAttributeType::kComposer), nullptr);
    EXPECT_EQ(library.findArtist(u"Bach"), nullptr);
    EXPECT_FALSE(song->flags & SongFlag::kHasLyrics);
    EXPECT_NE(library.findArtist(u"Stays"), nullptr);
}

// The same lyrics are applied with no index and then with one. Without an index the song gets no
// statistics; once an index is set, reading unchanged tags again is enough to fill them.
TEST_F(LibraryFiles, LyricsEnterTheIndexWhileItIsOn)
{
    FileSong* song = addSong(library, {.path = u"/m/a.mp3"});
    FakeMediaFile file;
    file.lyrics = u"la la";
    applyTags(library, u"/m/a.mp3", *song, &file);
    EXPECT_EQ(song->lyricsStats(), nullptr);

    // The library takes ownership of the index through the unique_ptr, so the test reaches it
    // later through lyricsIndex().
    library.setLyricsIndex(std::make_unique<LyricsIndex>());
    applyTags(library, u"/m/a.mp3", *song, &file);
    ASSERT_NE(song->lyricsStats(), nullptr);
    // "la la" holds one distinct word, so the list has a single entry and the repetition shows up
    // in the index as an occurrence count of 2.
    EXPECT_EQ(song->lyricsStats()->words, std::vector<std::string>{"la"});
    const auto& entries = library.lyricsIndex()->words().at("la");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].song, song);
    EXPECT_EQ(entries[0].occurrences, 2);

    file.lyrics.clear();
    applyTags(library, u"/m/a.mp3", *song, &file);
    EXPECT_EQ(song->lyricsStats(), nullptr);
    // The word keeps its key with an empty list after its last song has gone; at() would throw if
    // the key were removed too.
    EXPECT_TRUE(library.lyricsIndex()->words().at("la").empty());
}

// A song without a payload can inherit values from a song already in the library. The twin matches
// by artist and by title regardless of case, and its 205 seconds are close enough to the known
// 200.
TEST_F(LibraryFiles, AnalysisValuesFromTagsOrFromANamesake)
{
    FileSong* known = addSong(
        library, {.path = u"/m/known.mp3", .title = u"Tune", .artist = u"Band", .seconds = 200});
    // Both lines are needed: the values are what the twin copies, and the flag is what makes the
    // known song count as analysed.
    known->values.fill(5);
    known->flags |= SongFlag::kAnalysed;

    FileSong twin;
    twin.setPath(u"/n/twin.mp3", library);
    FakeMediaFile file;
    file.title = u"tune";
    file.artist = u"Band";
    file.seconds = 205;
    applyTags(library, u"/n/twin.mp3", twin, &file);
    EXPECT_TRUE(twin.isAnalysed());
    EXPECT_EQ(twin.values[0], 5);
    // The mark stands for a song that entered with no values from either source, so inheriting
    // them keeps it off.
    EXPECT_FALSE(twin.flags & SongFlag::kAddedWithoutValues);

    FileSong stranger;
    stranger.setPath(u"/n/other.mp3", library);
    // The artist and length stay the same, so the title alone makes the match fail.
    file.title = u"Another";
    applyTags(library, u"/n/other.mp3", stranger, &file);
    EXPECT_FALSE(stranger.isAnalysed());
    EXPECT_TRUE(stranger.flags & SongFlag::kAddedWithoutValues);

    // A payload in the tags gives values.
    file.analysis = known->analysisPayload(true);
    file.hasAnalysis = true;
    EXPECT_TRUE(applyTags(library, u"/n/other.mp3", stranger, &file));
    EXPECT_TRUE(stranger.isAnalysed());
    EXPECT_TRUE(stranger.flags & SongFlag::kHasAnalysisTag);
    EXPECT_FALSE(stranger.flags & SongFlag::kAddedWithoutValues);
    // Both songs are locals outside the library's ownership and have to leave their albums before
    // they are destroyed.
    for (Song* s : {static_cast<Song*>(&twin), static_cast<Song*>(&stranger)})
        s->setAlbum(nullptr);
}

// The folder holds two real songs among things a scan has to pass over: a name starting with a
// dot, a text file, a pipe and two links that lead to folders also reached another way.
TEST_F(LibraryFiles, ScanPassesOverHiddenNamesPipesAndLoops)
{
    mp3("music/song.mp3", {id3Frame("TIT2", latin1("Song"))});
    mp3("music/._song.mp3");
    wav("music/sub/deep.wav");
    text("music/notes.txt", "x");
    // Opening a pipe for reading waits for a writer, so a scan that tried to read this one could
    // hang despite the suffix that looks right.
    ASSERT_EQ(::mkfifo(at("music/pipe.mp3").c_str(), 0600), 0);
    // The target is relative to the link's own folder, so "music/sub/up" leads back to "music" and
    // following it without a check would never end.
    std::filesystem::create_directory_symlink("..", at("music/sub/up"));
    // A second way into a folder already scanned adds nothing twice.
    std::filesystem::create_directory_symlink(at("music/sub"), at("music/zlink"));
    std::vector<Song*> list;
    EXPECT_TRUE(addPath(library, wide("music"), &list, options));
    EXPECT_THAT(titles(), ElementsAre(u"Song", u"deep"));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "progress 1"), 3)
        << "the song, the folder with a song, the song in it";

    // A second scan meets the songs again and adds nothing.
    for (size_t i = 0; i < library.songCount(); ++i)
        library.songAt(i)->flags &= ~SongFlag::kSeen;
    // False means that nothing new was added, yet the known songs are still met: the mark cleared
    // above is set again.
    EXPECT_FALSE(scanFolder(library, wide("music"), nullptr, options));
    EXPECT_TRUE(library.songAt(0)->flags & SongFlag::kSeen);
    // An empty path and a folder that does not exist end quietly with false.
    EXPECT_FALSE(scanFolder(library, u"", nullptr, options));
    EXPECT_FALSE(scanFolder(library, wide("missing"), nullptr, options));
}

// A false answer to the progress call ends the scan after the song just added. That song stays, so
// addPath still answers true; which of the two it is does not matter here.
TEST_F(LibraryFiles, ListenerStopsTheScan)
{
    mp3("music/a.mp3");
    mp3("music/b.mp3");
    listener.progressAnswer = false;
    EXPECT_TRUE(addPath(library, wide("music"), nullptr, options));
    EXPECT_EQ(library.songCount(), 1u);
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "progress 1"), 1);
}

TEST_F(LibraryFiles, AddingASongTwice)
{
    const std::u16string path = mp3("m/a.mp3");
    const std::u16string folder = wide("m");
    std::vector<Song*> list;
    // The folder and name identify the song and the full path is what gets read. The last argument
    // decides whether a song that is already known goes into the list.
    EXPECT_TRUE(addFile(library, folder, u"a.mp3", path, &list, false));
    FileSong* song = library.songAt(0);
    EXPECT_EQ(song->flags & (SongFlag::kSeen | SongFlag::kAddedWithoutValues),
              SongFlag::kSeen | SongFlag::kAddedWithoutValues);
    // A new song without values leaves the library both unsaved and with analysis work to do.
    EXPECT_TRUE(library.dirty && library.analysisPending);
    for (const bool addExisting : {false, true}) {
        song->flags &= ~SongFlag::kSeen;
        list.clear();
        // Adding again answers false in both passes and marks the song as seen; only the list
        // differs, with one entry when addExisting is true and none otherwise.
        EXPECT_FALSE(addFile(library, folder, u"a.mp3", path, &list, addExisting));
        EXPECT_TRUE(song->flags & SongFlag::kSeen);
        EXPECT_EQ(list.size(), addExisting ? 1u : 0u);
    }
    EXPECT_EQ(library.songCount(), 1u);
}

// A rejected song is still stored, but excluded, and its records stay hidden without a call to the
// listener. The view mode matters too: in the Artist view the composer of an accepted song stays
// hidden.
TEST_F(LibraryFiles, FilterKeepsTheRecordsOfARejectedSongHidden)
{
    settings.artistViewMode = ArtistView::Artist;
    SongFilter jazzOnly;
    jazzOnly.setRules({{SongField::Genre, FilterOperator::kTextIs, u"Jazz", u""}}, true);
    library.setFilter(&jazzOnly);
    listener.calls.clear();
    addPath(library,
            mp3("m/rock.mp3", {id3Frame("TCON", latin1("Rock")), id3Frame("TPE1", latin1("Rocker")),
                               id3Frame("TALB", latin1("Loud"))}),
            nullptr, options);
    EXPECT_TRUE(library.songAt(0)->isExcluded());
    // The streamed message is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(listener.calls.empty()) << listener.calls.front();
    EXPECT_TRUE(library.findArtist(u"Rocker")->isHidden());

    addPath(
        library,
        mp3("m/jazz.mp3", {id3Frame("TCON", latin1("Jazz")), id3Frame("TPE1", latin1("Miles")),
                           id3Frame("TCOM", latin1("Composer")), id3Frame("TALB", latin1("Blue"))}),
        nullptr, options);
    EXPECT_FALSE(library.songAt(1)->isExcluded());
    // An exact list in order: genre, artist, album, and no call for the hidden composer.
    EXPECT_THAT(listener.calls,
                ElementsAre("genreAdded Jazz", "artistAdded Miles", "albumAdded Blue"));
    EXPECT_TRUE(library.findArtist(u"Composer")->isHidden());
}

TEST_F(LibraryFiles, OtherKindsOfSongEnterThroughTheRegistry)
{
    songOfEachFormat("m/");
    text("m/g.aac", "x");
    EXPECT_TRUE(addPath(library, wide("m"), nullptr, options));
    std::vector<std::u16string> names;
    for (size_t i = 0; i < library.songCount(); ++i)
        names.emplace_back(library.songAt(i)->fileName());
    // The Ogg, FLAC and AAC names are passed over while no such type is registered. "d.WMA" shows
    // that the suffix matches regardless of case.
    EXPECT_THAT(names, ElementsAre(u"c.mp3", u"d.WMA", u"e.asf", u"f.wav"));

    registerOggFileType();
    EXPECT_TRUE(addPath(library, wide("m"), nullptr, options));
    unregisterFileType(fileType(SongFormat::Ogg));
    // The four known songs keep places 0 to 3, so the one new song is at index 4. The FLAC file is
    // still passed over, as its type was not registered.
    EXPECT_EQ(library.songAt(4)->fileName(), u"a.ogg");
}

// A file of a song format's name that its reader cannot read (text, or another format under
// the suffix) is no song, by a scan and by a single addition alike; the real songs beside
// them enter.
TEST_F(LibraryFiles, FilesTheirFormatsReaderCannotReadAreNoSongs)
{
    registerOggFileType();
    registerFlacFileType();
    songOfEachFormat("good/");
    // The files fail at different depths: empty, plain text, the right opening letters with too
    // little behind them, and intact audio under another format's suffix. Neither the suffix nor
    // the first bytes are enough to enter.
    const std::pair<const char*, Bytes> bad[] = {
        {"text.mp3", bytesOf("just some text, no frames\n")},
        {"empty.mp3", {}},
        {"text.wav", bytesOf("RIFF but nothing more")},
        {"text.wma", bytesOf("no header object")},
        {"text.ogg", bytesOf("OggS and not much else")},
        {"text.flac", bytesOf("fLaC")},
        {"wav.flac", wavFile(8000, 1, Bytes(1600))},
        {"mp3.ogg", mpegFrames(40)},
    };
    for (const auto& [name, bytes] : bad) {
        std::filesystem::create_directories(at("bad"));
        writeFile(at(std::string("bad/") + name), bytes);
    }
    EXPECT_TRUE(addPath(library, wide("good"), nullptr, options));
    // One song per format shows that the readers are registered and working, so the refusals below
    // come from the contents.
    EXPECT_EQ(library.songCount(), 6u);
    EXPECT_FALSE(addPath(library, wide("bad"), nullptr, options));
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(addPath(library, wide(std::string("bad/") + name), nullptr, options));
    }
    EXPECT_EQ(library.songCount(), 6u);
    unregisterFileType(fileType(SongFormat::Ogg));
    unregisterFileType(fileType(SongFormat::Flac));
}

// Whether a playlist file is imported depends on how it is met: a plain scan ignores it, a scan
// with addPlaylists imports it, and a forced scan only marks those already known.
TEST_F(LibraryFiles, PlaylistFilesMetByScans)
{
    mp3("m/song.mp3");
    text("m/list.m3u", "song.mp3\nhttp://radio/stream\n");
    addPath(library, wide("m"), nullptr, options);
    EXPECT_EQ(library.playlistCount(), 0u);
    options.addPlaylists = true;
    listener.calls.clear();
    // The song is known by now, so the true answer comes from the new playlist.
    EXPECT_TRUE(addPath(library, wide("m"), nullptr, options));
    ASSERT_EQ(library.playlistCount(), 1u);
    EXPECT_THAT(listener.calls, testing::Contains("playlistAdded list"));
    UserPlaylist& playlist = *library.playlistAt(0);
    EXPECT_EQ(playlist.name, u"list");
    EXPECT_TRUE(playlist.loaded && playlist.found);
    ASSERT_EQ(playlist.entries().size(), 2u);
    // A relative entry is resolved against the playlist's own folder, while a stream address is
    // kept as written.
    EXPECT_EQ(playlist.entries()[0].path, wide("m/song.mp3"));
    EXPECT_EQ(playlist.entries()[1].path, u"http://radio/stream");

    // A device scan looks at playlist files without the preference: known ones are marked.
    options = {.forcePlaylistImport = true};
    text("m/more.m3u", "song.mp3\n");
    playlist.found = false;
    // The known list is found again, but the new "more.m3u" is not imported, so nothing counts as
    // added.
    EXPECT_FALSE(addPath(library, wide("m"), nullptr, options));
    EXPECT_TRUE(playlist.found);
    EXPECT_EQ(library.playlistCount(), 1u);
    // Named directly, a playlist file always becomes a playlist.
    EXPECT_TRUE(addPath(library, wide("m/more.m3u"), nullptr, options));
    EXPECT_EQ(library.playlistCount(), 2u);
    EXPECT_FALSE(addPath(library, wide("m/absent.m3u"), nullptr, options));
}

} // namespace
} // namespace sonavix
