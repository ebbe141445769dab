/*
 * Checks how a picture is found for a song, fitted into a box, shown in a pane and written into
 * tags. The fixture builds real MP3 files in a temporary folder and registers them in a library,
 * so that the functions under test read tags and folders from disk. The searches take their
 * settings from the shared fixture object, which tests change midway to compare results before and
 * after. The last two tests run a whole tag-writing job against a recording progress sink and then
 * look at the song flags and the files.
 */
#include "platform/Random.h"
#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tags/ProgressSink.h"
#include "tags/SetImageJob.h"
#include "tags/SongPictures.h"
#include "tests/library/SongMaker.h"
#include "tests/support/PictureMaker.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <gmock/gmock.h>
#include <set>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using testing::ElementsAre;

std::u16string wide(const fs::path& path)
{
    return utf8ToWide(path.string());
}

// Builds the body of an ID3 APIC frame: encoding byte 0 for Latin-1, the MIME type with its
// closing zero, picture type 3 (front cover), an empty description that is just its closing zero,
// then the picture bytes.
Bytes apicFrame(std::string_view mime, const Bytes& picture)
{
    return id3Frame("APIC", join({{0}, bytesOf(mime), {0, 3, 0}, picture}));
}

class SongPictures : public testing::Test {
protected:
    // The picture settings the tests look with.
    TagSettings settings;

    // An MP3 song of the album and artist, with the picture in its tags when one is given.
    FileSong* song(const std::string& relative, const Bytes& picture = {},
                   const std::u16string& album = u"Gold", const std::u16string& artist = u"Abba")
    {
        fs::create_directories((dir / relative).parent_path());
        const std::vector<Bytes> frames = {id3Frame("TIT2", latin1("Song"))};
        std::vector<Bytes> all = frames;
        // Without picture bytes the frame is left out altogether, so the song has no tag picture
        // instead of an empty one.
        if (!picture.empty())
            all.push_back(apicFrame("image/png", picture));
        writeFile(dir / relative, join({id3Tag(3, all), mpegFrames(4)}));
        return addSong(library, {.path = wide(dir / relative), .artist = artist, .album = album});
    }

    // A file below the test's folder, with the folders it needs.
    void put(const std::string& relative, const Bytes& bytes)
    {
        fs::create_directories((dir / relative).parent_path());
        writeFile(dir / relative, bytes);
    }

    Bytes png(int width, int height, Rgba colour = {10, 20, 30, 255})
    {
        return encodePng(solidImage(width, height, colour));
    }

    // Declared before the library, so it is destroyed after it.
    TempDir dir;
    Library library;
};

// Pictures shrink to fit but are not enlarged, and are centred with halves rounded down. 300x150
// in a 150 box is halved to 150x75, and the 75 free rows put it at y = 75 / 2 = 37. A side that
// would shrink to nothing stays at 1: 16384x2 gives 2 * 150 / 16384 = 0, yet the expected height
// is 1, at y = 149 / 2 = 74.
TEST_F(SongPictures, FitsIntoTheBoxByTheSmallerRatio)
{
    struct Case {
        int width, height;
        PictureBox box;
        PictureBox expected;
    };
    const Case cases[] = {
        {100, 50, {0, 0, 150, 150}, {25, 50, 100, 50}},
        {300, 150, {0, 0, 150, 150}, {0, 37, 150, 75}},
        {150, 300, {10, 20, 150, 150}, {47, 20, 75, 150}},
        {150, 150, {0, 0, 150, 150}, {0, 0, 150, 150}},
        {200, 200, {0, 0, 150, 100}, {25, 0, 100, 100}},
        // Wider than the box's shape, yet scaled by height: it would overflow the box if
        // scaled to its width.
        {200, 100, {0, 0, 300, 50}, {100, 0, 100, 50}},
        {100, 200, {0, 0, 50, 300}, {0, 100, 50, 100}},
        {149, 10, {0, 0, 150, 150}, {0, 70, 149, 10}},
        {16384, 2, {0, 0, 150, 150}, {0, 74, 150, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPicture(c.width, c.height, c.box), c.expected) << c.width << "x" << c.height;
}

TEST_F(SongPictures, PlacesDecodedPictures)
{
    // The box's own origin is added to the centring offset: x = 10 + (150 - 100) / 2 = 35 and y =
    // 20 + (150 - 50) / 2 = 70.
    const auto small = placePicture(png(100, 50), {10, 20, 150, 150});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->place, (PictureBox{35, 70, 100, 50}));
    EXPECT_TRUE(small->framed);
    EXPECT_EQ(small->image.width, 100);

    const auto large = placePicture(png(300, 150, {200, 0, 0, 255}), {0, 0, 150, 150});
    ASSERT_TRUE(large);
    EXPECT_EQ(large->place, (PictureBox{0, 37, 150, 75}));
    EXPECT_FALSE(large->framed);
    // The image itself is scaled down to the place's size, so that it can be drawn without further
    // scaling.
    EXPECT_EQ(large->image.width, 150);
    EXPECT_EQ(large->image.height, 75);
    EXPECT_EQ(pixelAt(large->image, 70, 30), (Rgba{200, 0, 0, 255}));

    // A picture can go unframed even though it is a little smaller than the box: 147 of 150 leaves
    // only 3 pixels free each way.
    EXPECT_FALSE(placePicture(png(147, 147), {0, 0, 150, 150})->framed);
    // No result comes back for a picture one pixel wide, for bytes that do not decode, or for a
    // box without width.
    EXPECT_FALSE(placePicture(png(1, 40), {0, 0, 150, 150}));
    EXPECT_FALSE(placePicture(bytesOf("not a picture"), {0, 0, 150, 150}));
    EXPECT_FALSE(placePicture(png(10, 10), {0, 0, 0, 150}));
}

TEST_F(SongPictures, TagPictureFirstThenFolderThenCover)
{
    const Bytes inTags = png(4, 4);
    SongPicture picture;
    ASSERT_TRUE(extractSongImage(*song("tagged/a.mp3", inTags), picture));
    EXPECT_EQ(picture.bytes, inTags);
    EXPECT_EQ(picture.mimeType, "image/png");
    EXPECT_FALSE(picture.fromFile);
    EXPECT_TRUE(picture.filePath.empty());

    const FileSong* plain = song("plain/a.mp3");
    EXPECT_FALSE(extractSongImage(*plain, picture));
    EXPECT_FALSE(findFolderImage(*plain, picture, settings));

    // A folder whose name starts like a picture's must not be picked, nor keep cover.png from
    // being found.
    fs::create_directory(dir / "plain/folder.d");
    // These bytes are no real image. The search returns the file's content undecoded and takes the
    // MIME type from the suffix.
    put("plain/cover.png", bytesOf("cover"));
    ASSERT_TRUE(findFolderImage(*plain, picture, settings));
    EXPECT_EQ(picture.bytes, bytesOf("cover"));
    EXPECT_EQ(picture.filePath, wide(dir / "plain/cover.png"));
    EXPECT_EQ(picture.mimeType, "image/png");
    EXPECT_TRUE(picture.fromFile);

    // Now both names exist, and the folder picture wins over the cover. The capital F shows that
    // case does not matter in the name.
    put("plain/Folder.jpg", bytesOf("folder"));
    ASSERT_TRUE(findFolderImage(*plain, picture, settings));
    EXPECT_EQ(picture.bytes, bytesOf("folder"));
    EXPECT_EQ(picture.mimeType, "image/jpg");

    settings.showFolderImage = false;
    // A fresh object is needed here, because the earlier one still holds the folder picture and
    // could not show that a failed search leaves it empty.
    SongPicture none;
    EXPECT_FALSE(findFolderImage(*plain, none, settings));
    EXPECT_TRUE(none.empty());
}

TEST_F(SongPictures, AnyImageTakesARandomPictureOfTheFolder)
{
    const FileSong* plain = song("any/a.mp3");
    put("any/a.JPG", bytesOf("a"));
    put("any/b.png", bytesOf("b"));
    put("any/notes.txt", bytesOf("t"));
    put("any/c.jpeg", bytesOf("c"));
    fs::create_directory(dir / "any/d.gif");
    settings.anyFolderImage = true;
    // Gathers the distinct results of twenty seeded draws. Equality with the set proves both that
    // each eligible picture turns up and that the text file, the .jpeg file and the folder named
    // d.gif do not.
    std::set<Bytes> seen;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // Fixed seeds make the draws repeatable, so the test does not depend on chance.
        seedRandom(seed);
        SongPicture picture;
        ASSERT_TRUE(findFolderImage(*plain, picture, settings));
        seen.insert(picture.bytes);
    }
    EXPECT_EQ(seen, (std::set<Bytes>{bytesOf("a"), bytesOf("b")}));
}

TEST_F(SongPictures, ArtistPicturesLieInAFolderNamedAfterTheArtist)
{
    settings.artistPicturesFolder = wide(dir / "artists");
    put("artists/AC_DC/x.png", bytesOf("acdc"));
    // The artist ".." must map to the folder "_". Used as it stands, the name would lead out of
    // the artists folder to the x.png put beside it, whose bytes differ so that the mistake would
    // show.
    put("artists/_/x.png", bytesOf("dots"));
    put("x.png", bytesOf("outside"));
    SongPicture picture;
    ASSERT_TRUE(findArtistImage(*song("m/a.mp3", {}, u"Gold", u"AC/DC"), picture, settings));
    EXPECT_EQ(picture.bytes, bytesOf("acdc"));
    ASSERT_TRUE(findArtistImage(*song("m/b.mp3", {}, u"Gold", u".."), picture, settings));
    EXPECT_EQ(picture.bytes, bytesOf("dots"));
    EXPECT_FALSE(findArtistImage(*song("m/c.mp3", {}, u"Gold", u"Nobody"), picture, settings));
}

TEST_F(SongPictures, SelectionsPickByAlbumThenArtist)
{
    FileSong* first = song("s/1.mp3", png(3, 3), u"One");
    FileSong* sameAlbum = song("s/2.mp3", {}, u"One");
    FileSong* otherAlbum = song("s/3.mp3", png(5, 5), u"Two");
    FileSong* otherArtist = song("s/4.mp3", {}, u"Three", u"Queen");
    // The tag picture of one song serves the whole selection when the album is the same. Songs of
    // several albums fall back to the picture of their common artist, and songs of several artists
    // get none.
    std::vector<Song*> oneAlbum = {first, sameAlbum};
    std::vector<Song*> twoAlbums = {first, otherAlbum};
    std::vector<Song*> twoArtists = {first, otherArtist};

    EXPECT_EQ(pictureForSongs(oneAlbum, settings).bytes, png(3, 3));
    // This must run before the artist folder is set below, since the same selection then finds a
    // picture.
    EXPECT_TRUE(pictureForSongs(twoAlbums, settings).empty());
    EXPECT_TRUE(pictureForSongs({}, settings).empty());

    settings.artistPicturesFolder = wide(dir / "artists");
    put("artists/Abba/p.bmp", bytesOf("abba"));
    EXPECT_EQ(pictureForSongs(twoAlbums, settings).bytes, bytesOf("abba"));
    EXPECT_TRUE(pictureForSongs(twoArtists, settings).empty());
}

TEST_F(SongPictures, PaneRedrawsOnlyWhenThePictureChanges)
{
    FileSong* first = song("p/1.mp3", png(20, 10));
    FileSong* second = song("p/2.mp3", png(20, 10));
    FileSong* broken = song("q/3.mp3", bytesOf("\x89PNG broken"), u"Silver");
    FileSong* bare = song("r/4.mp3", {}, u"Bronze");
    const PictureBox box{0, 0, 100, 100};
    SongPicturePane pane(settings);
    std::vector<Song*> selection = {first};

    auto drawn = pane.update(selection, box);
    ASSERT_TRUE(drawn && drawn->picture);
    EXPECT_EQ(drawn->picture->place, (PictureBox{40, 45, 20, 10}));

    // Another song with the same picture bytes gives no value, which means that nothing needs
    // redrawing.
    selection = {second};
    EXPECT_FALSE(pane.update(selection, box));

    // A tag picture that does not decode gives way to the folder picture.
    put("q/folder.png", png(30, 30));
    selection = {broken};
    drawn = pane.update(selection, box);
    ASSERT_TRUE(drawn && drawn->picture);
    EXPECT_EQ(drawn->picture->place.width, 30);
    EXPECT_TRUE(pane.current().fromFile);

    selection = {bare};
    // A value without a picture differs from no value: it tells the caller to clear the pane.
    // Repeating the update returns no value, as the pane is already empty.
    drawn = pane.update(selection, box);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(drawn->picture);
    EXPECT_TRUE(pane.current().empty());
    EXPECT_FALSE(pane.update(selection, box));
}

class RecordingProgress : public ProgressSink {
public:
    std::vector<std::string> lines;
    std::vector<int> closed;
    size_t stopAfterLines = 1000;

    void setLine(std::u16string_view text, int line, bool) override
    {
        lines.push_back(std::to_string(line) + " " + wideToUtf8(text));
    }
    // The comparison is strict, so the stop comes one line later than the limit: with 1, the first
    // line still lets its song through and the second line triggers the stop.
    bool stopRequested() const override { return lines.size() > stopAfterLines; }
    void close(int result) override { closed.push_back(result); }
};

TEST_F(SongPictures, DroppedPictureGoesIntoEverySong)
{
    const Bytes picture = png(6, 6);
    put("dropped.png", picture);
    auto job = std::make_unique<SetImageJob>();
    job->songs = {song("d/1.mp3"), song("d/missing.mp3"), song("d/3.mp3")};
    // The song stays in the library while its file is gone, so writing to it fails. The job must
    // still go on to the third song and close with 0.
    fs::remove(dir / "d/missing.mp3");
    job->picturePath = wide(dir / "dropped.png");
    // Copied before the job is moved away, because the checks below still need the song pointers.
    const std::vector<Song*> songs = job->songs;

    RecordingProgress progress;
    EXPECT_EQ(doSetImage(std::move(job), progress), 0);
    EXPECT_THAT(progress.lines, ElementsAre("0 Saving changes 0 of 3", "0 Saving changes 1 of 3",
                                            "0 Saving changes 2 of 3"));
    EXPECT_THAT(progress.closed, ElementsAre(0));
    for (const Song* s : {songs[0], songs[2]}) {
        EXPECT_TRUE(s->flags & SongFlag::kHasPicture);
        std::string mime;
        EXPECT_EQ(ID3Reader(s->fullPath(), true).getPicture(mime), picture);
        EXPECT_EQ(mime, "image/png");
    }
    EXPECT_FALSE(songs[1]->flags & SongFlag::kHasPicture);
}

TEST_F(SongPictures, StopEndsTheDropBeforeTheNextSong)
{
    put("dropped.png", png(6, 6));
    auto job = std::make_unique<SetImageJob>();
    job->songs = {song("e/1.mp3"), song("e/2.mp3"), song("e/3.mp3")};
    job->picturePath = wide(dir / "dropped.png");
    const std::vector<Song*> songs = job->songs;

    RecordingProgress progress;
    progress.stopAfterLines = 1;
    doSetImage(std::move(job), progress);
    // The second song's line is reported before the stop is noticed, so two lines appear although
    // only one song is written. The sink is still closed, once, with 0.
    EXPECT_THAT(progress.lines, ElementsAre("0 Saving changes 0 of 3", "0 Saving changes 1 of 3"));
    EXPECT_THAT(progress.closed, ElementsAre(0));
    EXPECT_TRUE(songs[0]->flags & SongFlag::kHasPicture);
    EXPECT_FALSE(songs[1]->flags & SongFlag::kHasPicture);
    EXPECT_FALSE(ID3Reader(songs[1]->fullPath(), true).hasPicture());
}

} // namespace
} // namespace sonavix
