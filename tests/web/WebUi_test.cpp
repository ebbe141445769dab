/*
 * Checks the web pages from the text of a request to the rows drawn and the cursor left behind.
 * Requests are put into an HttpExchange by hand and served without sockets; the tests then read
 * the rows back from the HTML, or look at the service's state directly. That state outlives a
 * request, so the commands of a test build on one another and their order matters. Other tests
 * call the parser, the renderer and the menu entries without a server. The fixtures share one skin
 * folder and one service, and differ in the library behind them.
 */
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tests/web/WebTestSupport.h"
#include "web/ApiArguments.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"
#include "web/SongPlayer.h"
#include "web/WebUiService.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <thread>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Takes the place of the player that the service is given, so a "play" can be counted without
// sound. The pointers are borrowed from the library and stay in the order of the calls.
class PlayRecorder : public SongPlayer {
public:
    void playSong(Song* song) override { played.push_back(song); }
    std::vector<Song*> played;
};

// Binary mode keeps "\n" one byte everywhere, which the file length checked in DispatchAndFiles
// relies on. The stream is a temporary, so the text is flushed and the file closed before the
// function returns; an existing file is replaced, as ConfigEditsTakeEffectOnTheNextPage needs.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the entries held in the state, where webUiRows reads the drawn page; a test can so check
// what is shown without sending one more command.
std::vector<std::string> names(const std::vector<WebMenuEntry*>& entries)
{
    std::vector<std::string> out;
    for (const WebMenuEntry* entry : entries)
        out.push_back(wideToUtf8(entry->name()));
    return out;
}

// The web pages over a library: a skin folder of their own, requests served without sockets.
class WebUiTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = (dir / "WebUI").string() + "/";
        writeFile(dir / "WebUI/blue/config.txt", "rows=5\n");
        writeFile(dir / "WebUI/blue/style.css", "body { color: blue }\n");
        writeFile(dir / "WebUI/blue/logo.gif", "GIF89a");
        // Differs from the file above in the case of its ending alone: DispatchAndFiles expects
        // another content type for it.
        writeFile(dir / "WebUI/blue/logo.GIF", "GIF89a");
        writeFile(dir / "secret.txt", "secret");
        // The link lies inside the skin folder and leads out of it, so a request can name the
        // outer file by a path that has no ".." in it.
        std::filesystem::create_symlink(dir / "secret.txt", dir / "WebUI/blue/link.txt");
        service.setUp(folder, &remote);
    }

    // The answer to one request from loopback, on a worker when the service asks for one;
    // with a key, in the services' key header.
    HttpAnswer ask(const std::string& target, const std::string& host = "127.0.0.1:10002",
                   const std::string& key = {})
    {
        // The request claims loopback whatever the host says, so a test that passes a network
        // address changes the Host text alone. An empty key means that no key header was sent.
        HttpExchange exchange;
        exchange.request.method = "GET";
        exchange.request.target = target;
        exchange.request.host = host;
        exchange.request.hasHost = true;
        exchange.request.fromLoopback = true;
        exchange.request.key = key;
        exchange.request.hasKey = !key.empty();
        EXPECT_TRUE(serveWithWorker(server, exchange));
        return std::move(exchange.answer);
    }
    // The rows that a command shows.
    std::vector<std::string> command(const std::string& word)
    {
        // There is no skin folder called "plain", so these pages are drawn with default settings:
        // the rows=5 of the "blue" skin does not cut the lists that the tests compare.
        return webUiRows(ask("/webui/" + word + "?player=plain").body);
    }
    // Needs a row under the cursor: the entry is used without a check for null, so send "top" or
    // another command that shows a page first.
    std::string selected() { return wideToUtf8(state().cursorEntry()->name()); }
    WebUiState& state() { return service.state(); }

    // The order of these members matters. The server points to the library, the service and the
    // settings, and the service is given the player, so each is declared before its user and
    // destroyed after it.
    TempDir dir;
    std::string folder;
    PlayRecorder remote;
    Library library;
    WebUiService service;
    ServicesSettings services;
    SVServer server{&library, {&service}, &services};
};

TEST_F(WebUiTest, RequestTextsAreCutBeforeTheyAreDecoded)
{
    struct Case {
        std::string text, path;
        std::vector<std::string> args;
    };
    // The "?" and "&" cut the text first, and the pieces are decoded afterwards: "%26" becomes an
    // "&" inside its value and starts no new argument. A "+" in an argument becomes a space, and
    // the unfinished escape "%4" stays as it is. A "?" with nothing behind it gives one empty
    // argument, no "?" gives none, and a closing "&" adds an empty one.
    const Case cases[] = {
        {"webui/top", "webui/top", {}},
        {"webui/top?", "webui/top", {""}},
        {"webui/a%20b?player=x+y&has&", "webui/a b", {"player=x y", "has", ""}},
        {"webui/p?song=%26amp%3D&x=%4", "webui/p", {"song=&amp=", "x=%4"}},
    };
    for (const Case& c : cases) {
        const WebUiUrl url = WebUiService::splitUrl(c.text);
        EXPECT_EQ(url.path, c.path) << c.text;
        EXPECT_EQ(url.args, c.args) << c.text;
    }
}

TEST_F(WebUiTest, ConfigLines)
{
    struct Case {
        std::string text;
        // The generic lambdas below are given a const SkinSettings, so a check can read the
        // settings but not change them.
        std::function<void(const SkinSettings&)> check;
    };
    const Case cases[] = {
        {"shownumbers=no\n", [](auto& s) { EXPECT_FALSE(s.shownumbers); }},
        {"shownumbers=yesplease\n", [](auto& s) { EXPECT_TRUE(s.shownumbers); }},
        {"bgcolor=red", [](auto& s) { EXPECT_EQ(s.bgcolor, "red"); }},
        // The texts go into quoted markup: without their line's end, whichever it is.
        {"bgcolor=#1e3a5f\nbgimage=b.gif\r\n",
         [](auto& s) {
             EXPECT_EQ(s.bgcolor, "#1e3a5f");
             EXPECT_EQ(s.bgimage, "b.gif");
         }},
        {"bgcolor=\r\n", [](auto& s) { EXPECT_EQ(s.bgcolor, ""); }},
        {"rows=3\nrows=9\n", [](auto& s) { EXPECT_EQ(s.rows, 9); }},
        {"Rows=3\nnothing\n=5\n", [](auto& s) { EXPECT_EQ(s.rows, 0); }},
        {"maxlen=10x\ngap= 2\nheight=-4\n",
         [](auto& s) {
             // A number is read as far as it goes: "10x" gives 10, and the space before the 2 is
             // skipped. Negative values are kept, not raised to 0.
             EXPECT_EQ(s.maxlen, 10);
             EXPECT_EQ(s.gap, 2);
             EXPECT_EQ(s.height, -4);
         }},
        // A line longer than a line piece continues as a line of its own.
        {"bgimage=" + std::string(1015, 'a') + "rows=7\n",
         [](auto& s) {
             // "bgimage=" has 8 characters, and 8 + 1015 = 1023 fill one piece exactly. The
             // "rows=7" behind them starts the next piece and is read as a setting, although no
             // line end stands between the two.
             EXPECT_EQ(s.bgimage.size(), 1015u);
             EXPECT_EQ(s.rows, 7);
         }},
        {std::string("title=yes\0rows=4\n", 17),
         [](auto& s) {
             // The string is built with its length of 17, since the literal would otherwise end at
             // its zero byte. What follows that byte on the line is dropped, so "rows=4" is not
             // seen.
             EXPECT_TRUE(s.title);
             EXPECT_EQ(s.rows, 0);
         }},
    };
    for (const Case& c : cases) {
        SkinSettings settings;
        // A value that no case sets. The cases that expect 0 rows would find 99 here if the parser
        // kept what the settings held before instead of starting from the defaults.
        settings.rows = 99;
        WebUiService::parseSkinConfig(settings, c.text);
        // Cut to 40 characters because one of the cases is a line of more than a thousand.
        SCOPED_TRACE(c.text.substr(0, 40));
        c.check(settings);
    }
}

// A page of n song rows "Title i / Artist".
class RenderTest : public testing::Test {
protected:
    // Built in three layers: the library owns the songs, the items own the rows and refer to songs
    // and album, and the shown list only points at the items. Whoever replaces an item must
    // therefore set its pointer in the shown list again.
    void SetUp() override
    {
        for (int i = 1; i <= 20; ++i)
            songs.push_back(addSong(library, {.path = u"/m/" + utf8ToWide(std::to_string(i)),
                                              .title = u"Title " + utf8ToWide(std::to_string(i)),
                                              .artist = u"Artist"}));
        for (Song* song : songs)
            items.push_back(std::make_unique<SongItem>(&album, song));
        for (auto& item : items)
            shown.push_back(item.get());
        settings.skin = "blue";
    }
    std::vector<std::string> rowsAt(int cursor)
    {
        return webUiRows(WebUiService::renderPage(shown, cursor, settings));
    }

    Library library;
    std::vector<Song*> songs;
    MenuPage album{u"Album <b>"};
    std::vector<std::unique_ptr<SongItem>> items;
    std::vector<WebMenuEntry*> shown;
    SkinSettings settings;
};

TEST_F(RenderTest, RowWindows)
{
    struct Case {
        int rows, cursor;
        std::string first, last;
        size_t count;
    };
    // The cursor counts from 1 and the list is shown in whole windows, not scrolled row by row:
    // with 5 rows, cursor 7 lies in the second window, Title 6 to Title 10, and cursor 20 in the
    // fourth, from Title 16. With rows at 0 the page runs on to the end of the list: from Title 6
    // that makes 15 rows.
    const Case cases[] = {
        {5, 1, "Title 1 / Artist", "Title 5 / Artist", 5},
        {5, 7, "Title 6 / Artist", "Title 10 / Artist", 5},
        {5, 20, "Title 16 / Artist", "Title 20 / Artist", 5},
        {0, 7, "Title 6 / Artist", "Title 20 / Artist", 15},
        {0, 0, "Title 1 / Artist", "Title 20 / Artist", 20},
    };
    for (const Case& c : cases) {
        settings.rows = c.rows;
        const std::vector<std::string> rows = rowsAt(c.cursor);
        ASSERT_EQ(rows.size(), c.count) << c.rows << " " << c.cursor;
        EXPECT_EQ(rows.front(), c.first);
        EXPECT_EQ(rows.back(), c.last);
    }
}

TEST_F(RenderTest, DoubleModeNumbersTitleAndCuts)
{
    // An entry takes two lines in double mode, so 5 rows have room for 2 entries (5 / 2, rounded
    // down), and the cell's height is doubled from 20 to 40.
    settings.doublemode = true;
    settings.rows = 5;
    settings.height = 20;
    std::string page = WebUiService::renderPage(shown, 1, settings);
    EXPECT_EQ(webUiRows(page), (std::vector<std::string>{"Title 1<br> &nbsp; by Artist",
                                                         "Title 2<br> &nbsp; by Artist"}));
    EXPECT_THAT(page, HasSubstr("<TD ALIGN=left HEIGHT=40 CLASS=selected>"));

    // Starts again from the defaults, so that the double mode and the height above do not reach
    // the next page.
    settings = SkinSettings();
    settings.skin = "a\"b";
    settings.shownumbers = true;
    settings.title = true;
    settings.maxlen = 10;
    // The cut comes before the escaping: "<i>Fifteen" is exactly 10 characters, and only then do
    // its brackets become "&lt;" and "&gt;". Cutting the escaped text instead could split an
    // entity.
    songs[2]->title = u"<i>Fifteen chars";
    // Made anew so that the row surely has the new title, whenever an item reads it. The
    // assignment destroys the old item, which is why the pointer in the shown list is set again
    // before the page is drawn.
    items[2] = std::make_unique<SongItem>(&album, songs[2]);
    shown[2] = items[2].get();
    page = WebUiService::renderPage(shown, 3, settings);
    EXPECT_THAT(page, HasSubstr("<TD WIDTH=35 ALIGN=right CLASS=selected>3 - &nbsp;</TD>"
                                "<TD ALIGN=left HEIGHT=0 CLASS=selected>&lt;i&gt;Fifteen</TD>"));
    EXPECT_THAT(page, HasSubstr("<TD CLASS=title COLSPAN=2>Album &lt;b&gt;<HR></TD></TR>\n"));
    EXPECT_THAT(page, HasSubstr("HREF=\"/webui/src/a&quot;b/style.css\""));

    settings = SkinSettings();
    settings.skin = "s";
    settings.bgcolor = "red";
    // The line end is here on purpose: the renderer puts the text into the markup unchanged.
    // Removing line ends is the work of the config parser, as ConfigLines checks.
    settings.bgimage = "b.gif\n";
    page = WebUiService::renderPage(shown, 1, settings);
    EXPECT_THAT(page,
                HasSubstr("<BODY BACKGROUND=\"/webui/src/s/images/b.gif\n\" BGCOLOR=\"red\">"));
    EXPECT_THAT(page, Not(HasSubstr("WIDTH=35")));

    // Album pages in double mode: the album, then its one artist or "Various Artists".
    Library albums;
    addSong(albums, {.path = u"/a/1", .artist = u"Solo", .album = u"One"});
    addSong(albums, {.path = u"/b/1", .artist = u"X", .album = u"Two"});
    addSong(albums, {.path = u"/b/2", .artist = u"Y", .album = u"Two"});
    AlbumPage one(albums, *albums.albumAt(0), nullptr, nullptr);
    AlbumPage two(albums, *albums.albumAt(1), nullptr, nullptr);
    // In its plain name an album carries its artist only when there is a single one. Double mode
    // has a second line to fill, so there the album of X and Y gets "Various Artists".
    EXPECT_EQ(one.name(), u"One by Solo");
    EXPECT_EQ(two.name(), u"Two");
    settings.doublemode = true;
    EXPECT_EQ(
        webUiRows(WebUiService::renderPage({&one, &two}, 1, settings)),
        (std::vector<std::string>{"One<br> &nbsp; by Solo", "Two<br> &nbsp; by Various Artists"}));
}

// A small library: two artists with albums in two genres, a playlist and a filter.
class NavigationTest : public WebUiTest {
protected:
    void SetUp() override
    {
        WebUiTest::SetUp();
        // Three artists with two albums each and one song per album: "A" is Rock and "B" is Jazz,
        // six songs in all. "The Abbots" is there for the order: the tests expect it before
        // "Bell", so the article does not count in sorting.
        for (const char16_t* artist : {u"Cara", u"The Abbots", u"Bell"}) {
            for (int album = 1; album <= 2; ++album) {
                const std::u16string name =
                    std::u16string(artist) + u" " + (album == 1 ? u"A" : u"B");
                addSong(library, {.path = u"/m/" + name + u"/1.mp3",
                                  .title = u"Song of " + name,
                                  .artist = artist,
                                  .album = name,
                                  .genre = album == 1 ? u"Rock" : u"Jazz"});
            }
        }
        library.applyFilter();
    }
};

TEST_F(NavigationTest, CommandsMoveTheCursor)
{
    // Before "top" no page is shown, so moves have nothing to act on and answer with an empty
    // list.
    EXPECT_TRUE(command("down").empty());
    EXPECT_TRUE(command("left").empty());
    EXPECT_EQ(command("top"), (std::vector<std::string>{"Instant Mix", "Playlists", "Filters",
                                                        "Genres", "Artists", "Albums"}));
    EXPECT_EQ(state().cursor, 1);
    // The kinds are checked by position: the children of the home menu stand in the order of its
    // rows but count from 0, so row 4, "Genres", is child 3.
    EXPECT_EQ(state().homeMenu()->children[3]->kind(), kPlainPageKind);
    EXPECT_EQ(state().homeMenu()->children[0]->kind(), kInstantMixKind);
    command("up");
    EXPECT_EQ(state().cursor, 1);
    // Seven steps from row 1 would lead to row 8; the cursor stops at the last of the six rows and
    // does not wrap round.
    for (int i = 0; i < 7; ++i)
        command("down");
    EXPECT_EQ(state().cursor, 6);
    command("left"); // a row of the home page: to the first row
    EXPECT_EQ(state().cursor, 1);
    EXPECT_EQ(state().shownEntries.size(), 6u);

    // Four steps from row 1 lead to row 5, "Artists".
    for (int i = 0; i < 4; ++i)
        command("down");
    EXPECT_EQ(command("right"), (std::vector<std::string>{"The Abbots", "Bell", "Cara"}));
    EXPECT_EQ(state().cursor, 1);
    command("down");
    command("down");
    EXPECT_EQ(command("right"), (std::vector<std::string>{"Cara A by Cara", "Cara B by Cara"}));
    // Going back puts the cursor on the row that was opened, here the third, and not on the first
    // row of the page.
    command("left");
    EXPECT_EQ(selected(), "Cara");
    EXPECT_EQ(state().cursor, 3);

    command("right");
    command("right"); // the album's songs
    EXPECT_EQ(selected(), "Song of Cara A / Cara");
    command("select"); // on a song row: nothing
    EXPECT_EQ(selected(), "Song of Cara A / Cara");
    // Both commands hand the song under the cursor to the player, so two entries are recorded.
    command("playlist");
    command("play");
    ASSERT_EQ(remote.played.size(), 2u);
    EXPECT_EQ(remote.played[0]->title, u"Song of Cara A");
    command("left");
    command("play"); // on a page row
    EXPECT_EQ(remote.played.size(), 2u);
    // A foreign host name is refused although the request comes from loopback. The next line shows
    // that command words are compared with their case: "Top" is no command.
    EXPECT_EQ(ask("/webui/play?player=x", "evil.example:80").status, 403);
    EXPECT_EQ(ask("/webui/Top?player=x").status, 500);

    // Through the network address the pages move as before, but "play" needs proof that no
    // other site's page asked for it.
    const std::string lan = "192.168.1.2:10002";
    EXPECT_EQ(ask("/webui/right?player=x", lan).status, 200);
    EXPECT_EQ(selected(), "Song of Cara A / Cara");
    // Two kinds of proof are accepted, each in its own place: the page token as an argument of the
    // address, and the key itself in the header. The key as an argument is refused. Of the four
    // requests two play, which takes the count from 2 to 4.
    EXPECT_EQ(ask("/webui/play?player=x", lan).status, 403);
    EXPECT_EQ(ask("/webui/play?player=x&token=" + services.key.value(), lan).status, 403);
    EXPECT_EQ(remote.played.size(), 2u);
    EXPECT_EQ(ask("/webui/play?player=x&token=" + services.key.pageToken(), lan).status, 200);
    EXPECT_EQ(ask("/webui/play?player=x", lan, services.key.value()).status, 200);
    EXPECT_EQ(remote.played.size(), 4u);
}

TEST_F(NavigationTest, GenrePagesNarrowArtistsAndAlbums)
{
    command("top");
    // Three steps from row 1 to row 4, "Genres".
    for (int i = 0; i < 3; ++i)
        command("down");
    EXPECT_EQ(command("right"), (std::vector<std::string>{"Jazz", "Rock"}));
    EXPECT_EQ(state().cursorEntry()->kind(), kGenreKind);
    command("down");
    EXPECT_EQ(command("right"), (std::vector<std::string>{"The Abbots", "Bell", "Cara"}));
    // The genre holds further down as well: each artist has a Rock and a Jazz album, and below
    // "Rock" only the album "A" is listed.
    EXPECT_EQ(command("right"), (std::vector<std::string>{"The Abbots A by The Abbots"}));
    EXPECT_EQ(command("right"), (std::vector<std::string>{"Song of The Abbots A / The Abbots"}));
    // From the song back to the album list, then to the artist list with the cursor on "The
    // Abbots", so that "select" acts on the artist and not on an album.
    command("left");
    command("left");
    command("select"); // the artist's rock songs
    EXPECT_EQ(names(state().shownEntries),
              (std::vector<std::string>{"Song of The Abbots A / The Abbots"}));
    EXPECT_EQ(wideToUtf8(state().shownEntries[0]->parent->name()), "The Abbots");
}

TEST_F(NavigationTest, DeletedRecordsDropOutOfThePage)
{
    command("top");
    for (int i = 0; i < 4; ++i)
        command("down");
    command("right");
    command("down");
    command("down"); // on "Cara"
    Artist* bell = library.findArtist(u"Bell");
    std::vector<Song*> songs;
    // The songs are copied into a list of the test's own first, because removing them while
    // walking through the library's own list would change it underfoot. The artist goes last,
    // after its songs.
    bell->songs(songs);
    for (Song* song : songs)
        library.removeSong(song);
    library.removeArtist(bell);
    // The cursor stood on row 3 and two rows are left. It has to be corrected before the move: 3 -
    // 1 = 2 would still be "Cara", while one step up from her new row 2 is "The Abbots".
    EXPECT_EQ(command("up"), (std::vector<std::string>{"The Abbots", "Cara"}));
    EXPECT_EQ(selected(), "The Abbots");
}

TEST_F(NavigationTest, AlbumOrderAndMixesByName)
{
    Library albums;
    addSong(albums, {.path = u"/1/a", .artist = u"The Zed", .album = u"Gold"});
    addSong(albums, {.path = u"/2/a", .artist = u"Yan", .album = u"Gold"});
    addSong(albums, {.path = u"/3/a", .artist = u"P", .album = u"gold"});
    addSong(albums, {.path = u"/3/b", .artist = u"Q", .album = u"gold"});
    albums.applyFilter();
    auto home = makeHomeMenu();
    // The sixth row of the home page, "Albums". The reference points into the home menu, which
    // must live as long as it is used.
    WebMenuEntry& all = *home->children[5];
    all.populate(albums);
    std::vector<std::string> order;
    for (const auto& child : static_cast<MenuPage&>(all).children)
        order.push_back(wideToUtf8(child->name()));
    // The titles tie, as case does not count, and the artist decides: "Yan" comes before "The Zed"
    // because the article is left out. The album shared by P and Q has no single artist in its
    // name and stands first.
    EXPECT_EQ(order, (std::vector<std::string>{"gold", "Gold by Yan", "Gold by The Zed"}));
}

TEST_F(WebUiTest, DispatchAndFiles)
{
    struct Case {
        std::string target;
        int status;
        std::string type;
    };
    // Refused and missing targets both give 500. The "/webui" prefix matches in either case while
    // the command does not, "ui" names the skin as "player" does, and an unknown skin still gets
    // its page. A path that leaves the skin folder fails whether it is written with "..", with
    // escapes or through the link; a folder is not served as a file.
    const Case cases[] = {
        {"/WEBUI/top?player=blue", 200, "text/html; charset=utf-8"},
        {"/webui/top?ui=blue", 200, "text/html; charset=utf-8"},
        {"/webui/top?player=nosuch", 200, "text/html; charset=utf-8"},
        {"/webui/Top?player=blue", 500, ""},
        {"/webui/top", 500, ""},
        {"/webui/top?player=../blue", 500, ""},
        {"/webui/src/blue/style.css", 200, "text/plain"},
        {"/webui/src/blue/logo.gif", 200, "image/gif"},
        {"/webui/src/blue/logo.GIF", 200, "text/plain"},
        {"/webui/src/blue/missing.css", 500, ""},
        {"/webui/src/../secret.txt", 500, ""},
        {"/webui/src/blue/../../secret.txt", 500, ""},
        {"/webui/src/%2e%2e/secret.txt", 500, ""},
        {"/webui/src/blue/link.txt", 500, ""},
        {"/webui/src/blue", 500, ""},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = ask(c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        // The type is looked for in the first header, and only on success; for the other answers
        // the status alone is checked.
        if (c.status == 200) {
            EXPECT_EQ(answer.headers.at(0).second, c.type) << c.target;
        }
    }
    HttpAnswer css = ask("/webui/src/blue/style.css");
    EXPECT_EQ(css.fileLength, 21);
    EXPECT_THAT(service.listSkins(),
                HasSubstr("<a href=\"/webui/src/blue/index.html\">[blue]</a> &nbsp; "));
}

TEST_F(WebUiTest, ConfigEditsTakeEffectOnTheNextPage)
{
    EXPECT_EQ(service.getSkinSettings("blue").rows, 5);
    // The settings are read again when asked for, so an edited file counts at once, with no new
    // setUp.
    writeFile(dir / "WebUI/blue/config.txt", "rows=3\ntitle=yes\n");
    EXPECT_EQ(service.getSkinSettings("blue").rows, 3);
    std::filesystem::remove(dir / "WebUI/blue/config.txt");
    EXPECT_EQ(service.getSkinSettings("blue").rows, 3); // the last values stay
    // A skin without a folder is no error: it gets the default values and keeps the name it was
    // asked for by.
    EXPECT_EQ(service.getSkinSettings("nosuch").rows, 0);
    EXPECT_EQ(service.getSkinSettings("nosuch").skin, "nosuch");
}

// Works on a larger library, made once for the whole suite and shared by its tests, which must
// therefore leave it unchanged. A second server serves it with the inherited service, so state()
// still shows what these requests did; the empty library of the base stays unused.
class WebUiMixTest : public WebUiTest {
protected:
    static void SetUpTestSuite()
    {
        synthetic::SyntheticLibraryOptions options;
        // A fixed seed gives the same songs on every run, so the counts that the tests expect
        // hold.
        options.seed = 11;
        options.songs = 400;
        options.artists = 20;
        options.albums = 40;
        // The pointer is released from its owner into a static member, so TearDownTestSuite has to
        // delete it.
        library_ = synthetic::makeSyntheticLibrary(options).release();
        library_->applyFilter();
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override
    {
        WebUiTest::SetUp();
        server2 = std::make_unique<SVServer>(library_, std::vector<HttpService*>{&service});
    }
    // Unlike ask(), sends no Host header and serves the exchange once, without a worker.
    HttpAnswer ask2(const std::string& target)
    {
        HttpExchange exchange;
        exchange.request.method = "GET";
        exchange.request.target = target;
        exchange.request.fromLoopback = true;
        EXPECT_TRUE(server2->serve(exchange));
        return std::move(exchange.answer);
    }
    std::vector<std::string> command2(const std::string& word)
    {
        // The word may bring arguments of its own: "top" becomes "top?player=plain", and
        // "down?title=x" becomes "down?title=x&player=plain".
        return webUiRows(ask2("/webui/" + word + (word.find('?') == std::string::npos ? "?" : "&") +
                              "player=plain")
                             .body);
    }
    static Library* library_;
    std::unique_ptr<SVServer> server2;
};

Library* WebUiMixTest::library_ = nullptr;

TEST_F(WebUiMixTest, SelectAndMixHangUnderTheirPage)
{
    command2("top");
    // The cursor is on the first home row, "Instant Mix"; selecting it fills a page of 12 songs
    // that belongs to that row, so "left" has a page to return to.
    EXPECT_EQ(command2("select").size(), 12u);
    EXPECT_EQ(state().shownEntries[0]->parent, state().homeMenu()->children[0].get());

    command2("top");
    for (int i = 0; i < 5; ++i)
        command2("down");
    command2("right");
    WebMenuEntry* album = state().cursorEntry();
    ASSERT_EQ(album->kind(), kAlbumKind);
    EXPECT_EQ(command2("mix").size(), 10u);
    EXPECT_EQ(state().shownEntries[0]->parent, album);
    // Now the cursor is on a song of the mix. A mix made from there hangs under the album again
    // and not under the first mix, so one "left" leads back to the album list however many mixes
    // were made.
    command2("down");
    EXPECT_EQ(command2("mix").size(), 10u);
    EXPECT_EQ(state().shownEntries[0]->parent, album);
    // A copy of the name, because the entry behind the pointer may be gone once the list is made
    // anew.
    const std::u16string albumName = album->name();
    command2("left"); // the album list is made anew: found again by name
    EXPECT_EQ(state().cursorEntry()->name(), albumName);
}

TEST_F(WebUiMixTest, ProgramArguments)
{
    const Artist* artist = library_->artistAt(3);
    const std::string artistName = wideToUtf8(artist->name);
    std::string song;
    // Looks for a song by somebody else, so that the artist and the song are two different seeds
    // in one request.
    for (size_t i = 0; i < library_->songCount() && song.empty(); ++i) {
        if (library_->songAt(i)->artist != artist)
            song = wideToUtf8(library_->songAt(i)->fullPath());
    }
    command2("program?artist=" + encodeUrlPath(artistName) + "&song=" + encodeUrlPath(song) +
             "&size=4");
    const size_t shown = state().shownEntries.size();
    ASSERT_GT(shown, 0u);
    EXPECT_LE(shown, 4u);
    // A page made by "program" has no page above it. The "title" argument that follows on "down"
    // starts no new mix: the rows stay as many as before.
    EXPECT_EQ(state().shownEntries[0]->parent, nullptr);
    EXPECT_EQ(command2("down?title=x").size(), shown);

    EXPECT_EQ(command2("program?size=5&sizetype=minutes").size(), 5u); // still tracks
    const std::u16string genre = library_->genreAt(0)->name;
    command2("program?filter=" + encodeUrlPath(wideToUtf8(genre)));
    ASSERT_FALSE(state().shownEntries.empty());
    // No seed is given here, just the filter, and the page still fills. The cast has no check of
    // its own and relies on the page holding song rows alone.
    for (const WebMenuEntry* entry : state().shownEntries)
        EXPECT_EQ(static_cast<const SongItem*>(entry)->song()->genre->name, genre);

    std::vector<Song*> out;
    const MixRequest five{.style = 20, .size = 5};
    // The result and the list say different things: an unknown seed is still a success with no
    // songs, while a filter name that nobody knows makes the call fail.
    EXPECT_TRUE(buildWebMix(*library_, out, {"/nowhere/x.mp3"}, SeedKind::kSongs, five, ""));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(buildWebMix(*library_, out, {}, SeedKind::kSongs, five, "No such genre"));
    const Album* album = library_->albumAt(0);
    const Artist* owner = album->songs()[0]->artist;
    // An album seed is the album's name and its artist's, joined by "@@", which tells apart albums
    // of the same title.
    const std::string seed = wideToUtf8(album->name) + "@@" + wideToUtf8(owner->name);
    EXPECT_TRUE(buildWebMix(*library_, out, {seed}, SeedKind::kAlbums, five, ""));
    EXPECT_FALSE(out.empty());
    out.clear();
    std::string upper = seed;
    // Only the album's part is used in capitals; the artist's part stays as it was, so the empty
    // result shows that album names are matched with their case. The change goes byte by byte, so
    // "@@" keeps its position in both strings. The cast to unsigned char is needed because toupper
    // is undefined for negative values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(buildWebMix(*library_, out,
                            {upper.substr(0, upper.find("@@")) + seed.substr(seed.find("@@"))},
                            SeedKind::kAlbums, five, ""));
    EXPECT_TRUE(out.empty());
}

TEST(WebUiMenu, FilterWinsOverGenreOfTheSameName)
{
    Library library;
    Song* blues = addSong(library, {.path = u"/a/1", .title = u"Rocky", .genre = u"Blues"});
    addSong(library, {.path = u"/a/2", .title = u"Other", .genre = u"Rock"});
    // A filter without rules accepts every song. That tells the two apart: the genre "Rock" would
    // refuse the Blues song and collect one song, where the filter collects both.
    auto filter = std::make_unique<SongFilter>();
    filter->name = u"Rock";
    library.addFilter(std::move(filter));
    std::optional<ApiSongFilter> test;
    ASSERT_TRUE(makeRequestFilter(library, "Rock", test));
    EXPECT_TRUE(test->accepts(*blues)); // the filter without rules, not the genre

    auto home = makeHomeMenu();
    auto& filters = static_cast<MenuPage&>(*home->children[2]);
    filters.populate(library);
    ASSERT_EQ(filters.children.size(), 1u);
    EXPECT_EQ(filters.children[0]->kind(), kFilterKind);
    std::vector<Song*> songs;
    filters.children[0]->collectSongs(library, songs);
    EXPECT_EQ(songs.size(), 2u);
}

TEST(WebUiMenu, HasMenuEntriesAndNodes)
{
    WebUiState state;
    // An arbitrary position, there to show that clearing a menu that does not exist leaves the
    // cursor alone.
    state.cursor = 4;
    state.clearHasMenu(); // no menu yet: nothing
    EXPECT_EQ(state.cursor, 4);
    EXPECT_FALSE(state.hasMenuRebuilt);
    // The first entry also creates the menu itself, with its title.
    state.addEntry(u"Playlists", 2);
    ASSERT_NE(state.hasMenu(), nullptr);
    EXPECT_EQ(state.hasMenu()->name(), u"Home (HAS)");
    auto* node = static_cast<HasNodePage*>(state.hasMenu()->children[0].get());
    // Nodes are attached through the handle of their parent. The address decides the kind: without
    // one the node is a page that can be opened, with one it is a song and a leaf. The handle -5
    // belongs to no node, so "Lost" is dropped and two children remain.
    state.addNode(node->handle(), u"Road", 90, u"");
    state.addNode(node->handle(), u"Track", 91, u"http://h/t.mp3");
    state.addNode(-5, u"Lost", 92, u"");
    ASSERT_EQ(node->children.size(), 2u);
    EXPECT_EQ(node->children[0]->kind(), kPlainPageKind);
    EXPECT_FALSE(node->children[0]->isLeaf());
    EXPECT_EQ(node->children[1]->kind(), kSongKind);
    EXPECT_TRUE(node->children[1]->isLeaf());
    // Shown before the clearing so that the list of shown rows points into the menu. Clearing
    // destroys those entries, so the list must be emptied with them; the root itself stays, and
    // the flag records that the menu has changed. The node pointer must not be used after this.
    state.showPage(node);
    state.clear();
    EXPECT_EQ(state.cursor, 0);
    EXPECT_TRUE(state.hasMenuRebuilt);
    EXPECT_TRUE(state.shownEntries.empty());
    EXPECT_TRUE(state.hasMenu()->children.empty());
}

} // namespace
} // namespace sonavix::test
