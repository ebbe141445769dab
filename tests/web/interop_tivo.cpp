// The TiVo media service of tools/vxserve, talked to by curl; its documents checked by xmllint
// against a schema of what a recorder reads.
#include "library/Library.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/web/VxserveProcess.h"
#include "web/TiVoService.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <regex>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// What a recorder reads of a container or item document.
constexpr std::string_view kSchema = R"(<?xml version="1.0"?>
<grammar xmlns="http://relaxng.org/ns/structure/1.0"
         datatypeLibrary="http://www.w3.org/2001/XMLSchema-datatypes">
  <start>
    <choice>
      <element name="TiVoContainer">
        <ref name="details"/>
        <ref name="links"/>
        <zeroOrMore>
          <element name="Item"><ref name="details"/><ref name="links"/></element>
        </zeroOrMore>
        <element name="ItemStart"><data type="integer"/></element>
        <element name="ItemCount"><data type="nonNegativeInteger"/></element>
        <element name="SourceChanged"><value>Yes</value></element>
      </element>
      <element name="TiVoItem"><ref name="details"/></element>
    </choice>
  </start>
  <define name="details">
    <element name="Details">
      <element name="Title"><text/></element>
      <element name="ContentType"><text/></element>
      <element name="SourceFormat"><text/></element>
      <choice>
        <group>
          <element name="ArtistName"><text/></element>
          <element name="AlbumTitle"><text/></element>
          <element name="SongTitle"><text/></element>
          <element name="MusicGenre"><text/></element>
          <element name="AlbumYear">
            <choice><value></value><data type="positiveInteger"/></choice>
          </element>
          <element name="Duration"><data type="nonNegativeInteger"/></element>
        </group>
        <group>
          <element name="TotalItems"><data type="nonNegativeInteger"/></element>
          <optional>
            <element name="TotalDuration"><data type="positiveInteger"/></element>
          </optional>
        </group>
      </choice>
    </element>
  </define>
  <define name="links">
    <optional>
      <element name="Links">
        <element name="Content"><element name="Url"><text/></element></element>
      </element>
    </optional>
  </define>
</grammar>
)";

// Returns the text of each element with this tag, in document order and still XML-escaped. The
// pattern needs a bare start tag and text without "<", so an element that holds other elements
// gives no match: "Details" finds nothing where "Title" does. With no match the result is empty,
// so a caller must know there is one before it uses front() or back().
std::vector<std::string> values(const std::string& body, const std::string& tag)
{
    std::vector<std::string> found;
    std::regex element("<" + tag + ">([^<]*)</" + tag + ">");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), element);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// A link of an answer as a recorder sends it back: the XML text unescaped, then encoded.
std::string asArgument(std::string url)
{
    // The search goes on after the "&" just written, so each escape is undone once: "&amp;amp;"
    // becomes "&amp;" and stays that.
    for (size_t at = url.find("&amp;"); at != std::string::npos; at = url.find("&amp;", at + 1))
        url.replace(at, 5, "&");
    // The whole link travels as the value of one AnchorItem argument; a bare "&" left in it would
    // start another argument.
    return percentEncode(url);
}

// Puts seven songs and a saved library into a temporary folder for vxserve to load, and numbers
// the documents that query() receives so that the test can validate them together at the end.
class TiVoInterop : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and keeps the test body from running, so the body can
        // rely on the cache and the song files.
        for (const char* tool : {"curl", "xmllint", "cmp", "tail", "head"}) {
            if (!programOnPath(tool))
                GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
        }
        std::filesystem::create_directories(dir / "music");
        Library library;
        library.musicFolders.push_back({utf8ToWide((dir / "music").string())});
        struct Draft {
            const char16_t* file;
            const char16_t* title;
            const char16_t* artist;
            // Length of the file to write. Only a.mp3 has the length that its duration and bit
            // rate call for: 240 s at 16000 bytes a second is 3840000.
            int bytes;
        };
        // Listed in title order. Five names end in .mp3 in some case; d.wma and f.ogg are there to
        // be left out of the recursive listing. Bravo's title has markup characters, a letter
        // outside Latin-1 and a control character, Charlie's a letter inside Latin-1.
        const Draft drafts[] = {
            {u"a.mp3", u"Alpha", u"One", 3840000},
            {u"b.MP3", u"Bravo & <Co> \u20ac \x01", u"Rarez & Dorivivoz", 50000},
            {u"c.mp3", u"Charlie Caf\u00e9", u"One", 40000},
            {u"d.wma", u"Delta", u"Two", 30000},
            {u"e.mp3", u"Echo", u"Two", 30000},
            {u"f.ogg", u"Foxtrot", u"One", 30000},
            {u"g.mp3", u"Golf", u"Three", 30000},
        };
        for (const Draft& draft : drafts) {
            std::string path = (dir / "music" / wideToUtf8(draft.file)).string();
            std::ofstream file(path, std::ios::binary);
            // The bytes vary with their position, so a range cut a few bytes off fails the
            // comparison. The product passes 30 billion near the end of a.mp3, more than a 32-bit
            // int holds, hence the 64-bit cast.
            for (int i = 0; i < draft.bytes; ++i)
                file.put(static_cast<char>((static_cast<int64_t>(i) * 7919) >> 3));
            FileSong* song = addSong(library, {.path = utf8ToWide(path),
                                               .title = draft.title,
                                               .artist = draft.artist,
                                               .seconds = 240});
            song->kbps = 128;
            song->year = 1999;
        }
        cache = (dir / "library.vxlib").string();
        // The Library ends with SetUp and the server sees only this file, so every field must be
        // set before the save.
        ASSERT_TRUE(library.save(utf8ToWide(cache)));
        song = (dir / "music" / "a.mp3").string();
    }

    // The answer (head and body) of a QueryContainer; the body is kept for the schema.
    std::string query(const Vxserve& server, const std::string& arguments)
    {
        // With -i the head comes before the body in one string. The arguments go into the URL as
        // they are, so the caller must have percent-encoded them.
        std::string text =
            curl(server.url("/TiVoConnect?Command=QueryContainer&" + arguments), {"-i"});
        // Refusals are not saved, as the schema describes only container and item documents. Songs
        // are fetched with curl() directly for the same reason: a 200 with audio in it would be
        // saved here and fail the schema.
        if (text.find("HTTP/1.0 200") == 0) {
            std::string document = (dir / ("answer" + std::to_string(answers++) + ".xml")).string();
            std::ofstream(document, std::ios::binary) << text.substr(text.find("\r\n\r\n") + 4);
        }
        return text;
    }

    TempDir dir;
    std::string cache;
    std::string song;
    // The number of documents saved so far, and the number in the next file's name, so the names
    // run from 0 without gaps.
    int answers = 0;
};

TEST_F(TiVoInterop, BrowsePageAndStreamThroughCurl)
{
    Vxserve server({cache});
    ASSERT_GT(server.port, 0) << server.firstLine;

    std::string root = query(server, "Container=%2F");
    EXPECT_THAT(root, StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(root, HasSubstr("Content-Type: text/xml\r\n"));
    EXPECT_THAT(root, HasSubstr("Server: Quorvane Sonavix Mixer\r\n"));
    EXPECT_THAT(values(root, "Title"),
                testing::ElementsAre("Sonavix Mixer", "Sonavix Mixer on " + computerName()));
    std::string music = query(server, "Container=%2FTivoMusic&ItemCount=6");
    // The container's own title and the six items that ItemCount allows, not the seven songs.
    EXPECT_EQ(values(music, "Title").size(), 7u);

    // Recurse: the MP3 songs only (".MP3" too), sorted by title.
    std::string all = query(server, "Container=%2FTivoMusic&Recurse=Yes&ItemCount=20");
    std::vector<std::string> titles = values(all, "SongTitle");
    EXPECT_EQ(titles.size(), 5u);
    // The container's Details come before those of its items, so the first value is the
    // container's own count.
    EXPECT_EQ(values(all, "TotalItems").front(), "5");
    // Latin-1 bytes for Latin-1 letters, references for the rest, no control character.
    EXPECT_THAT(all, HasSubstr("<SongTitle>Bravo &amp; &lt;Co&gt; &#8364; </SongTitle>"));
    // The hex escape ends at "<". A letter from a to f straight after it would be read as part of
    // the number.
    EXPECT_THAT(all, HasSubstr("<SongTitle>Charlie Caf\xE9</SongTitle>"));
    EXPECT_THAT(all, HasSubstr("<ArtistName>Rarez &amp; Dorivivoz</ArtistName>"));

    // Forward by two, with the anchor taken from the last link of the page before, then back.
    std::vector<std::string> paged;
    std::string anchor;
    std::vector<std::string> pageAnchors;
    // Five songs in pages of two start at 0, 2 and 4; the fourth page starts at 5, has no links
    // and ends the loop. The fixed bound stops a server that keeps repeating a page.
    for (int page = 0; page < 4; ++page) {
        std::string text = query(server, "Container=%2FTivoMusic&Recurse=Yes&ItemCount=2" +
                                             (anchor.empty() ? "" : "&AnchorItem=" + anchor));
        std::vector<std::string> urls = values(text, "Url");
        std::vector<std::string> songTitles = values(text, "SongTitle");
        // Checked before this page's titles are added, while the size of paged is still the index
        // of the page's first song.
        EXPECT_EQ(values(text, "ItemStart").front(), std::to_string(paged.size()));
        paged.insert(paged.end(), songTitles.begin(), songTitles.end());
        if (urls.empty())
            break;
        pageAnchors.push_back(asArgument(urls.front()));
        anchor = asArgument(urls.back());
    }
    EXPECT_EQ(paged, titles);
    std::string back = query(server, "Container=%2FTivoMusic&Recurse=Yes&ItemCount=-2&"
                                     "AnchorItem=" +
                                         pageAnchors.at(2));
    // The third page's first link is the fifth song, index 4. Two back from it, the anchor itself
    // left out, are indexes 2 and 3.
    EXPECT_EQ(values(back, "ItemStart").front(), "2");
    EXPECT_EQ(values(back, "SongTitle"),
              std::vector<std::string>(titles.begin() + 2, titles.begin() + 4));

    // Every other container answers too; other-case names fail.
    for (const char* path :
         {"%2FTivoMusic%2FArtists", "%2FTivoMusic%2FAlbums", "%2FTivoMusic%2FGenres",
          "%2FTivoMusic%2FPlaylists", "%2FTivoMusic%2FFilters", "%2FTivoMusic%2FInstantMix"}) {
        EXPECT_THAT(query(server, std::string("ItemCount=10&Container=") + path),
                    StartsWith("HTTP/1.0 200 OK"))
            << path;
    }
    std::string artists = query(server, "Container=%2FTivoMusic%2FArtists&ItemCount=10");
    for (const std::string& url : values(artists, "Url")) {
        // The value is passed on as the link has it, without a second encoding; 10 is the length
        // of "Container=".
        std::string container = url.substr(url.find("Container=") + 10);
        EXPECT_THAT(query(server, "ItemCount=10&Container=" + container),
                    StartsWith("HTTP/1.0 200"));
    }
    for (const char* path : {"%2Ftivomusic", "%2FTIVOMUSIC%2FArtists", "%2FTivoMusic%2Fartists"}) {
        EXPECT_THAT(query(server, std::string("Container=") + path),
                    StartsWith("HTTP/1.0 400 Bad Request\r\n"))
            << path;
    }

    // A stream of the song's range: 240 s at 128 kbit/s, Seek 60 s, Duration 30 s.
    std::string link = values(all, "Url").front();
    ASSERT_THAT(link, HasSubstr("%2FSong%2F"));
    std::string container = link.substr(link.find("Container=") + 10);
    std::string got = (dir / "got").string();
    // The head goes to standard output and the body to a file, which keeps the audio bytes out of
    // the string.
    std::string head =
        curl(server.url("/TiVoConnect?Command=QueryContainer&Container=" + container +
                        "&Seek=60000&Duration=30000"),
             {"-D", "-", "-o", got});
    EXPECT_THAT(head, HasSubstr("Content-Type: audio/*\r\n"));
    EXPECT_THAT(head, HasSubstr("Content-Length: 480000\r\n"));
    std::string expected = (dir / "expected").string();
    // 128 kbit/s is 16000 bytes a second, so the range starts at byte 960000 and is 480000 long.
    // tail counts from one, hence 960001. The paths go in as $1 and $2, so the shell does not
    // parse them.
    ASSERT_EQ(runProgram({"sh", "-c", "tail -c +960001 \"$1\" | head -c 480000 > \"$2\"", "sh",
                          song, expected}),
              0);
    EXPECT_EQ(runProgram({"cmp", expected, got}), 0);
    curl(server.url("/TiVoConnect?Command=QueryContainer&Container=" + container), {"-o", got});
    EXPECT_EQ(runProgram({"cmp", song, got}), 0);
    // A recorder may send no Host at all; a page that rebinds a foreign name to this
    // machine gets neither the listing nor the stream.
    const std::string stream =
        server.url("/TiVoConnect?Command=QueryContainer&Container=" + container);
    const std::vector<std::string> status = {"-o", "/dev/null", "-w", "%{http_code}"};
    // "Host:" with no value makes curl leave the header out, and HTTP/1.0 permits a request
    // without it. The foreign name comes with and without a port, as both must be refused.
    const std::pair<std::vector<std::string>, std::string> hosts[] = {
        {{"--http1.0", "-H", "Host:"}, "200"},
        {{"-H", "Host: evil.example"}, "403"},
        {{"-H", "Host: evil.example:80"}, "403"},
    };
    for (const auto& [headers, code] : hosts) {
        for (const std::string& url :
             {stream, server.url("/TiVoConnect?Command=QueryContainer&Container=%2F")}) {
            std::vector<std::string> extra = headers;
            extra.insert(extra.end(), status.begin(), status.end());
            EXPECT_EQ(curl(url, extra), code) << headers.back() << " " << url;
        }
    }
    // 240 s is the song's whole length, so the offset would be 3840000, the end of the file, with
    // nothing left to send.
    EXPECT_THAT(curl(server.url("/TiVoConnect?Command=QueryContainer&Container=" + container +
                                "&Seek=240000"),
                     {"-i"}),
                StartsWith("HTTP/1.0 400 Bad Request\r\n"));

    // Every document the server gave is well-formed and of the recorders' schema.
    std::string schema = (dir / "tivo.rng").string();
    std::ofstream(schema) << kSchema;
    std::vector<std::string> check = {"xmllint", "--noout", "--relaxng", schema};
    for (int i = 0; i < answers; ++i)
        check.push_back((dir / ("answer" + std::to_string(i) + ".xml")).string());
    // The queries with fixed arguments alone save 15 documents, so this fails if query() stops
    // saving and the schema check would have little to read.
    EXPECT_GT(answers, 10);
    EXPECT_EQ(runProgram(check), 0);
}

} // namespace
} // namespace sonavix::test
