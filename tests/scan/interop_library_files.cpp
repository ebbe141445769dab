// A music folder made and tagged by other programs (sox, lame, id3v2, mid3v2) becomes a
// library through vxlib; payloads we write read back in mid3v2; playlists we write resolve
// in the shell and parse in xmllint; a playlist written on Windows imports the right songs.

#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/playlists/PlaylistFiles.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tags/AnalysisTags.h"
#include "tags/ID3Reader.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"
#include "tests/tags/Mp3Builder.h"

#include <gmock/gmock.h>
#include <map>
#include <sstream>

namespace sonavix {
namespace {

using namespace test;
using testing::Contains;
using testing::HasSubstr;
namespace fs = std::filesystem;

// xmllint's answer without the line end it adds.
std::string xpath(const std::string& expression, const std::string& file)
{
    std::string out = run({"xmllint", "--xpath", expression, file});
    // Drops one line end at most, so a line end inside the value stays. The empty check guards
    // back().
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string vxlib()
{
    return (fs::path(SONAVIX_TOOLS_DIR) / "vxlib").string();
}

// Takes the bytes as they are, with no decoding, so a path that is not UTF-8 can be passed on to a
// program unchanged.
std::string readText(const fs::path& path)
{
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The dump line of the song whose path ends in the name.
std::string songLine(const std::string& dump, const std::string& name)
{
    for (const std::string& line : linesOf(dump)) {
        // The slash before and the separator after the name keep "one.mp3" from matching a file
        // such as "someone.mp3".
        if (line.starts_with("song ") && line.find("/" + name + " | ") != std::string::npos)
            return line;
    }
    // Returned in place of an empty string so that a failed match names the song that was not
    // found.
    return "(no song " + name + ")";
}

// Builds an analysis payload by hand, apart from the library's own writer: version, a zero byte,
// the server id with its high byte first, then 16-bit values counting up from first, also high
// byte first. Version 2 holds 70 values and any other version 35, so the block is 146 or 76 bytes
// long.
Bytes analysisBlock(uint8_t version, int32_t serverId, int16_t first)
{
    Bytes block = {version, 0};
    for (int shift = 24; shift >= 0; shift -= 8)
        block.push_back(static_cast<uint8_t>(static_cast<uint32_t>(serverId) >> shift));
    for (int i = 0; i < (version == 2 ? 70 : 35); ++i) {
        // The unsigned cast keeps the two's complement bits: -5 becomes 0xFFFB and is stored as FF
        // FB.
        const auto value = static_cast<uint16_t>(first + i);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    return block;
}

// Builds a print payload by hand: version 1, the values i * 3 - 400 with the high byte first, then
// four key bytes. The first value, -400, is stored as FE 70. The test that writes payloads fills
// its Print with the same formula and keys, so the two must be changed together.
Bytes printBlock()
{
    Bytes block = {1};
    for (int i = 0; i < Print::kValueCount; ++i) {
        const auto value = static_cast<uint16_t>(i * 3 - 400);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    for (const uint8_t key : {40, 30, 20, 10})
        block.push_back(key);
    return block;
}

// Gives each test a temporary folder and a short tone, which mp3() encodes as often as a test
// needs songs. The files carry only what the tests tag them with, so the expected records can be
// worked out from the commands.
class LibraryInterop : public testing::Test {
protected:
    void SetUp() override
    {
        // A missing tool fails here, and a fatal failure in SetUp keeps the test body from
        // running.
        for (const char* tool : {"sox", "lame", "id3v2", "mid3v2", "xmllint", "env"})
            ASSERT_TRUE(programOnPath(tool)) << tool;
        tone = (dir / "tone.wav").string();
        // Two seconds long, which is where the "2s" in the expected dump line comes from.
        run({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "2", "sine", "440"});
    }

    // Encodes the tone at 128 kbps under the test folder, making parent folders as needed, and
    // returns the full path ready for use as a program argument.
    std::string mp3(const std::string& relative)
    {
        const fs::path path = dir / relative;
        fs::create_directories(path.parent_path());
        run({"lame", "--quiet", "-b", "128", tone, path.string()});
        return path.string();
    }

    TempDir dir;
    std::string tone;
};

TEST_F(LibraryInterop, ScannedFolderBecomesALibraryAndRefreshFollowsTheFiles)
{
    const std::string one = mp3("music/band/one.mp3");
    // The genre number, the two-digit year and the "2/9" track must come out of the scan as Rock,
    // 1998 and track 2.
    run({"id3v2", "-t", "One", "-a", "The Band", "-A", "First Album", "-g", "17", "-y", "98", "-T",
         "2/9", one});
    const std::string two = mp3("music/solo/two.mp3");
    // Starts like a JPEG but holds no image; the test looks only at the flag for a picture, never
    // at its content.
    writeFile(dir / "cover.jpg", bytesOf("\xFF\xD8\xFF\xE0 not much of a picture"));
    run({"mid3v2",
         "-t",
         "Two",
         "-a",
         "Soloist",
         "-A",
         "Only Album",
         "-g",
         "Jazz",
         "-y",
         "2004",
         "--TCOM",
         "Bach",
         "--TEXT",
         "Poet",
         "--TPE3",
         "Karajan",
         "--TPE2",
         "Philharmonic",
         "--USLT",
         ":la la la:eng",
         "-p",
         (dir / "cover.jpg").string() + ":front:3:image/jpeg",
         two});
    const std::string three = mp3("music/band/three.mp3");
    // The server id 0x12345 shows in the dump as 74565, the first value -5 as "values -5 -4 -3",
    // and the keys 40, 30, 20, 10 as the hex digits 281e140a.
    run({"mid3v2", "-t", "Three", "-a", "The Band", "-A", "First Album", "--TXXX",
         "Sonavix Data:" + base64Encode(analysisBlock(2, 0x12345, -5)), "--TXXX",
         "Sonavix Fingerprint:" + base64Encode(printBlock()), three});
    // Carries no tags, so its title must come from the file name, and its artist, album and genre
    // from the defaults.
    fs::copy_file(tone, dir / "music/four.wav");

    const std::string cache = (dir / "lib.vxlib").string();
    EXPECT_THAT(run({vxlib(), "scan", (dir / "music").string(), cache}),
                HasSubstr("added 4 songs"));
    std::string dump = run({vxlib(), "dump", cache});
    const std::vector<std::string> lines = linesOf(dump);
    // Composer, lyricist, conductor and orchestra get artist records like performers do, so four
    // songs lead to seven artists. First Album must appear once with two songs, as one.mp3 and
    // three.mp3 share artist and album.
    for (const char* record :
         {"genre 0 Rock", "genre 1 Miscellaneous", "genre 2 Jazz", "artist 0 Bach | albums 1",
          "artist 1 The Band | albums 1", "artist 2 Karajan | albums 1",
          "artist 3 Philharmonic | albums 1", "artist 4 Poet | albums 1",
          "artist 5 Soloist | albums 1", "artist 6 Various Artists | albums 1",
          "album 0 First Album | number 0 | songs 2"})
        EXPECT_THAT(lines, Contains(record)) << dump;
    EXPECT_THAT(songLine(dump, "one.mp3"),
                HasSubstr("| One | The Band | First Album | Rock | track 2 | year 1998 | 2s"));
    EXPECT_THAT(songLine(dump, "one.mp3"), HasSubstr("| 128kbps |"));
    EXPECT_THAT(songLine(dump, "one.mp3"), HasSubstr("| flags 00040 | server 0"));
    const std::string twoLine = songLine(dump, "two.mp3");
    EXPECT_THAT(twoLine, HasSubstr("| Two | Soloist | Only Album | Jazz | track 0 | year 2004"));
    // Lyrics and picture; composer, lyricist, conductor, orchestra.
    EXPECT_THAT(twoLine, HasSubstr("| flags 10240 |"));
    EXPECT_THAT(twoLine, HasSubstr("| attribute 1 Bach | attribute 2 Poet | attribute 4 Karajan"
                                   " | attribute 3 Philharmonic"));
    // Values and print from the payloads: analysed, confirmed, with print and payload.
    EXPECT_THAT(songLine(dump, "three.mp3"),
                HasSubstr("| flags 0040b | server 74565 | print 281e140a | values -5 -4 -3"));
    EXPECT_THAT(songLine(dump, "four.wav"),
                HasSubstr("| four | Various Artists | Miscellaneous | Miscellaneous"));

    // A changed file is read again.
    run({"id3v2", "-t", "One again", one});
    // Gives the file a modification time that differs from the scanned one, even if the scan and
    // the new tag fall within the same second.
    run({"touch", "-d", "2030-01-01 00:00:00", one});
    run({vxlib(), "refresh", cache});
    dump = run({vxlib(), "dump", cache});
    EXPECT_THAT(songLine(dump, "one.mp3"), HasSubstr("| One again | The Band |"));

    // A removed file takes its song, and the records only it had, with it.
    fs::remove(two);
    EXPECT_THAT(run({vxlib(), "refresh", cache}), HasSubstr("songs 4 -> 3"));
    dump = run({vxlib(), "dump", cache});
    // These names came from two.mp3 alone, so each record must go with it, while the album shared
    // by the other two songs keeps its number and its count.
    EXPECT_THAT(dump, testing::Not(HasSubstr("Soloist")));
    EXPECT_THAT(dump, testing::Not(HasSubstr("Only Album")));
    EXPECT_THAT(dump, testing::Not(HasSubstr("Bach")));
    EXPECT_THAT(dump, testing::Not(HasSubstr("Jazz")));
    EXPECT_THAT(linesOf(dump), Contains("album 0 First Album | number 0 | songs 2"));
}

TEST_F(LibraryInterop, WrittenPayloadsReadBackInMid3v2)
{
    const std::string path = mp3("song.mp3");
    // The title must still be there after the payloads are written; the listing loop below
    // compares it.
    run({"mid3v2", "-t", "Kept", path});
    Library library;
    FileSong* song = addSong(library, {.path = utf8ToWide(path)});
    for (int c = 0; c < kAnalysisValueCount; ++c)
        song->values[c] = static_cast<int16_t>(c * 1000 - 17000);
    // The four bytes all differ, so a wrong byte order cannot go unnoticed.
    song->serverId = 0x00ABCDEF;
    song->flags |= SongFlag::kAnalysed;
    Print print;
    for (int i = 0; i < Print::kValueCount; ++i)
        print.values[static_cast<size_t>(i)] = static_cast<int16_t>(i * 3 - 400);
    print.keys = {40, 30, 20, 10};
    song->print = std::make_unique<Print>(print);
    song->flags |= SongFlag::kHasPrint;
    ASSERT_TRUE(updateSongTags(library, *song));

    // The expected payload is spelled out here instead of being taken from the library, so that a
    // mistake shared by its writer and reader would still show. It is version 1, a zero byte, the
    // id 00 AB CD EF, then the values; the first, -17000, is BD 98.
    Bytes analysis = {1, 0, 0x00, 0xAB, 0xCD, 0xEF};
    for (int c = 0; c < kAnalysisValueCount; ++c) {
        const auto value = static_cast<uint16_t>(c * 1000 - 17000);
        analysis.push_back(static_cast<uint8_t>(value >> 8));
        analysis.push_back(static_cast<uint8_t>(value));
    }
    std::map<std::string, Bytes> blocks;
    for (const std::string& line : linesOf(run({"mid3v2", "--list", path}))) {
        for (const std::string prefix : {"TXXX=Sonavix Data=", "TXXX=Sonavix Fingerprint="}) {
            // Text that is not valid base64 becomes a single byte, which matches neither expected
            // block. If a line is missing, the lookup below yields an empty block, which fails as
            // well.
            if (line.starts_with(prefix))
                blocks[prefix] = base64Decode(line.substr(prefix.size())).value_or(Bytes{1});
        }
        if (line.starts_with("TIT2=")) {
            EXPECT_EQ(line, "TIT2=Kept");
        }
    }
    EXPECT_EQ(blocks["TXXX=Sonavix Data="], analysis);
    EXPECT_EQ(blocks["TXXX=Sonavix Fingerprint="], printBlock());
}

TEST_F(LibraryInterop, ExportedPlaylistLinesResolveInTheShell)
{
    mp3("music/a/one.mp3");
    // The space and the backslash are part of the file name; the backslash must not be taken for a
    // folder separator.
    mp3("music/b c/two \\ back.mp3");
    mp3("music/caf\xE9/raw.mp3"); // a folder name that is no UTF-8
    const fs::path lists = dir / "music/lists";
    fs::create_directories(lists);
    // Three files and one stream. The stream has no file to look for, so the loop over the
    // exported lines skips it.
    writeFile(lists / "all.m3u", bytesOf("../a/one.mp3\n../b c/two \\ back.mp3\n"
                                         "../caf\xE9/raw.mp3\nhttp://radio/stream\n"));
    const std::string cache = (dir / "lib.vxlib").string();
    run({vxlib(), "scan", (dir / "music").string(), cache});
    for (const bool relative : {true, false}) {
        // The two exports go to folders of different depth, so the relative paths have to be
        // worked out from the new playlist's folder and cannot be copied from all.m3u.
        const fs::path out = dir / (relative ? "out/deep/rel.m3u" : "out/abs.m3u");
        fs::create_directories(out.parent_path());
        std::vector<std::string> argv = {vxlib(), "export-m3u", cache,
                                         "all",   out.string(), "extended"};
        if (relative)
            argv.push_back("relative");
        run(argv);
        int paths = 0;
        for (const std::string& line : linesOf(readText(out))) {
            if (line.starts_with("#") || line.starts_with("http:"))
                continue;
            ++paths;
            EXPECT_EQ(line.starts_with("/"), !relative) << line;
            // Runs test -e from the playlist's own folder, against which relative lines must
            // resolve. The line goes in as one argument, so spaces and backslashes need no
            // quoting.
            EXPECT_EQ(runProgram({"env", "-C", out.parent_path().string(), "test", "-e", line}), 0)
                << line;
        }
        // Without the count, an export that lost its lines would pass the loop unchecked.
        EXPECT_EQ(paths, 3);
    }
}

TEST_F(LibraryInterop, WindowsPlaylistImportsTheRightSongs)
{
    // The name on disk is UTF-8 while the playlist has it in code page 1252: the capital letter is
    // C3 89 here and C9 there. The import must convert the line before it can find the song.
    mp3("music/Caf\xC3\xA9/\xC3\x89t\xC3\xA9.mp3");
    // No playlist line names this file, so it would show up in the result if a line were matched
    // to the wrong song.
    mp3("music/Other/b.mp3");
    mp3("music/Other/c.mp3");
    fs::create_directories(dir / "music/Lists");
    // Written by a Windows player: code page 1252, CR LF, backslashes, relative lines.
    writeFile(dir / "music/Lists/win.m3u",
              bytesOf("#EXTM3U\r\n#EXTINF:2,\xC9t\xE9\r\n..\\Caf\xE9\\\xC9t\xE9.mp3\r\n"
                      "#EXTINF:2,c\r\n..\\Other\\c.mp3\r\nC:\\Music\\gone.mp3\r\n"));
    Library library;
    // The folder is scanned first because the playlist lines are matched to songs of this library.
    ASSERT_TRUE(addPath(library, utf8ToWide((dir / "music").string()), nullptr, ScanOptions{}));
    UserPlaylist playlist;
    playlist.setPath(utf8ToWide((dir / "music/Lists/win.m3u").string()));
    ASSERT_TRUE(playlist.importM3u(&library));
    std::vector<Song*> songs;
    playlist.songs(songs, &library);
    std::vector<std::string> names;
    for (const Song* song : songs)
        names.push_back(wideToUtf8(song->fileName()));
    EXPECT_THAT(names, testing::ElementsAre("\xC3\x89t\xC3\xA9.mp3", "c.mp3"));
    // The line for gone.mp3 has no song but stays as an entry: three entries, two songs.
    EXPECT_EQ(playlist.entries().size(), 3u);
    EXPECT_TRUE(playlist.extended);
    EXPECT_TRUE(playlist.relativePaths == false) << "relative and absolute lines leave the setting";
}

TEST_F(LibraryInterop, AsxWithHostileTitlesIsWellFormed)
{
    // Each title strains the XML in its own way: markup and quotes, the ends of CDATA and comments
    // next to a ready-made entity, characters beyond ASCII, and a control character.
    const std::vector<std::string> titles = {"<b>Tom & \"Jerry\"</b>", "]]> <!-- --> &amp;",
                                             "Caf\xC3\xA9 \xE2\x99\xAB",
                                             "a\x01"
                                             "b"};
    for (size_t i = 0; i < titles.size(); ++i) {
        // The file name holds an ampersand and angle brackets too, so the HREF attribute needs
        // escaping as much as the title does.
        const std::string path = mp3("music/song" + std::to_string(i) + " & <x>.mp3");
        run({"mid3v2", "-t", titles[i], "-a", "A&B <C>", "-A", "\"Quoted\"", path});
    }
    Library library;
    std::vector<Song*> songs;
    ASSERT_TRUE(addPath(library, utf8ToWide((dir / "music").string()), &songs, ScanOptions{}));
    // The loop below pairs songs[i] with titles[i], so the counts have to agree first.
    ASSERT_EQ(songs.size(), titles.size());
    const std::string asx = (dir / "list.asx").string();
    ASSERT_TRUE(writeAsx(utf8ToWide(asx), songs, &library));
    EXPECT_EQ(runProgram({"xmllint", "--noout", asx}), 0);
    // Leaves out the last title, since XML 1.0 cannot hold the character 0x01 and the title cannot
    // come back unchanged. Its entry still counts in the xmllint run above.
    for (size_t i = 0; i + 1 < titles.size(); ++i) {
        // XPath counts from 1, hence i + 1. The bracket of string( stays open here and is closed
        // by the path each check adds.
        const std::string entry = "string(/ASX/Entry[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(xpath(entry + "/Title)", asx), titles[i]);
        EXPECT_EQ(xpath(entry + "/REF/@HREF)", asx), wideToUtf8(songs[i]->fullPath()));
    }
}

} // namespace
} // namespace sonavix
