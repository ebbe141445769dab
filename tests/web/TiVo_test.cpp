// The TiVo media service answered without sockets: requests, listings, documents and ranges.
#include "library/Library.h"
#include "library/RecordIds.h"
#include "mix/MixSettings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tests/web/WebTestSupport.h"
#include "web/TiVoService.h"

#include <climits>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <regex>
#include <unistd.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

HttpAnswer ask(TiVoService& service, Library* library, const std::string& query)
{
    HttpAnswer answer;
    service.dispatch(library, "TiVoConnect?" + query, answer);
    return answer;
}

HttpAnswer container(TiVoService& service, Library& library, const std::string& path,
                     const std::string& more = "")
{
    return ask(service, &library, "Command=QueryContainer&Container=" + path + more);
}

// The values of every element of that name, in document order.
std::vector<std::string> values(const std::string& body, const std::string& tag)
{
    std::vector<std::string> found;
    std::regex element("<" + tag + ">([^<]*)</" + tag + ">");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), element);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The titles of the listed entries (the container's own title left out).
std::vector<std::string> itemTitles(const std::string& body)
{
    std::vector<std::string> titles = values(body, "Title");
    if (!titles.empty())
        titles.erase(titles.begin());
    return titles;
}

std::string single(const std::string& body, const std::string& tag)
{
    std::vector<std::string> all = values(body, tag);
    return all.empty() ? "<none>" : all.back();
}

std::string id(int64_t number)
{
    return std::to_string(number);
}

// A small library: MP3 songs of two genres, a WMA-only artist, playlists and filters.
class TiVoTest : public testing::Test {
protected:
    void SetUp() override
    {
        const SongDraft drafts[] = {
            {.path = u"/m/a/1.mp3",
             .title = u"Zebra",
             .artist = u"The Beta",
             .album = u"Second",
             .genre = u"Rock",
             .track = 1,
             .seconds = 180},
            {.path = u"/m/a/2.MP3",
             .title = u"The Apple",
             .artist = u"The Beta",
             .album = u"Second",
             .genre = u"Rock",
             .track = 2,
             .seconds = 240},
            {.path = u"/m/b/3.mp3",
             .title = u"Mango",
             .artist = u"Alpha",
             .album = u"First",
             .genre = u"Jazz",
             .track = 1},
            {.path = u"/m/b/4.mp3x",
             .title = u"Kiwi",
             .artist = u"Alpha",
             .album = u"First",
             .genre = u"Jazz",
             .track = 2},
            {.path = u"/m/c/5.wma",
             .title = u"Lime",
             .artist = u"Wma Only",
             .album = u"Third",
             .genre = u"Blues"},
            {.path = u"/m/b/6.mp3",
             .title = u"Banana",
             .artist = u"Alpha",
             .album = u"First",
             .genre = u"Rock",
             .track = 3},
        };
        for (const SongDraft& draft : drafts)
            songs.push_back(addSong(library, draft));
        for (const char16_t* name : {u"Road", u"Morning"}) {
            auto playlist = std::make_unique<UserPlaylist>();
            playlist->name = name;
            playlist->loaded = true;
            for (FileSong* song : songs)
                playlist->addSong(song);
            library.addPlaylist(std::move(playlist));
        }
        for (const char16_t* name : {u"e", u"b", u"d", u"a", u"c"}) {
            auto filter = std::make_unique<SongFilter>();
            filter->name = name;
            library.addFilter(std::move(filter));
        }
    }

    Library library;
    TiVoService service;
    std::vector<FileSong*> songs;
};

TEST_F(TiVoTest, QueryItemsArgumentsAndCommands)
{
    EXPECT_THAT(TiVoService::parseQuery("TiVoConnect?a=1&&B=%41+x&c"),
                ElementsAre("a=1", "", "B=%41+x", "c"));
    EXPECT_THAT(TiVoService::parseQuery("TiVoConnect/x=1"), ElementsAre("x=1"));
    EXPECT_TRUE(TiVoService::parseQuery("TiVoConnect").empty());
    std::vector<std::string> items = TiVoService::parseQuery("x?b=%41+x&B=2&c&n=-12abc&big="
                                                             "99999999999999&small=-99999999999");
    EXPECT_EQ(TiVoService::arg(items, "b"), "A x");
    EXPECT_EQ(TiVoService::arg(items, "C"), "");
    EXPECT_EQ(TiVoService::intArg(items, "n"), -12);
    EXPECT_EQ(TiVoService::intArg(items, "big"), INT_MAX);
    EXPECT_EQ(TiVoService::intArg(items, "small"), INT_MIN);
    EXPECT_EQ(TiVoService::intArg(items, "missing"), 0);

    struct Case {
        std::string query;
        int status;
    };
    const Case cases[] = {
        {"command=QUERYCONTAINER&Container=%2F", 200},
        {"Command=querycontainer&Container=%2F", 200},
        {"Command=Foo", 400},
        {"", 400},
        {"Command=QueryContainer&Container=%2F&Format=text/html", 400},
        {"Command=QueryContainer&Container=%2F&Format=", 200},
        {"Command=QueryContainer&Container=%2F&Format=text/xml", 200},
        {"Command=QueryItem&Url=x%2F0", 400},
        {"Command=ResetServer", 200},
        {"Command=flushserver", 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(service, &library, c.query).status, c.status) << c.query;

    HttpAnswer reset = ask(service, &library, "Command=ResetServer");
    EXPECT_TRUE(reset.body.empty());
    EXPECT_THAT(reset.headers,
                testing::Contains(std::pair<std::string, std::string>("Content-Type", "text/xml")));
    HttpAnswer failure = ask(service, &library, "Command=Foo");
    EXPECT_TRUE(failure.body.empty());
    EXPECT_THAT(
        failure.headers,
        ElementsAre(std::pair<std::string, std::string>("Connection", "close"),
                    std::pair<std::string, std::string>("Server", "Quorvane Sonavix Mixer")));
}

TEST(TiVoWindow, ListingWindowOfTenEntries)
{
    struct Case {
        int64_t anchor;
        int32_t offset;
        int32_t count;
        int64_t start;
        int64_t end;
    };
    const Case cases[] = {
        {-1, 0, 4, 0, 4},
        {3, 0, 4, 4, 8},
        {7, 0, -4, 3, 7},
        {1, 0, -4, -3, 1},
        {-1, 2, 4, 2, 6},
        {-1, 0, 0, 0, 0},
        {10, 0, 4, 11, 15}, // an anchor not in the listing starts past its end
        {-1, INT_MAX, INT_MAX, int64_t(INT_MAX), int64_t(INT_MAX) * 2},
        {-1, INT_MIN, INT_MIN, int64_t(INT_MIN) * 2 - 1, int64_t(INT_MIN) - 1},
    };
    for (const Case& c : cases) {
        TiVoWindow window = tivoWindow(c.anchor, c.offset, c.count);
        EXPECT_EQ(window.start, c.start) << c.anchor << " " << c.offset << " " << c.count;
        EXPECT_EQ(window.end, c.end) << c.anchor << " " << c.offset << " " << c.count;
    }
}

TEST_F(TiVoTest, SongListPagesByAnchor)
{
    // Ten songs in a playlist of their own.
    std::vector<Song*> ten;
    auto playlist = std::make_unique<UserPlaylist>();
    playlist->name = u"Ten";
    playlist->loaded = true;
    for (int i = 0; i < 10; ++i) {
        FileSong* song = addSong(library, {.path = u"/t/" + utf8ToWide(id(i)) + u".mp3",
                                           .title = u"T" + utf8ToWide(id(i)),
                                           .seconds = static_cast<int16_t>(i == 0 ? 180 : 240)});
        playlist->addSong(song);
        ten.push_back(song);
    }
    UserPlaylist* added = library.addPlaylist(std::move(playlist));
    std::string path = "%2FTivoMusic%2FPlaylist%2F" + id(recordId(*added));
    auto anchor = [&](int i) {
        // As the recorder sends it: the link of an earlier answer, encoded once more.
        return "&AnchorItem=%2FTiVoConnect%3FCommand%3DQueryContainer%26Container%3D%252FTivoMusic"
               "%252FSong%252F" +
               id(recordId(*ten[static_cast<size_t>(i)]));
    };
    struct Case {
        std::string more;
        std::vector<std::string> titles;
        std::string itemStart;
    };
    const Case cases[] = {
        {"&ItemCount=4", {"T0 by Artist", "T1 by Artist", "T2 by Artist", "T3 by Artist"}, "0"},
        {"&ItemCount=4" + anchor(3),
         {"T4 by Artist", "T5 by Artist", "T6 by Artist", "T7 by Artist"},
         "4"},
        {"&ItemCount=-4" + anchor(7),
         {"T3 by Artist", "T4 by Artist", "T5 by Artist", "T6 by Artist"},
         "3"},
        {"&ItemCount=-4" + anchor(1), {}, "-3"},
        {"&ItemCount=4&AnchorOffset=2",
         {"T2 by Artist", "T3 by Artist", "T4 by Artist", "T5 by Artist"},
         "2"},
        {"&ItemCount=4&AnchorItem=Song%2F" + id(recordId(*songs[4])), {}, "11"},
        {"", {}, "0"},
        // Starts beyond 32 bits are held at its ends.
        {"&ItemCount=2147483647&AnchorOffset=2147483647", {}, "2147483647"},
        {"&ItemCount=4&AnchorOffset=2147483647" + anchor(3), {}, "2147483647"},
        {"&ItemCount=-99999999999&AnchorOffset=-99999999999", {}, "-2147483648"},
        {"&ItemCount=-2147483648&AnchorOffset=-2147483648", {}, "-2147483648"},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = container(service, library, path, c.more);
        ASSERT_EQ(answer.status, 200) << c.more;
        EXPECT_EQ(itemTitles(answer.body), c.titles) << c.more;
        EXPECT_EQ(single(answer.body, "ItemStart"), c.itemStart) << c.more;
        EXPECT_EQ(single(answer.body, "TotalItems"), "10");
        EXPECT_EQ(values(answer.body, "TotalDuration").front(), "2340000");
    }
}

TEST_F(TiVoTest, SortOrdersFollowTheNameRules)
{
    auto titlesOf = [&](const std::string& path, const std::string& more = "&ItemCount=50") {
        return itemTitles(container(service, library, path, more).body);
    };
    // A: title (articles skipped), then artist; MP3 songs only.
    EXPECT_THAT(titlesOf("%2FTivoMusic", "&ItemCount=50&Recurse=Yes"),
                ElementsAre("The Apple by The Beta", "Banana by Alpha", "Mango by Alpha",
                            "Zebra by The Beta"));
    // B: artist, then title.
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FArtists", "&ItemCount=50&Recurse=yes"),
                ElementsAre("Banana by Alpha", "Mango by Alpha", "The Apple by The Beta",
                            "Zebra by The Beta"));
    // D: genre, then title.
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FGenres", "&ItemCount=50&Recurse=YES"),
                ElementsAre("Mango by Alpha", "The Apple by The Beta", "Banana by Alpha",
                            "Zebra by The Beta"));
    // C, E, F, G, H.
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FAlbums"),
                ElementsAre("First by Alpha", "Second by The Beta"));
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FPlaylists"), ElementsAre("Morning", "Road"));
    EXPECT_THAT(
        titlesOf("%2FTivoMusic%2FFilters"),
        ElementsAre("Instant Mix based on \"a\" filter", "Instant Mix based on \"b\" filter",
                    "Instant Mix based on \"c\" filter", "Instant Mix based on \"d\" filter",
                    "Instant Mix based on \"e\" filter"));
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FGenres"), ElementsAre("Jazz", "Rock"));
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FArtists"), ElementsAre("Alpha", "The Beta"));
    // Album songs album by album in track order; the MP3 filter holds here too.
    EXPECT_THAT(titlesOf("%2FTivoMusic%2FAlbums", "&ItemCount=50&Recurse=Yes"),
                ElementsAre("Mango by Alpha", "Banana by Alpha", "Zebra by The Beta",
                            "The Apple by The Beta"));

    // A change of the library is seen by the next request.
    addSong(library, {.path = u"/m/d/7.mp3",
                      .title = u"Aardvark",
                      .artist = u"Alpha",
                      .album = u"First",
                      .genre = u"Jazz"});
    EXPECT_EQ(titlesOf("%2FTivoMusic", "&ItemCount=1&Recurse=Yes"),
              std::vector<std::string>{"Aardvark by Alpha"});
}

TEST_F(TiVoTest, ContainerPaths)
{
    Song& zebra = *songs[0];
    Song& wma = *songs[4];
    const Genre& rock = *zebra.genre;
    const Artist& beta = *zebra.artist;
    const Artist& alpha = *songs[2]->artist;
    const Album& second = *zebra.album();
    const Album& first = *songs[2]->album();
    const std::string g = id(recordId(rock));
    const std::string a = id(recordId(beta));
    struct Case {
        std::string path;
        std::string more;
        int status;
        std::string title; // the container's own title
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"", "&ItemCount=0", 200, "Sonavix Mixer", {"Sonavix Mixer on " + computerName()}},
        {"%2F", "&ItemCount=-5", 200, "Sonavix Mixer", {"Sonavix Mixer on " + computerName()}},
        {"%2FTivoMusic",
         "&ItemCount=3",
         200,
         "Sonavix Mixer",
         {"Instant Mix", "Playlists", "Filters"}},
        {"%2FTivoMusic",
         "&ItemCount=10",
         200,
         "Sonavix Mixer",
         {"Instant Mix", "Playlists", "Filters", "Genres", "Artists", "Albums"}},
        {"%2FTivoMusic", "&ItemCount=-1", 200, "Sonavix Mixer", {}},
        {"%2Ftivomusic", "", 400, "", {}},
        {"%2FTivoMusic%2F", "", 400, "", {}},
        {"%2FTivoMusic%2FPlaylist%2F0", "", 400, "", {}},
        {"%2FTivoMusic%2FPlaylist%2Fabc", "", 400, "", {}},
        {"%2FTivoMusic%2FPlaylist%2F999999", "", 400, "", {}},
        {"%2FTivoMusic%2FFilter%2F0", "", 400, "", {}},
        {"%2FTivoMusic%2FAlbum%2F999999", "", 400, "", {}},
        {"%2FTivoMusic%2FGenres%2F" + g,
         "&ItemCount=9",
         200,
         "Artists",
         {"Instant Rock Mix", "All Rock songs", "Alpha", "The Beta"}},
        {"%2FTivoMusic%2FGenres%2F" + g + "%2FArtists%2FAllSongs",
         "&ItemCount=9",
         200,
         "",
         {"The Apple by The Beta", "Banana by Alpha", "Zebra by The Beta"}},
        {"%2FTivoMusic%2FGenres%2F" + g + "%2FArtists%2F" + a,
         "&ItemCount=9",
         200,
         "The Beta",
         {"All songs by The Beta", "Second"}},
        {"%2FTivoMusic%2FGenres%2F" + g + "%2FArtists%2F" + id(recordId(alpha)),
         "&ItemCount=9&Recurse=Yes",
         200,
         "All Rock songs by Alpha",
         {"Banana by Alpha"}},
        {"%2FTivoMusic%2FGenres%2F" + g + "%2FArtist%2F" + a + "%2FAll",
         "&ItemCount=9",
         200,
         "All Rock songs by The Beta",
         {"The Apple by The Beta", "Zebra by The Beta"}},
        {"%2FTivoMusic%2FGenres%2F0%2FArtists%2F" + a, "", 400, "", {}},
        {"%2FTivoMusic%2FArtists%2F" + a,
         "&ItemCount=9",
         200,
         "The Beta",
         {"All songs by The Beta", "Second"}},
        {"%2FTivoMusic%2FArtists%2F" + a,
         "&ItemCount=9&Recurse=Yes",
         200,
         "All songs by The Beta",
         {"The Apple by The Beta", "Zebra by The Beta"}},
        {"%2FTivoMusic%2FArtist%2F" + a + "%2F" + id(recordId(second)),
         "&ItemCount=9",
         200,
         "Songs from Second by The Beta",
         {"Zebra by The Beta", "The Apple by The Beta"}},
        // An album of another artist, and a selector that is neither list nor album.
        {"%2FTivoMusic%2FArtist%2F" + a + "%2F" + id(recordId(first)), "", 400, "", {}},
        {"%2FTivoMusic%2FArtist%2F" + a + "%2FNope", "", 400, "", {}},
        {"%2FTivoMusic%2FArtists%2F999999", "", 400, "", {}},
        // An album's own listing shows its WMA songs too.
        {"%2FTivoMusic%2FAlbum%2F" + id(recordId(*wma.album())),
         "&ItemCount=9",
         200,
         "Third by Wma Only",
         {"Lime by Wma Only"}},
        {"%2FTivoMusic%2FSong%2F0", "", 400, "", {}},
        {"%2FTivoMusic%2FPlaylist%2F" + id(recordId(*library.playlistAt(0))),
         "&ItemCount=9",
         200,
         "Road",
         {"Zebra by The Beta", "The Apple by The Beta", "Mango by Alpha", "Banana by Alpha"}},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = container(service, library, c.path, c.more);
        EXPECT_EQ(answer.status, c.status) << c.path << c.more;
        if (c.status != 200)
            continue;
        std::vector<std::string> titles = values(answer.body, "Title");
        EXPECT_EQ(titles.empty() ? "" : titles.front(), c.title) << c.path;
        EXPECT_EQ(itemTitles(answer.body), c.items) << c.path << c.more;
    }

    // The server root lists its one child whatever was asked; the music root's counts.
    std::string root = container(service, library, "%2F", "&ItemCount=0").body;
    EXPECT_THAT(root, HasSubstr("<Url>/TiVoConnect?Command=QueryContainer&amp;Container="
                                "%2FTivoMusic</Url>"));
    EXPECT_EQ(single(root, "ItemCount"), "1");
    std::string music = container(service, library, "%2FTivoMusic", "&ItemCount=6").body;
    EXPECT_THAT(values(music, "TotalItems"), ElementsAre("6", "12", "2", "5", "3", "3", "3"));
}

TEST_F(TiVoTest, ArtistsOfWmaSongsOnlyAreNotListed)
{
    Library wmaOnly;
    addSong(wmaOnly, {.path = u"/w/1.wma", .artist = u"One"});
    addSong(wmaOnly, {.path = u"/w/2.WMA", .artist = u"Two"});
    std::string body = container(service, wmaOnly, "%2FTivoMusic%2FArtists", "&ItemCount=5").body;
    EXPECT_EQ(single(body, "TotalItems"), "0");
    EXPECT_TRUE(itemTitles(body).empty());
}

TEST_F(TiVoTest, DetailsLinesAndLatin1Text)
{
    TiVoEntry folder;
    folder.title = u"Music";
    folder.contentType = "x-container/tivo-music";
    folder.sourceFormat = "x-container/folder";
    folder.totalItems = 6;
    EXPECT_EQ(TiVoService::detailsXml(folder),
              "    <Details>\r\n      <Title>Music</Title>\r\n"
              "      <ContentType>x-container/tivo-music</ContentType>\r\n"
              "      <SourceFormat>x-container/folder</SourceFormat>\r\n"
              "      <TotalItems>6</TotalItems>\r\n    </Details>\r\n");

    Song& song = *songs[0];
    song.title = u"Caf\u00e9 & <\u20ac> \U0001F600\x01\xD800!";
    song.year = 0;
    song.seconds = 185;
    song.artist->name = u"Rarez & Dorivivoz";
    TiVoEntry item = TiVoService::songEntry(song);
    std::string details = TiVoService::detailsXml(item);
    EXPECT_THAT(details, HasSubstr("<Title>Caf\xE9 &amp; &lt;&#8364;&gt; &#128512;!</Title>"));
    EXPECT_THAT(details, HasSubstr("<ArtistName>Rarez &amp; Dorivivoz</ArtistName>"));
    EXPECT_THAT(details, HasSubstr("<AlbumYear></AlbumYear>\r\n"));
    EXPECT_THAT(details, HasSubstr("<Duration>185000</Duration>\r\n"));
    EXPECT_THAT(details, Not(HasSubstr("TotalItems")));

    TiVoEntry parent = folder;
    parent.totalDuration = 420000;
    parent.url = "/x?a=1&amp;b=2";
    parent.children = {item, item, item};
    std::string document = TiVoService::containerXml(parent, 4);
    EXPECT_THAT(document, testing::StartsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>"
                                              "\r\n<TiVoContainer>\r\n"));
    EXPECT_THAT(document, HasSubstr("<TotalDuration>420000</TotalDuration>"));
    EXPECT_THAT(document, HasSubstr("        <Url>/x?a=1&amp;b=2</Url>\r\n"));
    EXPECT_THAT(document,
                HasSubstr("  <ItemStart>4</ItemStart>\r\n  <ItemCount>3</ItemCount>\r\n"
                          "  <SourceChanged>Yes</SourceChanged>\r\n</TiVoContainer>\r\n"));

    // QueryItem: the song's own title, no link; a link of no song fails.
    std::string link = "%2FTiVoConnect%3FCommand%3DQueryContainer%26Container%3D%252FTivoMusic"
                       "%252FSong%252F" +
                       id(recordId(*songs[2]));
    HttpAnswer answer = ask(service, &library, "Command=QueryItem&Url=" + link);
    ASSERT_EQ(answer.status, 200);
    EXPECT_THAT(answer.body,
                HasSubstr("<TiVoItem>\r\n    <Details>\r\n      <Title>Mango</Title>"));
    EXPECT_THAT(answer.body, Not(HasSubstr("<Links>")));
}

TEST_F(TiVoTest, Mp3FilterByFileSuffix)
{
    const SongFilter& mp3 = service.mp3Filter();
    struct Case {
        const char16_t* path;
        bool passes;
    };
    const Case cases[] = {{u"/x/a.mp3", true},   {u"/x/a.MP3", true},  {u"/x/a.Mp3", true},
                          {u"/x/a.mp3x", false}, {u"/x/a.wma", false}, {u"/x.mp3/a", false}};
    Library own;
    for (const Case& c : cases) {
        FileSong* song = addSong(own, {.path = c.path});
        EXPECT_EQ(mp3.matches(own, song), c.passes) << wideToUtf8(c.path);
    }
}

// A song file of a known size and its byte ranges.
TEST_F(TiVoTest, StreamRangesInSixtyFourBits)
{
    TempDir dir;
    std::string path = (dir / "song.mp3").string();
    {
        std::ofstream file(path, std::ios::binary);
        file.seekp(3840000 - 1);
        file.put('x');
    }
    Song& song = *songs[0];
    song.setPath(utf8ToWide(path), library);
    library.musicFolders.push_back({utf8ToWide(dir.path().string())});
    struct Case {
        int16_t seconds;
        int16_t kbps;
        int32_t seek;
        int32_t duration;
        int64_t offset; // -1: the failure answer
        int64_t length;
    };
    const Case cases[] = {
        {240, 128, 60000, 30000, 960000, 480000},
        {240, 128, 60000, 0, 960000, 2880000},
        {240, 128, 240000, 0, -1, 0},
        {240, 128, 300000, 0, -1, 0},
        {240, 128, 0, 0, 0, 3840000},
        {240, 0, 60000, 30000, 0, 3840000},
        {240, 128, 0, 1000, 0, 16000},
        {480, 128, 0, 0, 0, 3840000},
        {480, 128, 1000, 0, -1, 0}, // the range would begin before the file
        // 32767 s at 32767 kbps: the products leave 32 bits far behind.
        {32767, 32767, 32766000, 0, -1, 0},
    };
    for (const Case& c : cases) {
        song.seconds = c.seconds;
        song.kbps = c.kbps;
        HttpAnswer answer;
        TiVoService::streamSong(song, answer, c.seek, c.duration);
        std::string label =
            id(c.seconds) + " " + id(c.kbps) + " " + id(c.seek) + " " + id(c.duration);
        if (c.offset < 0) {
            EXPECT_EQ(answer.status, 400) << label;
            EXPECT_FALSE(answer.file.isOpen()) << label;
            continue;
        }
        ASSERT_EQ(answer.status, 200) << label;
        EXPECT_TRUE(answer.file.isOpen()) << label;
        EXPECT_EQ(answer.fileOffset, c.offset) << label;
        EXPECT_EQ(answer.fileLength, c.length) << label;
    }

    // A large sparse song at a high bit rate: all in 64 bits.
    std::string large = (dir / "large.mp3").string();
    {
        std::ofstream file(large, std::ios::binary);
    }
    ASSERT_EQ(truncate(large.c_str(), int64_t(32767) * 1000 * 320 / 8), 0);
    song.setPath(utf8ToWide(large), library);
    song.seconds = 32767;
    song.kbps = 320;
    HttpAnswer answer;
    TiVoService::streamSong(song, answer, 1000, 2000000);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.fileOffset, 40000);
    EXPECT_EQ(answer.fileLength, int64_t(2000000) * 320 / 8);

    // A song path streams; a missing file fails.
    song.setPath(u"/nonexistent-sonavix/x.mp3", library);
    EXPECT_EQ(container(service, library, "%2FTivoMusic%2FSong%2F" + id(recordId(song))).status,
              400);
}

TEST(TiVoMix, PagesOfOneMixUntilARootRequest)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = 400;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    TiVoService service;
    auto page = [&](const std::string& more) {
        return values(container(service, *library, "%2FTivoMusic%2FInstantMix", more).body, "Url");
    };
    std::vector<std::string> first = page("&ItemCount=12");
    ASSERT_FALSE(first.empty());
    // Paging on: the anchored request lists the rest of that same mix.
    std::vector<std::string> again = page("&ItemCount=12&AnchorItem=x");
    EXPECT_EQ(again, first);

    // A removed song is left out of the remembered mix, not read after it was freed.
    std::string lastUrl = first.back();
    int64_t removedId = readLongNumber(lastUrl.substr(lastUrl.rfind("%2F") + 3));
    Song* removed = songById(removedId);
    ASSERT_NE(removed, nullptr);
    ASSERT_TRUE(library->removeSong(removed));
    std::vector<std::string> after = page("&ItemCount=12&AnchorItem=x");
    EXPECT_EQ(after, std::vector<std::string>(first.begin(), first.end() - 1));

    // The music root clears it: an anchored request then computes a mix of its own.
    container(service, *library, "%2FTivoMusic", "");
    TiVoLastMix& last = service.lastMix();
    std::vector<Song*> remembered;
    EXPECT_FALSE(last.songs(remembered));
    page("&ItemCount=12&AnchorItem=x");
    EXPECT_TRUE(last.songs(remembered));
    EXPECT_FALSE(remembered.empty());

    // A song mix for an analysed song; an unanalysed song streams instead (here: no file).
    Song* analysed = nullptr;
    Song* unanalysed = nullptr;
    for (size_t i = 0; i < library->songCount(); ++i) {
        Song* song = library->songAt(i);
        (song->isAnalysed() ? analysed : unanalysed) = song;
    }
    ASSERT_TRUE(analysed && unanalysed);
    HttpAnswer mix =
        container(service, *library, "%2FTivoMusic%2FSong%2F" + id(recordId(*analysed)) + "%2FMix",
                  "&ItemCount=3");
    EXPECT_EQ(mix.status, 200);
    EXPECT_EQ(values(mix.body, "Title").front(), "Sonavix Mix");
    HttpAnswer stream =
        container(service, *library,
                  "%2FTivoMusic%2FSong%2F" + id(recordId(*unanalysed)) + "%2FMix", "&ItemCount=3");
    EXPECT_EQ(stream.status, 400);
    EXPECT_TRUE(stream.body.empty());
}

// The mixes take the size of the user's settings that the service was given (12 without).
TEST(TiVoMix, MixesTakeTheSettingsTheServiceWasGiven)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = 400;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    Song* analysed = library->songAt(0);
    for (size_t i = 0; !analysed->isAnalysed(); ++i)
        analysed = library->songAt(i);
    TiVoService service;
    SVServer server(library.get(), {&service});
    const auto totalItems = [&](const std::string& container) {
        HttpExchange exchange;
        exchange.request.method = "GET";
        exchange.request.target =
            "/TiVoConnect?Command=QueryContainer&ItemCount=50&Container=" + container;
        exchange.request.fromLoopback = true;
        EXPECT_TRUE(server.serve(exchange));
        return single(exchange.answer.body, "TotalItems");
    };
    const std::string songMix = "%2FTivoMusic%2FSong%2F" + id(recordId(*analysed)) + "%2FMix";
    const std::string artistMix =
        "%2FTivoMusic%2FArtist%2F" + id(recordId(*analysed->artist)) + "%2FMix";
    EXPECT_EQ(totalItems(songMix), "12");
    MixSettings mix;
    mix.size = 5;
    service.setUp(&mix);
    EXPECT_EQ(totalItems(songMix), "5");
    EXPECT_EQ(totalItems("%2FTivoMusic%2FInstantMix"), "5");
    EXPECT_EQ(totalItems(artistMix), "5");
    service.setUp(nullptr);
    EXPECT_EQ(totalItems("%2FTivoMusic%2FInstantMix"), "12");
}

TEST_F(TiVoTest, HeadsOnTheWireAndTheLibraryOfEachStart)
{
    {
        RunningServer running(&library, {&service});
        ASSERT_TRUE(running.started);
        EXPECT_EQ(service.servedLibrary(), &library);
        RawAnswer reset = rawGet(running.port(), "/TiVoConnect?Command=ResetServer");
        EXPECT_EQ(reset.statusLine, "HTTP/1.0 200 OK");
        EXPECT_EQ(reset.header("Content-Length"), "0");
        EXPECT_EQ(reset.header("Content-Type"), "text/xml");
        EXPECT_EQ(reset.header("Cache-control"), "no-cache");
        RawAnswer failure = rawGet(running.port(), "/tivoconnect?Command=Foo");
        EXPECT_EQ(failure.statusLine, "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(failure.header("Server"), "Quorvane Sonavix Mixer");
        EXPECT_EQ(failure.header("Connection"), "close");
        EXPECT_TRUE(failure.body.empty());
    }
    // A new start serves its own library.
    Library other;
    RunningServer running(&other, {&service});
    ASSERT_TRUE(running.started);
    EXPECT_EQ(service.servedLibrary(), &other);
}

} // namespace
} // namespace sonavix::test
