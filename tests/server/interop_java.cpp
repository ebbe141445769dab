// Our requests read by Java's DataInputStream, and answers written by Java's
// DataOutputStream applied by our client.
#include "library/Library.h"
#include "server/ServerRequests.h"
#include "tests/library/SongMaker.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gmock/gmock.h>
#include <iterator>

namespace sonavix {
namespace {

// decode FILE: prints a SongRequest or ArtistRequest field by field (texts as UTF-16 code
// units in hex), then "end" when nothing follows. answers DIR: writes song.bin, artist.bin
// and error.bin.
constexpr const char* kPeerSource = R"java(
import java.io.*;

public class ServerPeer {
    static String hex(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++)
            out.append(String.format("%04x", (int) text.charAt(i)));
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        if (args[0].equals("decode")) {
            DataInputStream in = new DataInputStream(new FileInputStream(args[1]));
            StringBuilder out = new StringBuilder();
            String name = in.readUTF();
            out.append(name).append(' ').append(in.readUnsignedByte()).append(' ').append(in.readInt()).append('\n');
            if (name.endsWith("SongRequest")) {
                out.append(in.readInt()).append(' ').append(in.readInt()).append(' ').append(in.readLong())
                   .append(" [").append(hex(in.readUTF())).append("]\n");
                int count = in.readInt();
                for (int i = 0; i < count; i++) {
                    out.append(in.readUnsignedByte()).append(' ').append(in.readShort());
                    for (int t = 0; t < 4; t++)
                        out.append(" [").append(hex(in.readUTF())).append(']');
                    out.append(' ').append(in.readInt());
                    if (in.readBoolean()) {
                        byte[] print = new byte[565];
                        in.readFully(print);
                        out.append(" print ").append(print[0]).append('/').append(print[564]);
                    }
                    if (in.readBoolean()) {
                        out.append(" values");
                        for (int v = 0; v < 35; v++)
                            out.append(' ').append(in.readShort());
                    }
                    out.append('\n');
                }
            } else {
                out.append('[').append(hex(in.readUTF())).append("]\n");
                int count = in.readInt();
                for (int i = 0; i < count; i++)
                    out.append('[').append(hex(in.readUTF())).append("]\n");
            }
            out.append(in.read() == -1 ? "end" : "more").append('\n');
            System.out.print(out);
            return;
        }
        DataOutputStream song = new DataOutputStream(new FileOutputStream(new File(args[1], "song.bin")));
        song.writeUTF("music.cpp.server.SongResponse");
        song.writeByte(3);
        song.writeLong(-7L);
        song.writeInt(2);
        song.writeByte(2); song.writeInt(42); song.writeInt(3);
        for (int v = 0; v < 35; v++) song.writeShort(v * 100 - 1700);
        song.writeByte(1); song.writeInt(2);
        for (int v = 0; v < 35; v++) song.writeShort(-v);
        song.close();
        DataOutputStream artist = new DataOutputStream(new FileOutputStream(new File(args[1], "artist.bin")));
        artist.writeUTF("music.cpp.server.ArtistResponse");
        artist.writeByte(1);
        artist.writeInt(1);
        artist.writeInt(9); artist.writeInt(11); artist.writeBoolean(true);
        for (int v = 0; v < 35; v++) artist.writeDouble(v / 8.0);
        artist.writeInt(12);
        artist.close();
        DataOutputStream error = new DataOutputStream(new FileOutputStream(new File(args[1], "error.bin")));
        error.writeUTF("music.cpp.server.ErrorResponse");
        error.writeByte(1); error.writeByte(4);
        error.writeUTF("Kein Treffer f\u00fcr \uD83C\uDFB5");
        error.writeLong(1L);
        error.close();
    }
}
)java";

// Each test compiles the Java program anew into its own folder and runs it as a separate process.
// Requests and answers pass between the two as files: decode writes one for Java to print, and
// readAnswer fetches what the answers mode has written. Without a JDK the tests are skipped.
class JavaPeerTest : public test::ServerTest {
protected:
    void SetUp() override
    {
        test::ServerTest::SetUp();
        if (!test::programOnPath("javac") || !test::programOnPath("java"))
            GTEST_SKIP() << "no Java";
        std::ofstream(folder / "ServerPeer.java") << kPeerSource;
        ASSERT_EQ(test::runProgram({"javac", "-d", folder.path().string(),
                                    (folder / "ServerPeer.java").string()}),
                  0);
    }

    // Sends the request through a file and returns what Java prints for it. A field of the wrong
    // width makes Java misread all that follows or stop with an exception, which the exit code
    // then shows.
    std::string decode(const std::vector<uint8_t>& request)
    {
        // The unnamed stream closes at the end of this statement, before java opens the file.
        // Binary mode keeps bytes that look like line ends unchanged.
        std::ofstream(folder / "request.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(request.data()),
                   static_cast<std::streamsize>(request.size()));
        std::string output;
        EXPECT_EQ(test::runProgram({"java", "-cp", folder.path().string(), "ServerPeer", "decode",
                                    (folder / "request.bin").string()},
                                   &output),
                  0);
        return output;
    }

    std::vector<uint8_t> readAnswer(const std::string& name)
    {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    test::TempDir folder;
    Library library;
};

TEST_F(JavaPeerTest, JavaReadsOurRequests)
{
    test::SongDraft draft;
    // The length 3 is given because a plain literal would end at the zero too. The encoder cuts
    // there, so Java sees only 0061, the letter a.
    draft.title = std::u16string(u"a\0b", 3); // a text ends at its first U+0000
    draft.artist = u"ö";
    // This character needs two UTF-16 code units, so Java prints it as d83cdfb5.
    draft.album = u"\U0001F3B5";
    draft.genre = u"";
    draft.track = 12;
    draft.seconds = 321;
    FileSong* plain = test::addSong(library, draft);
    draft.path = u"/music/other.mp3";
    draft.title = u"Zoë";
    FileSong* confirmed = test::addSong(library, draft);
    // The flags decide what is sent: kHasPrint lets the print out and kConfirmed the values. The
    // first song has neither, so its line ends after the 321 seconds.
    confirmed->flags = SongFlag::kConfirmed | SongFlag::kAnalysed | SongFlag::kHasPrint;
    // The values run from -17 to 17, so a lost sign or a wrong order would show in the printed
    // line.
    for (int i = 0; i < kAnalysisValueCount; ++i)
        confirmed->values[i] = static_cast<int16_t>(i - 17);
    confirmed->print = std::make_unique<Print>(Print{.keys = {9, 8, 7, 6}});

    Song* const songs[] = {plain, confirmed};
    std::string values;
    for (int i = 0; i < kAnalysisValueCount; ++i)
        values += " " + std::to_string(i - 17);
    // The second line holds the client numbers 1 and 11, a zero and an empty text. In 1/6 the 1 is
    // the print's first byte and the 6 its last, the fourth key, at index 564. The closing "end"
    // shows that both sides agree on the total length.
    EXPECT_EQ(decode(encodeSongRequest(songs, true, client.reservedNumber())),
              "music.cpp.server.SongRequest 7 0\n"
              "1 11 0 []\n"
              "2 12 [0061] [00f6] [d83cdfb5] [] 321\n"
              "2 12 [005a006f00eb] [00f6] [d83cdfb5] [] 321 print 1/6 values" +
                  values + "\nend\n");

    Artist* const artists[] = {plain->artist, library.getArtist(u"\U0001F3B5 x")};
    // The last name is four code units: the pair d83c dfb5, a space as 0020 and x as 0078.
    EXPECT_EQ(decode(encodeArtistRequest(artists, client.reservedNumber())),
              "music.cpp.server.ArtistRequest 2 0\n[]\n[00f6]\n[d83cdfb500200078]\nend\n");
}

TEST_F(JavaPeerTest, JavaWrittenAnswersApply)
{
    ASSERT_EQ(test::runProgram({"java", "-cp", folder.path().string(), "ServerPeer", "answers",
                                folder.path().string()}),
              0);
    test::SongDraft draft;
    FileSong* first = test::addSong(library, draft);
    draft.path = u"/music/two.mp3";
    FileSong* second = test::addSong(library, draft);
    // Any id but 0 will do here, so that the 0 expected below must have been written by the
    // answer.
    second->serverId = 5;
    Song* const songs[] = {first, second};
    // The file mixes two result versions. The first song's has id 42 and bits 3, so its values
    // arrive confirmed. The second's is version 1, which has no id, and its bits 2 give
    // unconfirmed values; trying to read an id there would shift everything after it.
    ASSERT_TRUE(applySongAnswer(readAnswer("song.bin"), songs, SongAnswerMode::Batch, &library));
    EXPECT_EQ(first->serverId, 42);
    EXPECT_EQ(first->flags, SongFlag::kConfirmed | SongFlag::kAnalysed);
    // Value v is v * 100 - 1700, so the last one is 34 * 100 - 1700 = 1700.
    EXPECT_EQ(first->values[0], -1700);
    EXPECT_EQ(first->values[34], 1700);
    EXPECT_EQ(second->serverId, 0);
    EXPECT_EQ(second->flags, SongFlag::kAnalysed);
    EXPECT_EQ(second->values[34], -34);

    Artist* artist = library.getArtist(u"Artist");
    Artist* const artists[] = {artist};
    ASSERT_TRUE(applyArtistAnswer(readAnswer("artist.bin"), artists, 99, &library));
    EXPECT_EQ(artist->serverId, 9);
    EXPECT_EQ(artist->type, 11);
    ASSERT_TRUE(artist->storedProfile);
    // The last of the 35 doubles is 34 / 8 = 4.25. Java writes the sample count as the int 12
    // after them, and it is stored as 12.0 at index 35.
    EXPECT_EQ((*artist->storedProfile)[34], 34 / 8.0);
    EXPECT_EQ((*artist->storedProfile)[35], 12.0);

    // The error answer returns false, and its message reaches the log as UTF-8: the two surrogates
    // that Java wrote separately come out as one character.
    EXPECT_FALSE(applySongAnswer(readAnswer("error.bin"), songs, SongAnswerMode::Single, &library));
    EXPECT_THAT(diagnostics(), testing::HasSubstr(" Kein Treffer für \U0001F3B5\n"));
}

} // namespace
} // namespace sonavix
