// Recommendation pages: the history and its page folders, album and song pages, their
// playlists, and what hostile answers can and cannot put into them.
#include "library/records/MusicSource.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "server/CratefulPages.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/stat.h>

namespace sonavix {

// GoogleTest finds this overload by argument-dependent lookup, which does not search the unnamed
// namespace below, so it has to stand outside it. A failed comparison then prints the icon, page
// and title instead of the raw bytes of the entry.
void PrintTo(const RecentEntry& entry, std::ostream* out)
{
    *out << "{" << wideToUtf8(entry.icon) << ", page " << entry.page << ", "
         << wideToUtf8(entry.title) << "}";
}

namespace {

using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

// A missing file gives an empty string, not an error: the stream fails to open and nothing is
// copied. Checks that look for some text then fail, while checks that a text is absent hold.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, std::string_view what)
{
    size_t count = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// GoogleTest builds a new fixture for each test, so no history or page address passes from one
// test to the next. Within a test the settings carry over from one write to the following one.
class CratefulPagesTest : public testing::Test {
protected:
    void SetUp() override { settings.setCratefulFolder(folder.path().string()); }

    std::string recent() const { return readFile(folder / "recent.html"); }

    // Entry i has the title "A" plus the letter i places after "a": "Aa", "Ab" and so on, so
    // titles, links and pictures are all distinct. Keep count at 26 or less to stay within the
    // letters.
    static std::vector<CratefulEntry> albums(int count)
    {
        std::vector<CratefulEntry> list;
        for (int i = 0; i < count; ++i) {
            const std::u16string n = u"A" + std::u16string(1, static_cast<char16_t>(u'a' + i));
            list.push_back({n, u"Band", u"http://store.example/" + n,
                            u"https://store.example/" + n + u".jpg", i});
        }
        return list;
    }

    test::TempDir folder;
    ServerSettings settings;
};

// Twelve updates, "Result A" to "Result L", fill the ten folders and go round again. The update
// for K keeps J down to B, which hold page9 to page1, so page0 is free. The update for L then
// keeps K down to C and page1 is free.
TEST_F(CratefulPagesTest, HistoryKeepsTenAndReusesTheOldestFolder)
{
    MusicSource source(1, u"Store");
    source.icon = u"http://store.example/icon.png";
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back(
            updateCratefulRecentPage(settings, &source, u"Result " + std::u16string(1, u'A' + i)));
    EXPECT_EQ(names[0], "page0");
    EXPECT_EQ(names[9], "page9");
    EXPECT_EQ(names[10], "page0") << "the eleventh takes the oldest entry's folder";
    EXPECT_EQ(names[11], "page1");
    const RecentHistory history = readRecentPage(recent());
    ASSERT_EQ(history.entries.size(), 9u) << "nine read back, the tenth is the newest line";
    // The file holds ten lines although the reader returns nine, as each update adds its new line
    // to the nine it read. C with page2 is the tenth line here.
    EXPECT_EQ(countOf(recent(), "<!--LINK"), 10u);
    EXPECT_THAT(recent(), HasSubstr("Result L"));
    // The "<" ties the match to the end of the title, where the closing tag of the link follows.
    EXPECT_THAT(recent(), Not(HasSubstr("Result B<")));
    EXPECT_EQ(history.entries[0], (RecentEntry{source.icon, 1, u"Result L"}));
    // Newest first, the entries are L, K, J, I, H, G, F, E, D, so index 8 is D, which was the
    // fourth update and got page3.
    EXPECT_EQ(history.entries[8], (RecentEntry{source.icon, 3, u"Result D"}));
    EXPECT_TRUE(fs::is_directory(folder / "page9"));
    EXPECT_THAT(readFile(folder / "index.html"), HasSubstr("SRC=recent.html"));
    EXPECT_TRUE(fs::exists(folder / "about.html"));
    EXPECT_THAT(recent(), HasSubstr("<A href=\"about.html\" target=\"right\">About Crateful</A>"));
}

TEST_F(CratefulPagesTest, ForeignVersionStartsANewHistory)
{
    updateCratefulRecentPage(settings, nullptr, u"one");
    updateCratefulRecentPage(settings, nullptr, u"two");
    std::string text = recent();
    // The new text is as long as the 7 characters it replaces, so only the version changes. Were
    // the marker missing, find would give npos and replace would throw, which fails the test.
    text.replace(text.find(" 1.0.1 "), 7, " 1.0.2 ");
    // The unnamed stream is closed at the end of this statement, so the changed file is complete
    // before the next update reads it.
    std::ofstream(folder / "recent.html", std::ios::binary) << text;
    // With the old history accepted, the third entry would get page2. Getting page0 and a single
    // line shows that both older entries were dropped.
    EXPECT_EQ(updateCratefulRecentPage(settings, nullptr, u"three"), "page0");
    EXPECT_EQ(countOf(recent(), "<!--LINK"), 1u);
    EXPECT_THAT(recent(), HasSubstr("data:image/png;base64,")) << "the logo without a source";
}

// Each case gives the reader raw text and the entries it may return. A source marker supplies the
// icon of the link after it, and a link without one gets an empty icon. A bad line costs its own
// entry only, but a foreign version stops the reading and keeps what came before it.
TEST_F(CratefulPagesTest, HistoryReaderTakesOnlyEntriesWhoseMarkersParse)
{
    // The garbage case below passes an explicit length because its text begins with a zero byte;
    // built from the plain literal, the string would be empty.
    const std::string longTitle(600, 'x');
    const struct {
        const char* what;
        std::string text;
        std::vector<RecentEntry> entries;
    } cases[] = {
        {"our form, CR LF",
         "<!--VERSION 1.0.1 -->\r\n<!--SOURCE--><IMG src=\"http://i/\" alt=\"\">\r\n"
         "<!--LINK--><A href=\"page3/index.html\" target=\"right\">A &amp; B &#233;</A></TD>\r\n",
         {{u"http://i/", 3, u"A & B \u00e9"}}},
        {"a long title read whole",
         "<!--LINK--><A href='page1/index.html'>" + longTitle + "</A>\n",
         {{u"", 1, std::u16string(600, u'x')}}},
        {"link to another place", "<!--LINK--><A href=\"../x/index.html\">t</A>\n", {}},
        {"page number out of range", "<!--LINK--><A href=\"page12/index.html\">t</A>\n", {}},
        {"no closing quote", "<!--LINK--><A href=\"page1/index.html>t</A>\n", {}},
        {"no title end", "<!--LINK--><A href=\"page1/index.html\">t\n", {}},
        {"broken source drops its entry",
         "<!--SOURCE--><IMG src=\"http://i/\n<!--LINK--><A href=\"page2/index.html\">t</A>\n"
         "<!--LINK--><A href=\"page4/index.html\">u</A>\n",
         {{u"", 4, u"u"}}},
        {"foreign version ends the reading",
         "<!--LINK--><A href=\"page1/index.html\">a</A>\n<!--VERSION 9\n"
         "<!--LINK--><A href=\"page2/index.html\">b</A>\n",
         {{u"", 1, u"a"}}},
        {"garbage", std::string("\0\xff<!--LINK\n<!--SOURCE src=\n<!--VERSION", 37), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRecentPage(c.text).entries, c.entries) << c.what;
}

// The 25 albums exceed both limits, 18 pictures for source 1 and 20 for source 5, so the counts
// show the limit and not the length of the list. No history update runs first, so the write itself
// has to provide the page0 folder.
TEST_F(CratefulPagesTest, AlbumPageRowsAndLimits)
{
    for (const auto& [id, pictures, perRow] : {std::tuple{1, 18u, 3u}, std::tuple{5, 20u, 4u}}) {
        MusicSource source(id, u"Store");
        std::string open;
        ASSERT_TRUE(writeCratefulAlbumPage(settings, open, "page0", &source, u"seeds", albums(25)));
        // The path to open is the index page of the whole folder, not the page just written under
        // page0.
        EXPECT_EQ(open, (folder / "index.html").string());
        const std::string page = readFile(folder / "page0" / "index.html");
        EXPECT_EQ(countOf(page, "<img "), pictures) << id;
        // Row breaks stand only between rows, so a full last row has none after it: 18 pictures by
        // 3 give 6 - 1 = 5 breaks, 20 by 4 give 5 - 1 = 4. With a partly filled last row the plain
        // quotient would already be right.
        EXPECT_EQ(countOf(page, "</TR><TR>"), pictures / perRow - (pictures % perRow ? 0 : 1))
            << id;
        EXPECT_EQ(countOf(page, "height=200 width=200"), id == 1 ? pictures : 0u);
        EXPECT_THAT(page, HasSubstr("<BR>by Band<BR></TD>"));
    }
}

// The page lists 20 of the 25 songs and makes a playlist for each of these, while all.m3u takes
// all 25. Columns depend on the data: no song has a genre, so that column is left out, and the
// albums of the first three songs bring in the Album column.
TEST_F(CratefulPagesTest, SongPagePlaylistsAndColumns)
{
    std::vector<CratefulSongEntry> songs;
    // The second song has length 0 to test the blank cell; the others have 125 seconds, shown as
    // 2:05 on the page and as plain 125 in the playlists.
    for (int i = 0; i < 25; ++i) {
        CratefulSongEntry s{u"S" + std::u16string(1, u'a' + i),
                            u"http://s.example/" + std::u16string(1, u'a' + i) + u".mp3",
                            i,
                            u"Singer",
                            u"",
                            {},
                            i == 1 ? 0 : 125};
        if (i < 3)
            s.album = albums(1)[0]; // one album, collected once
        songs.push_back(s);
    }
    MusicSource source(2, u"Shop");
    std::string open;
    ASSERT_TRUE(writeCratefulSongPage(settings, open, "page2", &source, u"seeds", songs));
    const fs::path pageFolder = folder / "page2";
    const std::string page = readFile(pageFolder / "index.html");
    EXPECT_EQ(countOf(page, "[Play]"), 20u);
    // Playlist files are numbered from 1, so song1.m3u belongs to songs[0], "Sa", and song20.m3u
    // to the last song listed.
    EXPECT_TRUE(fs::exists(pageFolder / "song20.m3u"));
    EXPECT_FALSE(fs::exists(pageFolder / "song21.m3u"));
    EXPECT_EQ(countOf(readFile(pageFolder / "all.m3u"), "#EXTINF:"), 25u);
    EXPECT_THAT(readFile(pageFolder / "song1.m3u"),
                HasSubstr("#EXTINF:125,Sa\nhttp://s.example/a.mp3\n"));
    EXPECT_THAT(page, HasSubstr("<TD>2:05</TD>"));
    EXPECT_THAT(page, HasSubstr("<TD> &nbsp; </TD>")) << "the song without length";
    EXPECT_THAT(page, HasSubstr("<TD><B>Length</B></TD><TD><B>Album</B></TD></TR>"));
    EXPECT_THAT(page, Not(HasSubstr("<B>Genre</B>")));
    EXPECT_EQ(countOf(page, "<img "), 1u) << "the album of three songs is shown once";
    EXPECT_THAT(page, HasSubstr("[Play All]"));
    EXPECT_THAT(page, Not(HasSubstr("VALIGN=TOP ALIGN=RIGHT"))) << "no partner address set";

    CratefulPageAddresses partner;
    partner.partnerLink = u"https://partner.example/";
    partner.partnerLogo = u"https://partner.example/logo.png";
    settings.setCratefulPageAddresses(partner);
    // Writing to page2 again replaces its index page, so the checks above must come before this
    // call.
    ASSERT_TRUE(writeCratefulSongPage(settings, open, "page2", &source, u"seeds", songs));
    EXPECT_THAT(readFile(pageFolder / "index.html"),
                HasSubstr("<TD VALIGN=TOP ALIGN=RIGHT><A TARGET=\"_top\" "
                          "HREF=\"https://partner.example/\">"));
}

// Source 3 links a song straight to its store address and offers no "Play All"; source 4 links to
// the playlist file. The addresses add the banner and buy button for source 3 and the search form
// for source 4, and without them those parts are left out.
TEST_F(CratefulPagesTest, StoreAndSearchPartsOnlyWithTheirAddresses)
{
    CratefulPageAddresses addresses;
    addresses.downloadPage = u"https://store.example/get";
    addresses.downloadBanner = u"https://store.example/banner.png";
    addresses.songButton = u"https://store.example/buy.png";
    addresses.searchAction = u"https://search.example/find";
    addresses.searchHome = u"https://search.example/";
    addresses.searchLogo = u"https://search.example/logo.png";
    const std::vector<CratefulSongEntry> songs{
        {u"S", u"https://store.example/s1", 1, u"A", u"", {}, 0}};
    const struct {
        int source;
        bool withAddresses;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {3,
         true,
         {"<TD><a href=\"https://store.example/s1\"><img border=0 alt=\"\" "
          "src=\"https://store.example/buy.png\"></a></TD>",
          "alt=\"Download iTunes\""},
         {"[Play All]", "<FORM"}},
        {3,
         false,
         {"<TD><a href=\"https://store.example/s1\">[Play]</a></TD>"},
         {"Download iTunes", "[Play All]"}},
        {4,
         true,
         {"<FORM method=GET action=\"https://search.example/find\">",
          "<INPUT type=submit name=btnG VALUE=\"Google Search\">", "[Play All]"},
         {"Download iTunes"}},
        {4, false, {"[Play All]", "<a href=\"song1.m3u\">[Play]</a>"}, {"<FORM"}},
    };
    for (const auto& c : cases) {
        // Set anew for each case, to empty addresses as well, since the settings would otherwise
        // keep those of the case before.
        settings.setCratefulPageAddresses(c.withAddresses ? addresses : CratefulPageAddresses{});
        MusicSource source(c.source, u"Store");
        std::string open;
        ASSERT_TRUE(writeCratefulSongPage(settings, open, "page5", &source, u"seeds", songs));
        const std::string page = readFile(folder / "page5" / "index.html");
        // The source and the flag are printed without a gap after a failure: "31" means source 3
        // with addresses, "40" source 4 without.
        for (const std::string& text : c.present)
            EXPECT_THAT(page, HasSubstr(text)) << c.source << c.withAddresses;
        for (const std::string& text : c.absent)
            EXPECT_THAT(page, Not(HasSubstr(text))) << c.source << c.withAddresses;
    }
}

// Markup, script addresses and line breaks are put into every text and address that the source,
// the album and the first song can carry. Texts must come out escaped, and an address that is not
// a web address must not become a link, a picture or a playlist line.
TEST_F(CratefulPagesTest, HostileAnswerMakesNoMarkupAndNoAddresses)
{
    MusicSource source(4, u"<b>Evil</b>");
    source.link = u"javascript:alert(1)";
    source.icon = u"javascript:alert(2)";
    CratefulEntry album{u"<script>alert(3)</script>", u"\"onmouseover='x'", u"javascript:alert(4)",
                        u"file:///etc/passwd", 1};
    // Copied unchanged into a playlist, the line breaks in this title would add an entry of their
    // own with a local file path.
    CratefulSongEntry bad{u"Title\r\n#EXTINF:0,x\nfile:///etc/passwd",
                          u"javascript:alert(5)",
                          1,
                          u"<img src=x onerror=alert(6)>",
                          u"G\u00e9nre",
                          album,
                          10};
    // The break in this title must turn into a blank, so that its #EXTINF entry stays on one line.
    CratefulSongEntry good{u"Line\nBreak", u"https://ok.example/a.mp3", 2, u"A", u"", {}, 0};
    CratefulPageAddresses search;
    // The other two search addresses are web addresses, so this one alone has to keep the form off
    // the page.
    search.searchAction = u"javascript:x";
    search.searchHome = u"http://h/";
    search.searchLogo = u"http://l/";
    settings.setCratefulPageAddresses(search);

    const std::string pageName = updateCratefulRecentPage(settings, &source, u"<iframe src=x>");
    std::string open;
    ASSERT_TRUE(writeCratefulSongPage(settings, open, pageName, &source, u"\"quoted\"",
                                      std::vector{bad, good}));
    // The first history update gives page0, so writing the album page to page9 leaves the song
    // page in place for the checks.
    ASSERT_TRUE(
        writeCratefulAlbumPage(settings, open, "page9", &source, u"'x'", std::vector{album}));
    const fs::path pageFolder = folder / pageName;
    for (const std::string& page : {readFile(pageFolder / "index.html"),
                                    readFile(folder / "page9" / "index.html"), recent()}) {
        // The match is case-sensitive: the pages' own bold tags are upper case, so "<b>" could
        // only come from the source name. The quote before "file:" limits that check to attribute
        // values, as the same words may appear as plain text.
        for (const char* made : {"<script", "<b>", "<iframe", "<img src=x",
                                 "javascript:", "\"file:", "onmouseover='", "<FORM"})
            EXPECT_THAT(page, Not(HasSubstr(made))) << made;
    }
    const std::string songPage = readFile(pageFolder / "index.html");
    EXPECT_THAT(songPage, HasSubstr("&lt;script&gt;alert(3)&lt;/script&gt;"));
    EXPECT_THAT(songPage, HasSubstr("G&#233;nre"));
    EXPECT_EQ(countOf(songPage, "[Play]"), 1u) << "only the song with a web address";
    // Playlist numbers follow the place in the answer, so leaving out the first song makes a gap
    // and the second keeps number 2.
    EXPECT_FALSE(fs::exists(pageFolder / "song1.m3u"));
    EXPECT_TRUE(fs::exists(pageFolder / "song2.m3u"));
    EXPECT_EQ(readFile(pageFolder / "all.m3u"),
              "#EXTM3U\n#EXTINF:0,Line Break\nhttps://ok.example/a.mp3\n");
    EXPECT_THAT(recent(), HasSubstr("&lt;iframe src=x&gt;"));
    EXPECT_THAT(readFile(folder / "page9" / "index.html"), HasSubstr("&#39;x&#39;"));
}

// An empty page name is what selects the private folder, since SetUp has set the page folder here
// too. No source is given either, so both writers have to accept a null one.
TEST_F(CratefulPagesTest, WithoutPageFolderTheSinglePageGoesToThePrivateFolder)
{
    std::string open;
    ASSERT_TRUE(writeCratefulAlbumPage(settings, open, "", nullptr, u"seeds", albums(2)));
    const std::string work = privateWorkFolder();
    // Stops here on an empty folder name, with which the paths below would point into the root
    // directory.
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(open, work + "/kqz1.html");
    EXPECT_THAT(readFile(open), HasSubstr("<TABLE><TR>"));
    struct stat info {};
    ASSERT_EQ(stat(work.c_str(), &info), 0);
    // The mask removes the file type bits, leaving the permissions: the owner has full access,
    // group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    CratefulSongEntry song{u"S", u"http://s/", 1, u"A", u"", {}, 0};
    ASSERT_TRUE(writeCratefulSongPage(settings, open, "", nullptr, u"seeds", std::vector{song}));
    EXPECT_TRUE(fs::exists(work + "/all.m3u"));
}

} // namespace
} // namespace sonavix
