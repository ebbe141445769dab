/*
 * Drives the song library through its public calls and checks which artist, album, genre and
 * playlist records come and go with the songs. Songs go in through addSong, which makes or finds
 * the records they name; a RecordingListener collects the library's reports as strings, and their
 * order is part of what is checked. Setup steps report as well, so tests that compare the calls
 * clear them just before the step under test. Where a view matters, a ViewSettings object is
 * declared before the library that is built from it. The archive tests use a subclass that
 * supplies the archive from memory and counts how often it is read.
 */
#include "library/Library.h"
#include "platform/Random.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::addSong;
using test::RecordingListener;
using test::SongDraft;
using test::ViewSettings;

using Calls = std::vector<std::string>;

// Runs the same calls under both settings. By the name rules "The Beatles", "Beatles" and "the
// beatles!" are one artist, so a leading article, case and the exclamation mark do not count. With
// exact names the second getArtist makes a second record, and only the spelling used at creation
// finds the first.
TEST(Library, ArtistsMatchByNameRulesUnlessExactNames)
{
    for (const bool exact : {false, true}) {
        Library library;
        library.setExactNames(exact);
        Artist* beatles = library.getArtist(u"The Beatles");
        Artist* again = library.getArtist(u"Beatles");
        EXPECT_EQ(library.artistCount(), exact ? 2u : 1u);
        EXPECT_EQ(beatles == again, !exact);
        EXPECT_EQ(library.findArtist(u"the beatles!") == beatles, !exact);
        EXPECT_EQ(library.findArtist(u"The Beatles"), beatles);
    }
}

// The place of a-ha is the telling one. Plain character order would put it last, because lowercase
// letters follow uppercase ones, and an order that ignores case but counts the hyphen would put it
// first. After Abba is where "aha" belongs.
TEST(Library, ArtistListIsSortedBySortName)
{
    Library library;
    for (const char16_t* name : {u"Zappa", u"The Band", u"Abba", u"a-ha"})
        library.getArtist(name);
    std::vector<std::u16string> names;
    for (size_t i = 0; i < library.artistCount(); ++i)
        names.push_back(library.artistAt(i)->name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Abba", u"a-ha", u"The Band", u"Zappa"}));
    // indexOfArtist must be the inverse of artistAt at every position, the first and the last
    // included.
    for (size_t i = 0; i < library.artistCount(); ++i)
        EXPECT_EQ(library.indexOfArtist(library.artistAt(i)), static_cast<int>(i));
}

TEST(Library, AlbumsAreFoundByNameAndFolder)
{
    // By folder, /one and /two give two albums in spite of the equal name. Otherwise "Live" and
    // "LIVE" meet in one album, which also shows that case does not separate album names.
    for (const bool byFolder : {true, false}) {
        Library library;
        library.albumsByFolder = byFolder;
        FileSong* a = addSong(library, {.path = u"/one/a.mp3", .album = u"Live"});
        FileSong* b = addSong(library, {.path = u"/two/b.mp3", .album = u"LIVE"});
        EXPECT_EQ(a->album() == b->album(), !byFolder);
        EXPECT_EQ(library.albumCount(), byFolder ? 2u : 1u);
    }

    // An album that lost all its songs is never handed out again.
    Library library;
    FileSong* song = addSong(library, {.album = u"Gone"});
    Album* gone = song->album();
    // Takes the only song out of the album without going through removeSong, so the library gets
    // no call that would drop the record. getAlbum must then pass over the emptied album although
    // its name still fits.
    song->setAlbum(nullptr);
    EXPECT_NE(library.getAlbum(u"Gone", song), gone);
}

TEST(Library, AdditionsAreReportedUnlessTheRecordStartsHidden)
{
    // One listener serves both blocks and outlives both libraries.
    RecordingListener listener;
    {
        const ViewSettings view(ArtistView::Contributors);
        Library library(view);
        library.setListener(&listener);
        addSong(library, {.artist = u"Miles", .album = u"Kind of Blue", .genre = u"Jazz"});
        // Same artist and album, and a genre that differs only in case: the second song finds all
        // three records, so three calls are expected and not six.
        addSong(library, {.artist = u"Miles", .album = u"Kind of Blue", .genre = u"jazz"});
        EXPECT_EQ(listener.calls,
                  (Calls{"genreAdded Jazz", "artistAdded Miles", "albumAdded Kind of Blue"}));

        // While a filter is active, new records start hidden and nothing is reported.
        SongFilter filter;
        // The filter has no criteria set. That one is installed at all is enough to make new
        // records start hidden.
        library.setFilter(&filter);
        listener.calls.clear();
        addSong(library, {.artist = u"Monk", .album = u"Misterioso", .genre = u"Bop"});
        EXPECT_TRUE(listener.calls.empty());
        EXPECT_TRUE(library.findArtist(u"Monk")->isHidden());
    }
    {
        // Under the artist role view a new artist starts hidden as well.
        const ViewSettings view(ArtistView::Artist);
        Library library(view);
        library.setListener(&listener);
        listener.calls.clear();
        EXPECT_TRUE(library.getArtist(u"Coltrane")->isHidden());
        EXPECT_TRUE(listener.calls.empty());
    }
}

// Fixes the order of a removal: genre, album and artist records that have lost their last song go
// first, each with its own report, and the song is reported last. A listener that handles
// songRemoved can therefore follow the links the song still has.
TEST(Library, RemovingTheLastSongRemovesItsRecordsFirst)
{
    const ViewSettings view(ArtistView::Contributors);
    Library library(view);
    RecordingListener listener;
    library.setListener(&listener);
    // This song shares nothing with the other one except the artist "Shared", who performs here
    // and is the composer there. That artist must survive the removal, while Solo, Single and Ska
    // have no other user.
    FileSong* keep = addSong(library, {.path = u"/m/keep.mp3",
                                       .title = u"Keep",
                                       .artist = u"Shared",
                                       .album = u"Other",
                                       .genre = u"Pop"});
    FileSong* song = addSong(library, {.path = u"/m/last.mp3",
                                       .title = u"Last",
                                       .artist = u"Solo",
                                       .album = u"Single",
                                       .genre = u"Ska",
                                       .composer = u"Shared"});
    auto playlist = std::make_unique<UserPlaylist>();
    playlist->addSong(song);
    playlist->addSong(keep);
    // The library takes over the playlist; the returned pointer is how the test reaches it
    // afterwards.
    UserPlaylist* list = library.addPlaylist(std::move(playlist));
    listener.calls.clear();
    library.dirty = false;

    // The question mark is a marker: if the callback never ran, it would still be there and the
    // comparison with "none" would fail.
    std::u16string seenAlbum = u"?";
    // Runs inside removeSong, while the removed song can still be read. The test does not touch
    // the song after that call returns.
    listener.onSongRemoved = [&seenAlbum](Song* removed) {
        // Whatever the song still links to is alive; deleted records are no longer linked.
        seenAlbum = removed->album() ? removed->album()->name : u"none";
        EXPECT_EQ(removed->genre, nullptr);
        EXPECT_EQ(removed->artist, nullptr);
        EXPECT_EQ(removed->roleArtist(SongAttributeType::kComposer)->name, u"Shared");
    };
    EXPECT_TRUE(library.removeSong(song));
    EXPECT_EQ(listener.calls, (Calls{"genreRemoved Ska", "albumRemoved Single",
                                     "artistRemoved Solo", "songRemoved Last"}));
    EXPECT_EQ(seenAlbum, u"none");
    EXPECT_TRUE(library.dirty);
    EXPECT_EQ(library.songCount(), 1u);
    // The playlist keeps its entry and so its order: the song pointer is cleared, the path stays
    // to name the file, and the second entry does not move up.
    EXPECT_EQ(list->entries()[0].song, nullptr);
    EXPECT_EQ(list->entries()[0].path, u"/m/last.mp3");
    EXPECT_EQ(list->entries()[1].song, keep);
    // The album Single must be gone from the surviving artist's list too, or the list would still
    // point to a removed record.
    EXPECT_EQ(library.findArtist(u"Shared")->albums(), (std::vector<Album*>{keep->album()}));

    // A song that is not (or no longer) in the library changes nothing.
    listener.calls.clear();
    FileSong stranger;
    EXPECT_FALSE(library.removeSong(&stranger));
    EXPECT_TRUE(listener.calls.empty());
}

// A song moved to other records leaves behind no record that only it needed, and the
// artists' genre lists follow it.
TEST(Library, RegroupingASongMovesItsRecords)
{
    const ViewSettings view(ArtistView::Contributors);
    Library library(view);
    RecordingListener listener;
    library.setListener(&listener);
    // Keeps the artist Old and the genre Pop in use, so moving the other song away must not remove
    // them.
    FileSong* stay = addSong(library, {.path = u"/m/stay.mp3", .artist = u"Old", .genre = u"Pop"});
    FileSong* song = addSong(library, {.path = u"/m/move.mp3",
                                       .artist = u"Old",
                                       .album = u"Single",
                                       .genre = u"Ska",
                                       .composer = u"Writer"});
    // Kept to prove later that the record itself survived, and was not dropped and made again
    // under the same name.
    Artist* old = library.findArtist(u"Old");
    listener.calls.clear();

    // The composer is left out of the new names, which clears that role, and a lyricist comes in.
    // The call answers true because something changed.
    EXPECT_TRUE(library.regroupSong(
        *song,
        {.artist = u"New", .album = u"Debut", .track = 3, .genre = u"Jazz", .lyricist = u"Poet"}));
    // For album and genre the new record is reported before the old one goes. The roles follow one
    // after the other, so the composer Writer is removed before the lyricist Poet is added. Old
    // does not appear, because the other song still needs it.
    EXPECT_EQ(listener.calls, (Calls{"artistAdded New", "albumAdded Debut", "albumRemoved Single",
                                     "genreAdded Jazz", "genreRemoved Ska", "artistRemoved Writer",
                                     "artistAdded Poet"}));
    EXPECT_EQ(song->artist->name, u"New");
    EXPECT_EQ(song->album()->name, u"Debut");
    EXPECT_EQ(song->track, 3);
    EXPECT_EQ(song->genre->name, u"Jazz");
    EXPECT_EQ(song->roleArtist(SongAttributeType::kComposer), nullptr);
    EXPECT_EQ(song->roleArtist(SongAttributeType::kLyricist)->name, u"Poet");
    // The old artist keeps its other song, and only that song's genre.
    EXPECT_EQ(library.findArtist(u"Old"), old);
    EXPECT_EQ(old->albums(), (std::vector<Album*>{stay->album()}));
    EXPECT_EQ(old->genres(), (std::vector<Genre*>{stay->genre}));
    EXPECT_EQ(song->artist->genres(), (std::vector<Genre*>{song->genre}));

    // The same names again change nothing.
    listener.calls.clear();
    // False means that nothing had to change. The track number is the same as well, so all the
    // given values match what the song already has.
    EXPECT_FALSE(library.regroupSong(
        *song,
        {.artist = u"New", .album = u"Debut", .track = 3, .genre = u"Jazz", .lyricist = u"Poet"}));
    EXPECT_TRUE(listener.calls.empty());
}

// Both songs leave artist, album and genre to the defaults of addSong and so share their records.
// Removing one must report the song alone.
TEST(Library, RemovingOneSongOfManyKeepsTheRecords)
{
    Library library;
    RecordingListener listener;
    library.setListener(&listener);
    FileSong* a = addSong(library, {.path = u"/m/a.mp3", .title = u"A"});
    FileSong* b = addSong(library, {.path = u"/m/b.mp3", .title = u"B"});
    library.setLyricsIndex(std::make_unique<LyricsIndex>());
    // Word list and index are filled by hand and have to agree: each song lists "love", and the
    // index holds an entry for it with 2 occurrences. Removing b must take out its entry and leave
    // that of a.
    for (FileSong* song : {a, b}) {
        song->setLyricsStats(std::make_unique<LyricsStats>());
        song->lyricsStats()->words = {"love"};
        library.lyricsIndex()->addSongWord(song, "love", 2);
    }
    listener.calls.clear();
    EXPECT_TRUE(library.removeSong(b));
    EXPECT_EQ(listener.calls, (Calls{"songRemoved B"}));
    EXPECT_EQ(library.genreCount(), 1u);
    EXPECT_EQ(library.albumAt(0)->songs().size(), 1u);
    const auto& entries = library.lyricsIndex()->words().at("love");
    // Stops the test if the size is wrong, because reading entries[0] of an empty list would be
    // out of bounds.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].song, a);
}

// Removing a playlist is reported whether it is hidden or not, but only a shown one marks the
// library as changed.
TEST(Library, RemovingPlaylists)
{
    Library library;
    RecordingListener listener;
    library.setListener(&listener);
    for (const bool hidden : {false, true}) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = hidden ? u"Hidden" : u"Shown";
        playlist->hidden = hidden;
        UserPlaylist* added = library.addPlaylist(std::move(playlist));
        // Reset after the adding, so that the flag checked below can come only from the removal.
        library.dirty = false;
        EXPECT_TRUE(library.removePlaylist(added));
        EXPECT_EQ(library.dirty, !hidden);
        // The playlist is already gone, so the answer is false and no further call is recorded.
        // The final comparison, with one call per playlist, depends on that.
        EXPECT_FALSE(library.removePlaylist(added));
    }
    EXPECT_EQ(listener.calls, (Calls{"playlistRemoved Shown", "playlistRemoved Hidden"}));
}

TEST(Library, UnusedGenreLeavesTheArtistsGenreLists)
{
    Library library;
    FileSong* song = addSong(library, {.genre = u"Old"});
    Genre* old = song->genre;
    // Makes sure the artist's list holds the genre; without that, the empty list at the end would
    // prove nothing.
    song->artist->noteSongGenre(*song);
    EXPECT_FALSE(library.removeGenreIfUnused(old));
    // Assigning the pointer directly leaves the artist's list alone. It still holds the old genre,
    // and the new one is not entered, so the list is empty once the old genre is taken out.
    song->genre = library.getGenre(u"New");
    EXPECT_TRUE(library.removeGenreIfUnused(old));
    EXPECT_TRUE(song->artist->genres().empty());
    // Asked in lowercase because genre lookup ignores case: the removed genre must not turn up
    // under another spelling either.
    EXPECT_EQ(library.findGenre(u"old"), nullptr);
}

TEST(Library, MakeUniqueName)
{
    Library library;
    for (const char16_t* name : {u"Mix", u"Mix 2", u"Road"}) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = name;
        library.addPlaylist(std::move(playlist));
    }
    // Playlists keep the order in which they were added, so index 2 is Road.
    UserPlaylist* road = library.playlistAt(2);
    struct Case {
        const char16_t* proposed;
        const UserPlaylist* self;
        std::u16string expected;
    };
    // Spaces and tabs around the name are cut first, so " Mix\t" becomes "Mix"; with "Mix" and
    // "Mix 2" taken, the next free number is 3. A name with nothing left gives the fallback,
    // without a number as long as that is free. A playlist does not clash with its own name, so
    // Road may stay Road when it is passed as self. Case counts here: "mix" is free beside "Mix".
    const Case cases[] = {
        {u" Mix\t", nullptr, u"Mix 3"}, {u"", nullptr, u"Playlist"},
        {u"   ", nullptr, u"Playlist"}, {u"Road", road, u"Road"},
        {u"Road", nullptr, u"Road 2"},  {u"mix", nullptr, u"mix"},
    };
    // The loop variable is a reference into the array, so its distance from the start is the row
    // number shown on failure.
    for (const Case& c : cases)
        EXPECT_EQ(library.makeUniqueName(c.proposed, u"Playlist", c.self), c.expected)
            << "case " << (&c - cases);
}

// Unlike artists and genres, files, filters and playlist paths are matched with case. A slash at
// the end of the folder makes no difference.
TEST(Library, ExactLookups)
{
    Library library;
    addSong(library, {.path = u"/Music/Song.mp3"});
    auto filter = std::make_unique<SongFilter>();
    filter->name = u"Rock";
    library.addFilter(std::move(filter));
    auto playlist = std::make_unique<UserPlaylist>();
    playlist->path = u"/lists/Road.m3u";
    library.addPlaylist(std::move(playlist));
    // A playlist without a path. It is there for the last check: an empty path must find nothing,
    // not this playlist.
    library.addPlaylist(std::make_unique<UserPlaylist>());

    EXPECT_NE(library.findSongByFile(u"/Music", u"Song.mp3"), nullptr);
    EXPECT_NE(library.findSongByFile(u"/Music/", u"Song.mp3"), nullptr);
    EXPECT_EQ(library.findSongByFile(u"/music", u"Song.mp3"), nullptr);
    EXPECT_EQ(library.findSongByFile(u"/Music", u"song.mp3"), nullptr);
    EXPECT_NE(library.findFilter(u"Rock"), nullptr);
    EXPECT_EQ(library.findFilter(u"rock"), nullptr);
    EXPECT_NE(library.findPlaylistByPath(u"/lists/Road.m3u"), nullptr);
    EXPECT_EQ(library.findPlaylistByPath(u"/lists/road.m3u"), nullptr);
    EXPECT_EQ(library.findPlaylistByPath(u""), nullptr);
}

TEST(Library, NormalizeFolderPath)
{
    // Exactly one slash is taken off the end, so "/a/b//" keeps one and the root becomes empty. A
    // backslash is no separator and stays.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"/a/b//", u"/a/b/"}, {u"/a/b", u"/a/b"}, {u"/", u""}, {u"", u""}, {u"a\\", u"a\\"}};
    // A UTF-16 string cannot be streamed into the message directly, hence PrintToString.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(normalizeFolderPath(path), expected) << testing::PrintToString(path);
}

TEST(Library, FindSongByArtistAndTitle)
{
    Library library;
    addSong(library, {.title = u"So What", .artist = u"Miles", .seconds = 200});
    // The lengths must differ by less than 10 seconds. For a song of 200 seconds, 191 and 209 are
    // 9 away and match, while 190 and 210 are 10 away and do not.
    const std::pair<int, bool> cases[] = {{191, true}, {190, false}, {209, true}, {210, false}};
    for (const auto& [seconds, found] : cases)
        EXPECT_EQ(library.findSongByArtistAndTitle(u"Miles", u"so what!", seconds) != nullptr,
                  found)
            << seconds;
    // Title and length fit, but the artist does not, so there is no answer.
    EXPECT_EQ(library.findSongByArtistAndTitle(u"Coltrane", u"So What", 200), nullptr);
}

TEST(Library, BestCandidateIsConfirmedElseLastAnalysed)
{
    struct Case {
        std::vector<uint32_t> flags;
        size_t expected;
    };
    // The first confirmed song wins (last row, index 1, not 2). Without one the last analysed song
    // wins (first row, index 2, not 1). With neither, the first song is taken.
    const Case cases[] = {
        {{0, SongFlag::kAnalysed, SongFlag::kAnalysed, 0}, 2},
        {{0, 0}, 0},
        {{SongFlag::kAnalysed, SongFlag::kConfirmed, SongFlag::kConfirmed}, 1},
    };
    for (const Case& c : cases) {
        Library library;
        std::vector<FileSong*> songs;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            // Path and track number both rise with i, so sorting by either keeps the songs in the
            // order of the flags.
            const std::u16string path = u"/m/" + std::u16string(1, char16_t(u'a' + i)) + u".mp3";
            songs.push_back(addSong(
                library, {.path = path, .title = u"T", .track = uint8_t(i), .flags = c.flags[i]}));
        }
        EXPECT_EQ(library.findSongByArtistAndTitle(u"Artist", u"T", 200), songs[c.expected])
            << "case " << (&c - cases);
    }
}

// Several songs can carry the same print. The confirmed one is preferred although it was added
// later; when it is the song to skip, the analysed one is next.
TEST(Library, FindSongByPrintSkipsTheGivenSong)
{
    Library library;
    Print print;
    print.keys = {9, 8, 7, 6};
    // A copy with other keys, so the two prints differ in nothing else.
    Print other = print;
    other.keys = {1, 2, 3, 4};
    // Sets the flag and the print together, so that a song marked as having a print really owns
    // one.
    const auto withPrint = [&library](const char16_t* path, const Print& p, uint32_t flags) {
        FileSong* song = addSong(library, {.path = path, .flags = flags | SongFlag::kHasPrint});
        song->print = std::make_unique<Print>(p);
        return song;
    };
    FileSong* analysed = withPrint(u"/m/a.mp3", print, SongFlag::kAnalysed);
    FileSong* confirmed = withPrint(u"/m/b.mp3", print, SongFlag::kConfirmed);
    withPrint(u"/m/c.mp3", other, SongFlag::kConfirmed);
    // A song without a print, which the search has to pass over.
    addSong(library, {.path = u"/m/d.mp3"});
    EXPECT_EQ(library.findSongByPrint(nullptr, print), confirmed);
    EXPECT_EQ(library.findSongByPrint(confirmed, print), analysed);
    // An empty print matches no song, not even the one that has none.
    EXPECT_EQ(library.findSongByPrint(nullptr, Print()), nullptr);
}

// A library whose archive is built in memory instead of read from the archive file.
class LibraryWithArchive : public Library {
public:
    // Called with the new archive before it is handed out. May be left empty, which gives an
    // archive without songs.
    std::function<void(Library&)> fillArchive;
    int archiveReads = 0;

protected:
    // Ignores the path and the context, so the content of the file on disk never matters. Whether
    // this is called at all is still decided by the library, and that is what the counter shows.
    std::unique_ptr<Library> readArchive(const std::u16string&, ListenerContext) override
    {
        ++archiveReads;
        auto archive = std::make_unique<Library>();
        // Marks the result as an archive, which keeps loadArchive from reading a further archive
        // for it.
        archive->secondary = true;
        if (fillArchive)
            fillArchive(*archive);
        return archive;
    }
};

// An own confirmed song settles the lookup without the archive. Otherwise the archive is asked,
// and its song is taken if it is confirmed or if there is no own song; in the remaining cases the
// own song stands.
TEST(Library, ArchiveAnswersWhenTheLibraryHasNoConfirmedSong)
{
    test::TempDir dir;
    // The library looks for this file beside its cache file and reads no archive if it is missing.
    // One byte will do, since readArchive is replaced.
    std::ofstream(dir / "archive.vxlib") << "x";
    const std::u16string cachePath = utf8ToWide((dir / "music.vxlib").string());

    struct Case {
        uint32_t ownFlags;      // ~0u: no song of our own
        uint32_t archivedFlags; // ~0u: no song in the archive
        bool archiveAsked;
        // False expects the own song.
        bool answerFromArchive;
    };
    const Case cases[] = {
        {SongFlag::kConfirmed, SongFlag::kConfirmed, false, false},
        {SongFlag::kAnalysed, SongFlag::kConfirmed, true, true},
        {SongFlag::kAnalysed, SongFlag::kAnalysed, true, false},
        {~0u, 0, true, true},
        {0, ~0u, true, false},
    };
    for (const Case& c : cases) {
        LibraryWithArchive library;
        library.setCachePath(cachePath);
        // Stays null when the case has no own song. The artist is created even then, so the
        // library knows the name but has no song for it.
        FileSong* own = nullptr;
        if (c.ownFlags != ~0u)
            own = addSong(library, {.title = u"T", .artist = u"A", .flags = c.ownFlags});
        else
            library.getArtist(u"A");
        FileSong* archived = nullptr;
        // Runs during the lookup below, so archived has its value only after
        // findSongByArtistAndTitle has returned.
        library.fillArchive = [&](Library& archive) {
            if (c.archivedFlags != ~0u)
                archived =
                    addSong(archive, {.title = u"T", .artist = u"A", .flags = c.archivedFlags});
        };
        Song* answer = library.findSongByArtistAndTitle(u"A", u"T", 200);
        EXPECT_EQ(library.archiveReads, c.archiveAsked ? 1 : 0) << "case " << (&c - cases);
        EXPECT_EQ(answer, c.answerFromArchive ? static_cast<Song*>(archived) : own)
            << "case " << (&c - cases);
        // The archive is read once, not on every lookup.
        library.findSongByArtistAndTitle(u"A", u"T", 200);
        EXPECT_LE(library.archiveReads, 1);
    }
}

TEST(Library, ArchiveIsReadOnlyWhenItCanBe)
{
    test::TempDir dir;
    const std::u16string cachePath = utf8ToWide((dir / "music.vxlib").string());

    // The archive file does not exist yet, so the first try reads nothing, and that try is
    // remembered.
    LibraryWithArchive missing;
    missing.setCachePath(cachePath);
    missing.loadArchive();
    EXPECT_EQ(missing.archiveReads, 0);

    std::ofstream(dir / "archive.vxlib") << "x";
    missing.loadArchive(); // not wanted any more after the first try
    EXPECT_EQ(missing.archiveReads, 0);
    // Forgets the earlier try. Only now does the next loadArchive notice the file that has
    // appeared.
    missing.unloadArchive();
    missing.loadArchive();
    EXPECT_EQ(missing.archiveReads, 1);
    EXPECT_NE(missing.archive(), nullptr);

    // A library that is itself an archive reads none, although the file now exists.
    LibraryWithArchive archiveItself;
    archiveItself.secondary = true;
    archiveItself.setCachePath(cachePath);
    archiveItself.loadArchive();
    // A cache path without a folder gives no place to look for the archive.
    LibraryWithArchive noFolder;
    noFolder.setCachePath(u"music.vxlib");
    noFolder.loadArchive();
    EXPECT_EQ(archiveItself.archiveReads + noFolder.archiveReads, 0);
}

// In the composer view a song without a composer is excluded, and a genre or album whose songs are
// all excluded is hidden with it.
TEST(Library, RoleViewExcludesSongsWithoutThatRole)
{
    const ViewSettings view(ArtistView::Composer);
    Library library(view);
    FileSong* plain = addSong(library, {.path = u"/m/a.mp3", .artist = u"Gould", .genre = u"Pop"});
    FileSong* composed = addSong(library, {.path = u"/n/b.mp3",
                                           .artist = u"Gould",
                                           .album = u"Goldberg",
                                           .genre = u"Baroque",
                                           .composer = u"Bach"});
    // No filter is set; this call applies the view's role rule all the same and brings the hidden
    // marks up to date.
    library.applyFilter();
    EXPECT_TRUE(plain->isExcluded());
    EXPECT_FALSE(composed->isExcluded());
    EXPECT_TRUE(library.findGenre(u"Pop")->hidden);
    EXPECT_FALSE(library.findGenre(u"Baroque")->hidden);
    EXPECT_TRUE(plain->album()->hidden);
    EXPECT_FALSE(composed->album()->hidden);
    Artist* bach = composed->roleArtist(SongAttributeType::kComposer);
    EXPECT_FALSE(bach->isHidden());
    // Gould performs on the song that is shown, but in this view only the composer counts as its
    // artist.
    EXPECT_TRUE(composed->artist->isHidden());
    EXPECT_EQ(bach->genres(), (std::vector<Genre*>{composed->genre}));
}

// Zulu is added first, so the expected order can come only from sorting. Beta has the flag but is
// excluded, and Gamma lacks the flag.
TEST(Library, UnanalyzableSongsAreSortedAndExcludedOnesLeftOut)
{
    Library library;
    addSong(library, {.path = u"/m/1.mp3", .title = u"Zulu", .flags = SongFlag::kUnanalyzable});
    addSong(library,
            {.path = u"/m/2.mp3", .title = u"The Alpha", .flags = SongFlag::kUnanalyzable});
    addSong(library, {.path = u"/m/3.mp3",
                      .title = u"Beta",
                      .flags = SongFlag::kUnanalyzable | SongFlag::kExcluded});
    addSong(library, {.path = u"/m/4.mp3", .title = u"Gamma"});
    std::vector<Song*> list;
    library.unanalyzableSongs(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->title, u"The Alpha");
    EXPECT_EQ(list[1]->title, u"Zulu");
}

// Adding, status report, filter change and removal must all work when no listener is set; the
// status call then answers 0.
TEST(Library, WorksWithoutListener)
{
    Library library;
    FileSong* song = addSong(library, {});
    EXPECT_EQ(library.notifySongStatus(song, 3), 0);
    library.setFilter(nullptr);
    EXPECT_TRUE(library.removeSong(song));
    // The counts cannot be negative, so a sum of 0 means that all three are 0.
    EXPECT_EQ(library.albumCount() + library.artistCount() + library.genreCount(), 0u);
}

TEST(Library, LoadRefusesNewerFilesAndReseedsTheRandomUnit)
{
    test::TempDir dir;
    // The file is a single byte, a version one above the current one, so the refusal has to come
    // from the version alone.
    std::ofstream(dir / "newer.vxlib", std::ios::binary) << char(kLibraryCacheVersion + 1);
    // Notes the first number that seed 1 gives, then seeds with 1 again. If load left the
    // generator alone, the next number would be the same one; a different number shows that it was
    // seeded anew, even though the load failed.
    seedRandom(1);
    const int first = nextRandom();
    seedRandom(1);
    Library::LoadAnswer newer;
    EXPECT_EQ(Library::load(utf8ToWide((dir / "newer.vxlib").string()), false,
                            LibrarySettings::defaults(), 0, &newer),
              nullptr);
    EXPECT_TRUE(newer.newerVersion);
    EXPECT_NE(nextRandom(), first);

    // A missing file also gives null. The flag in the answer is what tells it from a file that is
    // too new.
    Library::LoadAnswer missing;
    EXPECT_EQ(Library::load(utf8ToWide((dir / "missing.vxlib").string()), false,
                            LibrarySettings::defaults(), 0, &missing),
              nullptr);
    EXPECT_FALSE(missing.newerVersion);
}

} // namespace
} // namespace sonavix
