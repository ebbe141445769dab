// The tag editor against independent taggers: files tagged by mid3v2, vorbiscomment and
// metaflac, edited through the model, read back by mutagen.
#include "dialogs/models/TagEditorModel.h"
#include "library/Album.h"
#include "library/Song.h"
#include "library/core/FileType.h"
#include "tests/dialogs/TagEditorFixture.h"
#include "tests/support/RunProgram.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

// Prepares one mp3, one ogg and one flac tagged by outside tools, in that order, so row 0 of the
// editor is a.mp3, row 1 is b.ogg and row 2 is c.flac. Tests edit through the model and check the
// files with sums(), readFile() or mutagen().
class TagEditorInterop : public TagEditorFixture {
protected:
    void SetUp() override
    {
        for (const char* tool :
             {"sox", "lame", "oggenc", "flac", "mid3v2", "vorbiscomment", "metaflac", "sha256sum"})
            if (!programOnPath(tool))
                GTEST_SKIP() << tool << " is missing";
        const std::string wav = at("tone.wav").string();
        // One half-second mono tone is the common source that all three encoders read, so it has
        // to exist before they run.
        ASSERT_EQ(runProgram({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "-e",
                              "signed-integer", wav, "synth", "0.5", "sine", "440"}),
                  0);
        ASSERT_EQ(runProgram({"lame", "--quiet", wav, at("a.mp3").string()}), 0);
        ASSERT_EQ(runProgram({"oggenc", "-Q", wav, "-o", at("b.ogg").string()}), 0);
        ASSERT_EQ(runProgram({"flac", "-s", wav, "-o", at("c.flac").string()}), 0);
        // A long title that no test edits; it must come through a rewrite of the other tags uncut.
        const std::string title(620, 'x');
        ASSERT_EQ(runProgram({"mid3v2", "-t", title, "-a", "Ann", "-A", "blue", "--USLT",
                              "line one\nline two", at("a.mp3").string()}),
                  0);
        ASSERT_EQ(runProgram({"vorbiscomment", "-w", "-t", "TITLE=Beta", "-t", "ARTIST=Bob", "-t",
                              "ALBUM=Green", "-t", "LYRICS=one\ntwo", at("b.ogg").string()}),
                  0);
        ASSERT_EQ(runProgram({"metaflac", "--set-tag=TITLE=Gamma", "--set-tag=ARTIST=Cid",
                              "--set-tag=ALBUM=Red", at("c.flac").string()}),
                  0);
        // The program registers these types at start.
        registerOggFileType();
        // Registration comes before addPath(), which needs to recognise the .ogg and .flac files.
        registerFlacFileType();
        for (const char* name : {"a.mp3", "b.ogg", "c.flac"}) {
            std::vector<Song*> added;
            addPath(*library, utf8ToWide(at(name).string()), &added, {});
            ASSERT_EQ(added.size(), 1u) << name;
            songs.push_back(added[0]);
        }
    }

    std::string sums()
    {
        // sha256sum prints one line per file, so a single string comparison covers all three.
        std::string output;
        runProgram({"sha256sum", at("a.mp3").string(), at("b.ogg").string(), at("c.flac").string()},
                   &output);
        return output;
    }
    // What mutagen reads: the key's first value.
    std::string mutagen(const std::string& file, const std::string& key)
    {
        std::string output;
        // A file without tags or without the key prints an empty string, and end='' leaves no
        // newline to strip.
        runProgram({"/usr/bin/python3", "-c",
                    "import sys, mutagen\n"
                    "f = mutagen.File(sys.argv[1], easy=True)\n"
                    "print((f.tags or {}).get(sys.argv[2], [''])[0], end='')\n",
                    at(file).string(), key},
                   &output);
        return output;
    }

    std::vector<Song*> songs;
};

TEST_F(TagEditorInterop, OkWithNothingEditedLeavesEveryFileByteIdentical)
{
    const std::string before = sums();
    ASSERT_TRUE(model.open(songs, false));
    // Goes through each row alone and then all three together, so the fields are filled with
    // single and with differing values. Neither may count as an edit when the changes are applied.
    for (int row = 0; row < 3; ++row)
        model.selectRows({row});
    model.selectRows({0, 1, 2});
    model.applyChanges();
    EXPECT_EQ(sums(), before);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(TagEditorInterop, EditsLandAsMutagenReadsThem)
{
    ASSERT_TRUE(model.open(songs, false));
    // All three rows are selected after opening, so the artist typed here goes to every file. With
    // several songs selected the field's box is ticked first; the single-row edits below do
    // without it.
    model.toggleCheck(kTagArtist);
    model.typeText(kTagArtist, u"Dora");
    model.selectRows({1});
    model.typeText(kTagTitle, u"Beta Two");
    model.selectRows({2});
    model.typeText(kTagAlbum, u"Blue Sky");
    model.selectRows({0});
    model.typeText(kTagAlbum, u"Blue");
    // Taken before the edit is applied, so the check below can tell a respelled record (blue to
    // Blue) from a newly created one.
    Album* album = songs[0]->album();
    model.applyChanges();
    EXPECT_EQ(mutagen("a.mp3", "artist"), "Dora");
    EXPECT_EQ(mutagen("b.ogg", "artist"), "Dora");
    EXPECT_EQ(mutagen("c.flac", "artist"), "Dora");
    EXPECT_EQ(mutagen("b.ogg", "title"), "Beta Two");
    EXPECT_EQ(mutagen("c.flac", "album"), "Blue Sky");
    EXPECT_EQ(mutagen("a.mp3", "album"), "Blue");
    EXPECT_EQ(mutagen("a.mp3", "title"), std::string(620, 'x'));
    // A change of letter case only respells the album record.
    EXPECT_EQ(songs[0]->album(), album);
    EXPECT_EQ(album->name, u"Blue");
}

TEST_F(TagEditorInterop, AReadOnlyFileIsReportedAndUnchanged)
{
    // Removes only the owner's write bit, so the file can still be read for the comparison and by
    // the model.
    std::filesystem::permissions(at("b.ogg"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const Bytes before = readFile(at("b.ogg"));
    ASSERT_TRUE(model.open(songs, false));
    model.toggleCheck(kTagAlbum);
    model.typeText(kTagAlbum, u"All");
    model.applyChanges();
    EXPECT_EQ(readFile(at("b.ogg")), before);
    // The failure on b.ogg must not keep another file from being written, and the single message
    // names only the file that failed.
    EXPECT_EQ(mutagen("c.flac", "album"), "All");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Error writing:\n\n" + songs[1]->fullPath() + u"\n");
}

} // namespace
} // namespace sonavix::test
