// Update check, music sources, recommendations and metadata against the fake music server,
// through vxnet, with answers written by Java's DataOutputStream, and the pages read by
// xmllint.
#include "library/Library.h"
#include "library/SongField.h"
#include "library/records/MusicSource.h"
#include "platform/Text.h"
#include "server/Crateful.h"
#include "server/CratefulPages.h"
#include "server/Metadata.h"
#include "server/MusicSources.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "tests/library/SongMaker.h"
#include "tests/server/FakeServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <iterator>

namespace sonavix {
namespace {

using testing::HasSubstr;
using testing::Not;

// Drives the client against a fake server that takes its answers from a script, a JSON list with
// one entry per request, where {} stands for the built-in answer. An extra request would therefore
// shift every later entry. One fixture calls the client directly, the one derived from it saves
// the same three songs and runs vxnet on them as a separate process, and the last test reads
// answer files from a Java program without any server. The server keeps requests as text, in which
// the tests look for pieces; countOf tells how often one occurs, overlapping hits included.
size_t countOf(const std::string& text, std::string_view what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class CratefulServerTest : public test::ServerTest {
protected:
    void SetUp() override
    {
        test::ServerTest::SetUp();
        if (!test::programOnPath("python3"))
            GTEST_SKIP() << "python3 is not installed";
        // Sources that count as loaded are not asked for again, so a list left from before would
        // keep these tests from sending the request.
        resetMusicSources(client.musicSources);
        settings.setCratefulFolder((folder / "ideas").string());
        // Song i gets the title "Song i", track 1, values of 10 * i and the id 70 + i. The tests
        // recognise songs by these numbers, for example the second one by its row of tens and the
        // first by id 70.
        for (int i = 0; i < 3; ++i) {
            test::SongDraft draft;
            draft.path = u"/music/s" + std::u16string(1, u'0' + i) + u".mp3";
            draft.title = u"Song " + std::u16string(1, u'0' + i);
            draft.track = 1;
            FileSong* song = test::addSong(library, draft);
            song->flags = SongFlag::kAnalysed;
            song->values.fill(static_cast<int16_t>(10 * i));
            song->serverId = 70 + i;
            songs.push_back(song);
        }
    }
    void TearDown() override
    {
        resetMusicSources(client.musicSources);
        test::ServerTest::TearDown();
    }

    // Both addresses lead to the same fake server, so one script and one record of requests cover
    // both endpoints in the order of sending. The tests check the port first, since 0 is no port
    // to connect to.
    void useServer(const test::FakeServer& server)
    {
        const std::string address = "127.0.0.1:" + std::to_string(server.port());
        settings.setServerAddress(address);
        settings.setIdeasServerAddress(address);
    }

    test::TempDir folder;
    Library library;
    std::vector<Song*> songs;
};

TEST_F(CratefulServerTest, UpdateCheck)
{
    test::FakeServer server({}, R"([{}, {"answer": "update", "newest": "3.0", "notes": []}])");
    ASSERT_NE(server.port(), 0);
    useServer(server);
    std::u16string newest;
    std::u16string notes;
    // The empty first entry brings the built-in answer: version 9.9 with two notes, which are
    // joined by a blank line.
    EXPECT_TRUE(checkForUpdates(client, newest, notes));
    EXPECT_EQ(newest, u"9.9");
    EXPECT_EQ(notes, u"New mixes.\n\nFaster analysis.");
    // An answer without notes returns false, but newest is still filled in, so the result alone
    // does not tell whether a version was received.
    EXPECT_FALSE(checkForUpdates(client, newest, notes));
    EXPECT_EQ(newest, u"3.0");
    EXPECT_THAT(server.requests(), HasSubstr(R"("class": "music.cpp.server.UpdateRequest", )"
                                             R"("version": 3, "reserved": 0, "client": [1, 11])"));
}

TEST_F(CratefulServerTest, SourcesAreAskedUntilLoadedAndThenNeverAgain)
{
    // The first entry has an answer version that the client refuses. The second lists one source
    // of each record version: 1 has an id and a name, 2 adds the link and the icon, 3 the flag.
    test::FakeServer server({}, R"([
        {"answer": "sources", "version": 4},
        {"answer": "sources", "sources": [
            {"version": 1, "id": 1, "name": "One"},
            {"version": 2, "id": 2, "name": "Two", "link": "http://two/", "icon": "http://two/i"},
            {"version": 3, "id": 3, "name": "Three", "flag": true}]}])");
    ASSERT_NE(server.port(), 0);
    useServer(server);
    EXPECT_FALSE(getCratefulSources(client));
    EXPECT_TRUE(getCratefulSources(client))
        << "a refused answer leaves the list to be asked for again";
    EXPECT_TRUE(getCratefulSources(client));
    client.close(Endpoint::RecommendationServer);
    // Three calls but two requests: the refused one and the one that loaded the list. The third
    // call sends nothing.
    EXPECT_EQ(countOf(server.requests(), "MusicSourceRequest"), 2u);
    const std::vector<MusicSource> list = client.musicSources.list().all();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].icon, u"http://two/i");
    EXPECT_TRUE(list[2].flag);
    EXPECT_EQ(client.musicSources.serverProfileCentre()[0], 0.5);
}

TEST_F(CratefulServerTest, AlbumAndSongIdeas)
{
    test::FakeServer server({});
    ASSERT_NE(server.port(), 0);
    useServer(server);
    Profile profile;
    profile.sampleCount = 4;
    const CratefulAnalysisSeed first(songs[0]->values, &profile);
    const CratefulAnalysisSeed second(songs[1]->values, nullptr);
    const CratefulSeed* seeds[] = {&first, &second};
    // The numbers after the seeds go out as source 1, page 2, songs false and style 40. The songs
    // argument also decides which list of the answer is looked at: albums here, songs in the next
    // call.
    const CratefulAnswer albums = getCrateful(client, seeds, 1, 2, false, 40);
    ASSERT_EQ(albums.albums.size(), 2u);
    EXPECT_EQ(albums.albums[1].title, u"Album 1");
    EXPECT_EQ(albums.albums[1].artist, u"Band");
    const CratefulAnswer ideas = getCrateful(client, seeds, 4, 1, true, 10);
    ASSERT_EQ(ideas.songs.size(), 2u);
    EXPECT_EQ(ideas.songs[0].length, 100);
    EXPECT_FALSE(ideas.songs[0].album);
    const std::string requests = server.requests();
    EXPECT_THAT(requests, HasSubstr(R"("source": 1, "page": 2, "songs": false, "style": 40, )"
                                    R"("seeds": [{"type": 6, "values": [0, 0)"));
    EXPECT_THAT(requests, HasSubstr(R"("profile": {"version": 1, "samples": 4,)"));
    EXPECT_THAT(requests, HasSubstr(R"("values": [10, 10, 10, )"));
}

TEST_F(CratefulServerTest, MetadataIdentifiesThenProposes)
{
    test::FakeServer server({});
    ASSERT_NE(server.port(), 0);
    useServer(server);
    // Without an id this song has to be identified by its print before metadata can be asked for.
    // The fake server answers the SongRequest with id 1000, and the title proposed for the song
    // then shows that number.
    songs[2]->serverId = 0;
    songs[2]->print = std::make_unique<Print>();
    songs[2]->flags |= SongFlag::kHasPrint;
    std::vector<TagProposal> proposals;
    ASSERT_TRUE(lookupMetadata(client, library, songs, proposals, 63, false, false));
    ASSERT_EQ(proposals.size(), 3u);
    EXPECT_EQ(proposals[0].newValue, u"Server 70");
    EXPECT_EQ(proposals[0].oldValue, u"Song 0");
    EXPECT_EQ(proposals[0].field, SongField::Title);
    EXPECT_EQ(proposals[2].newValue, u"Server 1000") << "identified first";
    const std::string requests = server.requests();
    EXPECT_THAT(requests, HasSubstr("SongRequest"));
    EXPECT_THAT(requests, HasSubstr(R"("word": 63, "songs": [{"id": 70,)"));
}

// Runs the client's work through the vxnet program. The library goes to a file because the program
// is a process of its own, and its commands then name songs by their position, starting at 0.
class VxnetCratefulTest : public CratefulServerTest {
protected:
    void SetUp() override
    {
        CratefulServerTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function. Without this check the
        // set-up would go on for a test that is already skipped.
        if (IsSkipped())
            return;
        cache = (folder / "library.vxlib").string();
        ASSERT_TRUE(library.save(utf8ToWide(cache)));
    }

    // Puts the addresses and the output folder in front of the command and its own arguments, and
    // returns the program's exit code.
    int vxnet(const test::FakeServer& server, std::vector<std::string> args, std::string& output)
    {
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        std::vector<std::string> argv{SONAVIX_VXNET,
                                      "-host",
                                      host,
                                      "-ideashost",
                                      host,
                                      "-ideasfolder",
                                      (folder / "ideas").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProgram(argv, &output);
    }

    // What xmllint reports on reading an HTML file (it exits with 0 either way, so its
    // messages are the verdict): empty when it reads the file without complaint.
    static std::string xmllint(const std::string& path)
    {
        std::string messages;
        // The Python step copies xmllint's standard error to standard output, from where it
        // reaches messages. Bytes that are not valid text are replaced, so decoding cannot fail,
        // and the exit code is passed on. SetUp has already skipped the test if python3 is
        // missing.
        EXPECT_EQ(test::runProgram({"python3", "-c",
                                    "import subprocess, sys\n"
                                    "r = subprocess.run(['xmllint', '--html', '--noout', "
                                    "sys.argv[1]], capture_output=True)\n"
                                    "sys.stdout.write(r.stderr.decode(errors='replace'))\n"
                                    "sys.exit(r.returncode)",
                                    path},
                                   &messages),
                  0);
        return messages;
    }

    std::string cache;
};

TEST_F(VxnetCratefulTest, UpdateSourcesAndMetadata)
{
    // Two built-in answers serve the update and sources commands; the third entry is for metadata.
    // Its entries match songs by position, so null brings nothing for song 0.
    test::FakeServer server({}, R"([{}, {}, {"answer": "metadata", "entries": [
        null, {"version": 2, "track": 4, "title": "Song 1"}]}])");
    ASSERT_NE(server.port(), 0);
    std::string output;
    EXPECT_EQ(vxnet(server, {"update"}, output), 0);
    EXPECT_EQ(output, "newest 9.9\nNew mixes.\n\nFaster analysis.\nresult 1\n");
    EXPECT_EQ(vxnet(server, {"sources"}, output), 0);
    EXPECT_EQ(output, "source 1 | Store | http://store.example/ | http://store.example/icon.png "
                      "| flag 1\n");
    // This run names no server, so it uses up no entry of the script.
    EXPECT_EQ(test::runProgram({SONAVIX_VXNET, "sources"}, &output), 1) << "no server, no list";
    EXPECT_EQ(output, "");
    EXPECT_EQ(vxnet(server, {"metadata", cache, "0", "1"}, output), 0);
    // The answered title equals the one song 1 already has, so only the track is proposed, from
    // the old 1 to the new 4.
    EXPECT_EQ(output, "proposal s1.mp3 | 4 | 1 | 4\nresult 1\n");
    EXPECT_EQ(vxnet(server, {"-noserver", "metadata", cache, "0"}, output), 1);
    EXPECT_EQ(output, "result 0\n");
}

TEST_F(VxnetCratefulTest, IdeasWriteHistoryAndPagesThatXmllintReads)
{
    if (!test::programOnPath("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // The first song carries markup, a line break and script links, the second is an ordinary one.
    // Three empty entries come before them, so they answer the fourth request and reach only the
    // second ideas run.
    test::FakeServer server({}, R"json([{}, {}, {}, {"answer": "songs", "songs": [
        {"title": "<script>alert(1)</script>\r\nx", "play": "javascript:alert(2)",
         "artist": "<b>B</b>", "album": {
        "title" : "A\"'<", "link" : "javascript:x", "image" : "data:text/html,x"}
},
        {"title": "Fine", "play": "https://ok.example/f.mp3", "length": 75}]}])json");
    ASSERT_NE(server.port(), 0);
    std::string output;
    ASSERT_EQ(vxnet(server,
                    {"ideas", cache, "-source", "1", "-description", "my <songs>", "0", "1"},
                    output),
              0);
    const std::string frameset = (folder / "ideas" / "index.html").string();
    EXPECT_EQ(output, "records 2\npage " + frameset + "\n");
    const std::string albumPage = test::readFile(folder / "ideas" / "page0" / "index.html");
    EXPECT_EQ(countOf(albumPage, "height=200 width=200"), 2u);

    // The second run writes into the same folder and gets page1 there, since page0 belongs to the
    // first.
    ASSERT_EQ(vxnet(server, {"ideas", cache, "-source", "1", "-songs", "0"}, output), 0);
    const std::filesystem::path page1 = folder / "ideas" / "page1";
    const std::string songPage = test::readFile(page1 / "index.html");
    // A title may still appear in escaped form, so the search is for what a browser would take as
    // a tag. A javascript: link must not appear at all.
    for (const char* made : {"<script", "<b>", "javascript:", "\"data:text"})
        EXPECT_THAT(songPage, Not(HasSubstr(made))) << made;
    // Only the song with the https link gets a play link and an entry in all.m3u; the one with the
    // javascript: link gets neither.
    EXPECT_EQ(countOf(songPage, "[Play]"), 1u);
    EXPECT_EQ(test::readFile(page1 / "all.m3u"),
              "#EXTM3U\n#EXTINF:75,Fine\nhttps://ok.example/f.mp3\n");
    EXPECT_FALSE(std::filesystem::exists(page1 / "song1.m3u"));
    // The history covers both runs: the description given to the first is still there after the
    // second, with its angle brackets escaped.
    const std::string recent = test::readFile(folder / "ideas" / "recent.html");
    EXPECT_THAT(recent, HasSubstr("my &lt;songs&gt;"));
    EXPECT_THAT(recent, HasSubstr("src=\"http://store.example/icon.png\""));

    for (const std::filesystem::path& page :
         {folder / "ideas" / "index.html", folder / "ideas" / "recent.html",
          folder / "ideas" / "about.html", folder / "ideas" / "page0" / "index.html",
          page1 / "index.html"})
        EXPECT_EQ(xmllint(page.string()), "") << page;
}

// Answers written by Java's DataOutputStream.
constexpr const char* kWriterSource = R"java(
import java.io.*;

public class AnswerWriter {
    static DataOutputStream open(String dir, String name) throws IOException {
        return new DataOutputStream(new FileOutputStream(new File(dir, name)));
    }

    static void album(DataOutputStream out, String title, String artist) throws IOException {
        out.writeByte(1); out.writeUTF(title); out.writeUTF(artist);
        out.writeUTF("http://store/" + title); out.writeUTF("http://store/" + title + ".jpg");
        out.writeInt(17);
    }

    public static void main(String[] args) throws Exception {
        String dir = args[0];
        DataOutputStream update = open(dir, "update.bin");
        update.writeUTF("music.cpp.server.UpdateResponse"); update.writeByte(1);
        update.writeUTF("4.0 \u00e9"); update.writeInt(2);
        update.writeInt(1); update.writeLong(2L); update.writeUTF("Erste");
        update.writeInt(3); update.writeLong(4L); update.writeUTF("\uD83C\uDFB5");
        update.close();

        DataOutputStream sources = open(dir, "sources.bin");
        sources.writeUTF("music.cpp.server.MusicSourceResponse");
        sources.writeByte(5); sources.writeByte(1);
        for (int i = 0; i < 70; i++) sources.writeDouble(i < 35 ? i / 4.0 : -1.5);
        sources.writeInt(2);
        sources.writeByte(1); sources.writeInt(8); sources.writeUTF("Old");
        sources.writeByte(3); sources.writeBoolean(true); sources.writeUTF("http://n/");
        sources.writeUTF("http://n/i.png"); sources.writeInt(9); sources.writeUTF("New");
        sources.close();

        DataOutputStream albums = open(dir, "albums.bin");
        albums.writeUTF("music.cpp.server.CratefulResponse"); albums.writeByte(1);
        albums.writeInt(2); album(albums, "One", "Band"); album(albums, "Two", "");
        albums.close();

        DataOutputStream ideas = open(dir, "ideas.bin");
        ideas.writeUTF("music.cpp.server.SongIdeasResponse"); ideas.writeByte(1);
        ideas.writeInt(1);
        ideas.writeByte(1); ideas.writeUTF("Idea"); ideas.writeUTF("http://play/1");
        ideas.writeInt(5); ideas.writeUTF("Singer"); ideas.writeUTF("Jazz");
        ideas.writeBoolean(true); album(ideas, "From", "Band"); ideas.writeInt(184);
        ideas.close();

        DataOutputStream meta = open(dir, "metadata.bin");
        meta.writeUTF("music.cpp.server.MetaDataResponse"); meta.writeByte(1);
        meta.writeLong(-1L); meta.writeInt(2);
        meta.writeBoolean(true); meta.writeByte(3); meta.writeShort(2004); meta.writeShort(9);
        meta.writeUTF("T\u00eftel"); meta.writeUTF(""); meta.writeUTF("Alb"); meta.writeUTF("");
        meta.writeInt(0); meta.writeBoolean(false); meta.writeBoolean(true);
        for (int v = 0; v < 35; v++) meta.writeShort(v);
        meta.writeInt(1); meta.writeInt(2);
        meta.writeBoolean(false);
        meta.close();
    }
}
)java";

TEST(JavaAnswersTwo, JavaWrittenAnswersRead)
{
    if (!test::programOnPath("javac") || !test::programOnPath("java"))
        GTEST_SKIP() << "no Java";
    test::TempDir folder;
    // The unnamed stream closes at the end of this statement, so the source is complete on disk
    // before javac opens it.
    std::ofstream(folder / "AnswerWriter.java") << kWriterSource;
    ASSERT_EQ(test::runProgram(
                  {"javac", "-d", folder.path().string(), (folder / "AnswerWriter.java").string()}),
              0);
    ASSERT_EQ(test::runProgram(
                  {"java", "-cp", folder.path().string(), "AnswerWriter", folder.path().string()}),
              0);
    const auto answer = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };

    std::u16string newest;
    std::u16string notes;
    EXPECT_TRUE(readUpdateAnswer(answer("update.bin"), newest, notes));
    EXPECT_EQ(newest, u"4.0 \u00e9");
    // Each note has two numbers before its text, and only the texts are kept. Java's writeUTF
    // encodes U+1F3B5 as two surrogates of three bytes each, which the reader must join into one
    // character.
    EXPECT_EQ(notes, u"Erste\n\n\U0001F3B5");

    MusicSourceList sources;
    MusicSourceState state(sources);
    ASSERT_TRUE(readMusicSourceAnswer(answer("sources.bin"), state));
    // The file has 70 doubles in a row: the first 35, i / 4, are the centre and the other 35, all
    // -1.5, the scale. Index 34 is the last one before the change.
    EXPECT_EQ(state.serverProfileCentre()[34], 34 / 4.0);
    EXPECT_EQ(state.serverProfileScale()[0], -1.5);
    const std::vector<MusicSource> list = sources.all();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, u"Old");
    EXPECT_EQ(list[1].icon, u"http://n/i.png");
    EXPECT_TRUE(list[1].flag);
    resetMusicSources(state);

    const CratefulAnswer albums = readCratefulAnswer(answer("albums.bin"));
    ASSERT_EQ(albums.albums.size(), 2u);
    EXPECT_EQ(albums.albums[0].image, u"http://store/One.jpg");
    EXPECT_EQ(albums.albums[0].number, 17);
    // An empty text is read as no artist, not as an artist with an empty name.
    EXPECT_FALSE(albums.albums[1].artist);
    const CratefulAnswer ideas = readCratefulAnswer(answer("ideas.bin"));
    ASSERT_EQ(ideas.songs.size(), 1u);
    EXPECT_EQ(ideas.songs[0].genre, u"Jazz");
    // The length follows the nested album, so 184 is reached only if the album was read to its
    // exact end.
    EXPECT_EQ(ideas.songs[0].length, 184);
    ASSERT_TRUE(ideas.songs[0].album);
    EXPECT_EQ(ideas.songs[0].album->title, u"From");

    Library library;
    test::SongDraft draft;
    Song* const asked[] = {test::addSong(library, draft)};
    std::vector<TagProposal> proposals;
    EXPECT_TRUE(applyMetaDataAnswer(answer("metadata.bin"), asked, proposals, false, false));
    std::vector<std::u16string> values;
    for (const TagProposal& p : proposals)
        values.push_back(p.newValue);
    // Empty texts propose nothing, so four values remain. Their order is the client's own: in the
    // file 2004 comes before 9, and both before the texts.
    EXPECT_EQ(values, (std::vector<std::u16string>{u"T\u00eftel", u"Alb", u"9", u"2004"}));
}

} // namespace
} // namespace sonavix
