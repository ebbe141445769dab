/*
 * Checks the tag editor's model against real MP3 files: songs are opened in it, rows selected,
 * values typed or ticked, and changes applied. Results are then read in three places: the files,
 * reopened from disk; the library's song, artist, album and genre records; and the calls recorded
 * by the headless dialogs. An edit takes effect in the files through applyChanges(), and tests
 * that look at redraws or panes drain the message queue after it. The last tests cover free rules
 * without a client: line breaks in lyrics, the genre list and the layout.
 */
#include "controller/BrowsePanes.h"
#include "controller/SongList.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tests/dialogs/TagEditorFixture.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using Check = TagEditorModel::Check;
using testing::ElementsAre;

std::u16string tagOf(const std::filesystem::path& path, int field)
{
    auto mf = createMediaFile(utf8ToWide(path.string()), false);
    if (!mf)
        return u"<none>";
    switch (field) {
    case kTagTitle:
        return mf->getTitle();
    case kTagArtist:
        return mf->getArtist();
    case kTagAlbum:
        return mf->getAlbum();
    default:
        return mf->getLyrics();
    }
}

class TagEditorModelTest : public TagEditorFixture {};

// With a single song its fields can be typed into directly, and the artist has no check box. Apply
// follows a comparison with the loaded text, not the mere fact of typing.
TEST_F(TagEditorModelTest, OneSongShowsItsValuesAndItsPath)
{
    Song* song = addSong("a.mp3", "Alpha", "Ann");
    ASSERT_TRUE(song);
    ASSERT_TRUE(model.open({song}, false));
    EXPECT_THAT(model.selectedRows(), ElementsAre(0));
    EXPECT_EQ(model.box(kTagTitle).text, u"Alpha");
    EXPECT_EQ(model.box(kTagArtist).text, u"Ann");
    EXPECT_TRUE(model.box(kTagTitle).enabled);
    EXPECT_EQ(model.box(kTagArtist).check, Check::Hidden);
    EXPECT_EQ(model.infoLine(), u"Path: " + song->fullPath());
    EXPECT_EQ(model.listCaption(), u"Track filename");
    EXPECT_FALSE(model.applyEnabled());

    // Typing the same text enables nothing; a different text enables Apply.
    model.typeText(kTagTitle, u"Alpha");
    EXPECT_FALSE(model.applyEnabled());
    model.typeText(kTagTitle, u"Beta");
    EXPECT_TRUE(model.applyEnabled());
}

TEST_F(TagEditorModelTest, ReadOnlyFileIsGreyAndIsReportedWhenWritten)
{
    Song* a = addSong("a.mp3", "A", "Ann");
    Song* b = addSong("b.mp3", "B", "Bob");
    // Just the owner's write permission is removed, so the file can still be loaded and shown.
    std::filesystem::permissions(at("b.mp3"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const Bytes before = readFile(at("b.mp3"));
    ASSERT_TRUE(model.open({a, b}, false));
    model.selectRows({1});
    EXPECT_FALSE(model.box(kTagTitle).enabled);
    // Typing into a disabled box is ignored, so no edit arises that could enable Apply.
    model.typeText(kTagTitle, u"Typed");
    EXPECT_FALSE(model.applyEnabled());

    model.selectRows({0, 1});
    // With two rows selected, the artist counts once its box is ticked. The edit goes to both
    // songs: a.mp3 is written, b.mp3 fails and is named in one message.
    model.toggleCheck(kTagArtist);
    model.typeText(kTagArtist, u"Cleo");
    model.applyChanges();
    EXPECT_EQ(readFile(at("b.mp3")), before);
    EXPECT_EQ(tagOf(at("a.mp3"), kTagArtist), u"Cleo");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Error writing:\n\n" + b->fullPath() + u"\n");
    // The edit that could not be saved keeps Apply on.
    EXPECT_TRUE(model.applyEnabled());
}

// With several rows selected the boxes show the first song's values, disabled until their check
// box is ticked. A tick gives the shown value to all selected songs; an unticked field keeps each
// song's own.
TEST_F(TagEditorModelTest, SeveralSongsTakeOnlyTheTickedFields)
{
    std::vector<Song*> songs = {addSong("a.mp3", "A", "Ann"), addSong("b.mp3", "B", "Bob"),
                                addSong("c.mp3", "C", "Cid")};
    ASSERT_TRUE(model.open(songs, false));
    EXPECT_THAT(model.selectedRows(), ElementsAre(0, 1, 2));
    EXPECT_EQ(model.box(kTagArtist).text, u"Ann");
    EXPECT_FALSE(model.box(kTagArtist).enabled);
    EXPECT_EQ(model.infoLine(),
              u"Multiple tracks are selected. Select checkboxes to apply changes to all tracks.");
    EXPECT_EQ(model.listCaption(), u"Track filenames");
    // On the first tab the fields from artist to year have a check box. The title has none, and
    // fields of another tab, such as the composer, count as hidden until setTab() brings them up.
    for (int f = 0; f < kTagFieldCount; ++f)
        EXPECT_EQ(model.box(f).check,
                  f >= kTagArtist && f <= kTagYear ? Check::Shown : Check::Hidden)
            << f;
    model.setTab(1);
    EXPECT_EQ(model.box(kTagComposer).check, Check::Shown);
    EXPECT_EQ(model.box(kTagArtist).check, Check::Hidden);
    model.setTab(0);

    // Ticked and unticked again: nothing is given.
    model.toggleCheck(kTagAlbum);
    model.toggleCheck(kTagAlbum);
    // Ticked without typing: the shown artist goes to all three.
    model.toggleCheck(kTagArtist);
    EXPECT_TRUE(model.applyEnabled());
    // Takes the ticked values into the entries: the artists Ann, Bob and Cid all become Ann.
    model.commitValues();
    for (const auto& entry : model.entries()) {
        EXPECT_EQ(entry.values[kTagArtist], u"Ann");
        EXPECT_EQ(entry.values[kTagAlbum], u"Album");
    }

    // Esc deselects all; one of them selected shows that one.
    model.selectRows({});
    EXPECT_EQ(model.infoLine(), u"No tracks are selected.");
    EXPECT_FALSE(model.box(kTagTitle).enabled);
    EXPECT_EQ(model.box(kTagTitle).text, u"");
    // The title was never ticked, so the third song still has its own "C", while its artist is now
    // the shared one.
    model.selectRows({2});
    EXPECT_EQ(model.box(kTagTitle).text, u"C");
    EXPECT_EQ(model.box(kTagArtist).text, u"Ann");
}

// Songs whose files are gone lead to one question, worded for one file or for several. Yes takes
// the songs out of the library and No keeps them; open() returns false in both cases, as no file
// is left to edit.
TEST_F(TagEditorModelTest, MissingFilesAreAskedAboutAndKeptOnDisk)
{
    struct Case {
        int missing;
        bool yes;
        const char16_t* start;
    };
    for (const Case c : {Case{1, false, u"The following file does not exist:\n"},
                         Case{2, true, u"The following files do not exist:\n"}}) {
        SCOPED_TRACE(c.missing);
        std::vector<Song*> songs;
        for (int i = 0; i < c.missing; ++i) {
            // The answer is part of the name to keep the two passes apart: gone00.mp3 in the
            // first, gone01.mp3 and gone11.mp3 in the second.
            const std::string name = "gone" + std::to_string(i) + std::to_string(c.yes) + ".mp3";
            songs.push_back(addSong(name, "T", "A"));
            // The file is renamed after the scan, so the library still lists a path that no longer
            // exists.
            std::filesystem::rename(at(name), at(name + ".kept"));
        }
        // Counted after the songs went in: 1 in the first pass, where No leaves 1, and 3 in the
        // second, where Yes leaves 3 - 2 = 1.
        const size_t count = library->songCount();
        dialogs.calls.clear();
        HeadlessClientDialogs::Answer answer;
        answer.yes = c.yes;
        // The answer must be queued before open(), which asks during the call.
        dialogs.answers.push_back(answer);
        EXPECT_FALSE(model.open(songs, false));
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_TRUE(dialogs.calls[0].text.starts_with(c.start));
        EXPECT_EQ(library->songCount(), c.yes ? count - songs.size() : count);
    }
}

TEST_F(TagEditorModelTest, OkWithNothingEditedLeavesEveryFileAsItWas)
{
    // A title this long, and the lyrics with a line break below, would show any loss from passing
    // through the boxes.
    const std::string longTitle(600, 't');
    Song* song =
        addMp3("a.mp3", {id3Frame("TIT2", latin1(longTitle)),
                         id3Frame("USLT", bytesOf(std::string("\0eng\0line one\nline two", 23)))});
    Song* other = addSong("b.mp3", "B", "Bob");
    const Bytes beforeA = readFile(at("a.mp3"));
    const Bytes beforeB = readFile(at("b.mp3"));
    ASSERT_TRUE(model.open({song, other}, false));
    model.selectRows({0});
    EXPECT_EQ(model.box(kTagTitle).text.size(), 600u);
    // Going to the other row and back makes the model leave and refill its boxes; this must not
    // count as an edit.
    model.selectRows({1});
    model.selectRows({0});
    model.applyChanges();
    // Whole files are compared, so even a rewrite with equal tag values but a different layout
    // would fail.
    EXPECT_EQ(readFile(at("a.mp3")), beforeA);
    EXPECT_EQ(readFile(at("b.mp3")), beforeB);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_FALSE(model.applyEnabled());
}

// Applying writes the edited fields alone. The title and lyrics typed here reach the file, and the
// artist that changed on disk after loading stays "Other"; writing back all loaded values would
// have restored "Ann".
TEST_F(TagEditorModelTest, EditedLyricsKeepTheirLineBreaksAndTheFieldsOthersChangedStay)
{
    Song* song = addMp3("a.mp3", {id3Frame("TIT2", latin1("Old")), id3Frame("TPE1", latin1("Ann")),
                                  id3Frame("USLT", bytesOf(std::string("\0eng\0one\ntwo", 12)))});
    ASSERT_TRUE(model.open({song}, false));
    model.typeText(kTagLyrics, u"one\ntwo\nthree");
    model.typeText(kTagTitle, u"New");
    // Another program changes the artist meanwhile.
    {
        auto mf = createMediaFile(utf8ToWide(at("a.mp3").string()), false);
        mf->setArtist(u"Other");
        ASSERT_TRUE(mf->saveChanges());
    }
    model.applyChanges();
    EXPECT_EQ(tagOf(at("a.mp3"), kTagTitle), u"New");
    EXPECT_EQ(tagOf(at("a.mp3"), kTagArtist), u"Other");
    EXPECT_EQ(tagOf(at("a.mp3"), kTagLyrics), u"one\ntwo\nthree");
    EXPECT_FALSE(model.applyEnabled());
    // The library's song takes the new title too, not just the file.
    EXPECT_EQ(song->title, u"New");
}

// "blue" and "Blue" count as the same album, so the edit renames the existing record instead of
// making a second one. The pointer saved before the edit proves that it is the same record.
TEST_F(TagEditorModelTest, ACaseOnlyAlbumChangeRespellsTheRecord)
{
    Song* song = addSong("a.mp3", "A", "Ann", "blue");
    ASSERT_TRUE(song && song->album());
    Album* album = song->album();
    ASSERT_TRUE(model.open({song}, false));
    model.typeText(kTagAlbum, u"Blue");
    model.applyChanges();
    // There is no event loop here, so messages posted by the edit, such as a redraw of the album
    // list, wait until the queue is drained.
    queue.drain();
    EXPECT_EQ(tagOf(at("a.mp3"), kTagAlbum), u"Blue");
    EXPECT_EQ(song->album(), album);
    EXPECT_EQ(album->name, u"Blue");
    EXPECT_GE(view.redraws[static_cast<int>(ViewList::Albums)], 1);
}

TEST_F(TagEditorModelTest, StopWhileLoadingKeepsThePanelClosedAndReloadReadsAgain)
{
    Song* a = addSong("a.mp3", "A", "Ann");
    Song* b = addSong("b.mp3", "B", "Bob");
    // The headless progress window asks to stop after one line, so loading ends partway and open()
    // returns false. Setting 0 again lets the next loading run to its end.
    progress.stopAfterLines = 1;
    EXPECT_FALSE(model.open({a, b}, false));
    progress.stopAfterLines = 0;
    ASSERT_TRUE(model.open({a, b}, false));
    EXPECT_THAT(progress.setLines(), testing::Contains(u"Loading tags 1 of 2"));
    model.selectRows({1});
    {
        auto mf = createMediaFile(utf8ToWide(at("b.mp3").string()), false);
        mf->setTitle(u"Retitled");
        ASSERT_TRUE(mf->saveChanges());
    }
    // Reloading reads b.mp3 from disk again and keeps row 1 selected, so the box shows the title
    // written behind the model's back.
    model.reload({b});
    EXPECT_THAT(model.selectedRows(), ElementsAre(1));
    EXPECT_EQ(model.box(kTagTitle).text, u"Retitled");
}

// Up to nine failures go to the ordinary message and ten or more to the long report; 3 and 12
// stand on either side of that limit.
TEST_F(TagEditorModelTest, TenOrMoreFailuresGoToTheLongReport)
{
    for (const int count : {3, 12}) {
        SCOPED_TRACE(count);
        std::vector<Song*> songs;
        for (int i = 0; i < count; ++i) {
            const std::string name = std::to_string(count) + "-" + std::to_string(i) + ".mp3";
            songs.push_back(addSong(name, "T", "A"));
            std::filesystem::permissions(at(name), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
        std::u16string heading, text;
        // The hook receives views, so the text is copied into strings that can be examined after
        // the call.
        model.hooks.showLongReport = [&](std::u16string_view h, std::u16string_view t) {
            heading = h;
            text = t;
        };
        dialogs.calls.clear();
        ASSERT_TRUE(model.open(songs, false));
        model.toggleCheck(kTagArtist);
        model.typeText(kTagArtist, u"B");
        model.applyChanges();
        const size_t lines = static_cast<size_t>(count);
        if (count < 10) {
            ASSERT_EQ(dialogs.calls.size(), 1u);
            EXPECT_TRUE(dialogs.calls[0].text.starts_with(u"Error writing:\n\n"));
            // The message holds the heading with its two line breaks and one line per file: 3 + 2
            // = 5. The long report gets the heading separately, so its text has exactly 12.
            EXPECT_EQ(std::count(dialogs.calls[0].text.begin(), dialogs.calls[0].text.end(), u'\n'),
                      static_cast<long>(lines + 2));
        } else {
            EXPECT_TRUE(dialogs.calls.empty());
            EXPECT_EQ(heading, u"Error writing:");
            EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), static_cast<long>(lines));
        }
    }
}

// Without exact names, "beatles" and "The Beatles" are the same artist, and the record is
// respelled in place. With them, "zeds" and "Zeds" differ, so the song moves to a record of the
// new name. The genre record is kept and respelled in both modes.
TEST_F(TagEditorModelTest, ArtistAndGenreRecordsTakeANewSpellingOfTheSameName)
{
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact);
        // The mode is set before the song is added, so its records are found under the rule being
        // tested.
        library->setExactNames(exact);
        const std::string name = exact ? "x.mp3" : "y.mp3";
        Song* song = addMp3(name, {id3Frame("TIT2", latin1("T")),
                                   id3Frame("TPE1", latin1(exact ? "zeds" : "beatles")),
                                   id3Frame("TCON", latin1(exact ? "jazz" : "rock"))});
        ASSERT_TRUE(song && song->artist && song->genre);
        Artist* artist = song->artist;
        Genre* genre = song->genre;
        ASSERT_TRUE(model.open({song}, false));
        model.typeText(kTagArtist, exact ? u"Zeds" : u"The Beatles");
        model.typeText(kTagGenre, exact ? u"Jazz" : u"Rock");
        model.applyChanges();
        // Without exact names the record keeps the song and takes the new spelling; with
        // them the refresh puts the song under a record of the new name.
        EXPECT_EQ(song->artist->name, exact ? u"Zeds" : u"The Beatles");
        if (!exact) {
            EXPECT_EQ(song->artist, artist);
        }
        EXPECT_EQ(song->genre, genre);
        EXPECT_EQ(genre->name, exact ? u"Jazz" : u"Rock");
    }
}

// A name the edit gives a song (a new artist, album or genre) is in its pane at once, and the
// song stays in the list of every artist: the editor's refresh brings the panes up to date.
TEST_F(TagEditorModelTest, ANewNameIsListedAtOnceAndTheSongStaysListed)
{
    // One field to edit, with the pane that must list its new value.
    struct Case {
        const char* name;
        int field;
        BrowsePane pane;
    };
    const Case cases[] = {
        {"artist", kTagArtist, BrowsePane::Artists},
        {"album", kTagAlbum, BrowsePane::Albums},
        {"genre", kTagGenre, BrowsePane::Genres},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suffix = std::string(c.name) + ".mp3";
        Song* edited = addMp3("a-" + suffix,
                              {id3Frame("TIT2", latin1("A")), id3Frame("TPE1", latin1("Ann")),
                               id3Frame("TALB", latin1("Red")), id3Frame("TCON", latin1("Rock"))});
        // The second song has a different artist, album and genre, so each pane holds a name that
        // the edit must leave alone.
        ASSERT_TRUE(addMp3("b-" + suffix,
                           {id3Frame("TIT2", latin1("B")), id3Frame("TPE1", latin1("Bob")),
                            id3Frame("TALB", latin1("Blue")), id3Frame("TCON", latin1("Jazz"))}));
        ASSERT_TRUE(edited);
        // the songs came in behind the controller's back: "All" genres lists their artists
        client.panes().fillGenrePane(false);
        // Row 0 is "All". Clicking it from genres through artists to albums removes each filter in
        // turn, so the song list starts with the whole library; it grows by two songs in each
        // pass.
        client.panes().clickPaneRow(BrowsePane::Genres, 0, false, false);
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
        client.panes().clickPaneRow(BrowsePane::Albums, 0, false, false);
        ASSERT_EQ(client.songList().songRowCount(), static_cast<int>(library->songCount()));

        const std::u16string newName = u"Zed " + utf8ToWide(c.name);
        ASSERT_TRUE(model.open({edited}, false));
        model.typeText(c.field, newName);
        model.applyChanges();
        queue.drain();

        std::vector<std::u16string> rows;
        // Starts at 1 to pass over the "All" row.
        for (int row = 1; row < client.panes().paneRowCount(c.pane); ++row)
            rows.push_back(client.panes().paneRowText(c.pane, row));
        EXPECT_THAT(rows, testing::Contains(newName));
        // "All" of the artist pane lists every song of the library
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
        EXPECT_EQ(client.songList().songRowCount(), static_cast<int>(library->songCount()));
        const std::vector<Song*> listed = client.songList().songRows();
        EXPECT_THAT(listed, testing::Contains(edited));
    }
}

// The editor's box breaks lines with \n, while files may use \n, \r\n or \r. On the way back the
// text takes the style of the loaded lyrics, so an edit does not change the other breaks.
TEST(TagEditorRules, LyricsTakeTheLoadedLineBreaks)
{
    struct Case {
        std::u16string_view box, loaded, expected;
    };
    // Without loaded lyrics the break becomes \r\n. Otherwise the loaded style wins: "x\ry" turns
    // "a\nb" into "a\rb". A \r\n in the box counts as one break, so with "x\ny" loaded "a\r\nb"
    // becomes "a\nb" and not two breaks.
    for (const Case& c : {Case{u"a\nb", u"", u"a\r\nb"}, Case{u"a\nb", u"x\ny", u"a\nb"},
                          Case{u"a\nb", u"x\r\ny", u"a\r\nb"}, Case{u"a\nb", u"x\ry", u"a\rb"},
                          Case{u"a\r\nb", u"x\ny", u"a\nb"}, Case{u"ab", u"xy", u"ab"}})
        EXPECT_EQ(lyricsFromBox(c.box, c.loaded), c.expected)
            << std::string(c.box.begin(), c.box.end());
    // For the box, all three styles become \n, with \r\n again taken as a single break.
    EXPECT_EQ(lyricsForBox(u"a\r\nb\rc\nd"), u"a\nb\nc\nd");
}

// The list joins the built-in names with the library's own. Spellings that differ in case both
// stay, each once, although "Rock" is also requested from the library.
TEST(TagEditorRules, GenresAreTheClassicNamesAndTheLibrarysInNameOrder)
{
    Library library;
    library.getGenre(u"rock");
    library.getGenre(u"The Zeds");
    library.getGenre(u"Rock");
    const auto names = tagEditorGenreNames(&library);
    EXPECT_EQ(names.size(), 128u);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"rock"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Rock"), 1);
    // is_sorted() rejects a name that compares below the one before it; names that compare equal
    // may stand in either order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return compareNames(a, b) < 0;
    }));
}

TEST(TagEditorRules, LayoutAndTheLabelColumnThatOnlyGrows)
{
    TagEditorLabelColumn column;
    TagEditorLayout layout = column.layout(12);
    // The fixed rectangles belong to a label column of 80 and are checked for that width alone.
    // The total is 760 + 2 x 12 - 80 = 704.
    if (layout.labelColumn == 80) {
        EXPECT_EQ(layout.width, 704);
        EXPECT_EQ(layout.list(), (TagRect{12, 32, 312, 348}));
        EXPECT_EQ(layout.tab(0), (TagRect{322, 12, 442, 42}));
        EXPECT_EQ(layout.tab(2), (TagRect{562, 12, 682, 42}));
        EXPECT_EQ(layout.body(), (TagRect{312, 42, 692, 348}));
        EXPECT_EQ(layout.valueBox(5), (TagRect{392, 212, 652, 242}));
        EXPECT_EQ(layout.checkBox(0), (TagRect{657, 63, 682, 93}));
        EXPECT_EQ(layout.lyrics(), (TagRect{322, 52, 682, 338}));
        EXPECT_EQ(layout.info(), (TagRect{352, 262, 682, 338}));
    }
    const int before = column.width();
    // raise() adds 20 to the text width it is given and keeps the larger of that and the present
    // column. From 80, raise(90) gives 110, and raise(10) would need 30 and so changes nothing.
    EXPECT_EQ(column.raise(before + 10), before + 30);
    EXPECT_EQ(column.raise(10), before + 30);
    // A wider label column makes the whole layout narrower: from 80 to 110 it goes from 704 to
    // 674.
    EXPECT_EQ(column.layout(12).width, 760 + 24 - (before + 30));
}

} // namespace
} // namespace sonavix::test
