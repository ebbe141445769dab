// The web pages for network players through tools/vxserve, talked to by curl and drawn by a
// headless browser.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/web/VxserveProcess.h"
#include "tests/web/WebTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <regex>

namespace sonavix::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The text of the selected row.
std::string selectedRow(const std::string& page)
{
    // "CLASS=unselected>" does not contain this marker, so other rows cannot match. The search
    // begins at the first left-aligned cell, or at the top of the page if there is none;
    // "CLASS=selected>Playlists</TD>" gives "Playlists", and a page without a selection gives an
    // empty string.
    const std::string marker = "CLASS=selected>";
    const size_t at = page.find("ALIGN=left", 0);
    const size_t selected = page.find(marker, at == std::string::npos ? 0 : at);
    if (selected == std::string::npos)
        return {};
    const size_t start = selected + marker.size();
    return page.substr(start, page.find("</TD>", start) - start);
}

// Builds a small skin folder named "blue" for vxserve to serve, and wraps the requests sent to it.
// The server remembers where the player "blue" stands in the menus, so each page() call moves on
// from the one before and their order matters.
class WebUiInterop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!programOnPath("curl"))
            GTEST_SKIP() << "curl is missing (scripts/install-deps installs it)";
        skins = dir / "WebUI";
        std::filesystem::create_directories(skins / "blue/images");
        // The tests rely on both values: four rows make the first page stop at "Genres", and the
        // colour is looked for in the screenshot.
        write(skins / "blue/config.txt", "bgcolor=#3060c0\nrows=4\n");
        write(skins / "blue/style.css", "td.selected { background-color: #f0b000 }\n");
        write(skins / "blue/index.html", "<HTML><BODY>blue</BODY></HTML>\n");
        write(skins / "blue/images/logo.gif", "GIF89a-not-really");
        // Lies one level above the skins, where "/webui/src/../secret.txt" would lead. The file
        // has to exist, or the refusals below would prove nothing.
        write(dir / "secret.txt", "secret\n");
        // This path has no ".." in it and stays inside the skin by name; only following the link
        // shows that it leads out.
        std::filesystem::create_symlink(dir / "secret.txt", skins / "blue/leak.txt");
    }
    static void write(const std::filesystem::path& path, const std::string& text)
    {
        // Replaces the old content and closes the file within the statement, so the next request
        // finds the new text complete.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string page(Vxserve& server, const std::string& command)
    {
        // "down" becomes "/webui/down?player=blue", while "program?size=7" already has a query and
        // becomes "/webui/program?size=7&player=blue".
        return curl(server.url("/webui/" + command +
                               (command.find('?') == std::string::npos ? "?" : "&") +
                               "player=blue"));
    }
    std::string statusOf(Vxserve& server, const std::string& target,
                         std::vector<std::string> extra = {})
    {
        // Without "--path-as-is" curl would fold "/../" away itself and the server would never see
        // such a path.
        extra.insert(extra.begin(), {"-i", "--path-as-is"});
        const std::string answer = curl(server.url(target), extra);
        return answer.substr(0, answer.find("\r\n"));
    }

    TempDir dir;
    std::filesystem::path skins;
};

TEST_F(WebUiInterop, NavigationFilesAndConfigThroughCurl)
{
    Vxserve server({"--synthetic", "300:5", "--webui", skins.string()});
    ASSERT_GT(server.port, 0) << server.firstLine;
    EXPECT_THAT(curl(server.url("/")),
                HasSubstr("<a href=\"/webui/src/blue/index.html\">[blue]</a> &nbsp; "));

    const std::string home = curl(server.url("/webui/top?player=blue"), {"-i"});
    EXPECT_THAT(home, StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(home, HasSubstr("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_EQ(webUiRows(home),
              (std::vector<std::string>{"Instant Mix", "Playlists", "Filters", "Genres"}));
    EXPECT_EQ(selectedRow(home), "Instant Mix");
    // The menu is longer than the page of four rows: from "Instant Mix" four steps down pass
    // "Genres" and reach the fifth entry, which "right" then opens. The pages returned on the way
    // are not needed.
    for (int i = 0; i < 4; ++i)
        page(server, "down");
    const std::string artists = page(server, "right");
    EXPECT_EQ(webUiRows(artists).size(), 4u);
    // The selection moves to the second row, whose text is kept to check later that "left" comes
    // back to this row and not to the top of the list.
    const std::string second = webUiRows(page(server, "down"))[1];
    const std::string albums = page(server, "right");
    ASSERT_FALSE(webUiRows(albums).empty());
    EXPECT_EQ(selectedRow(albums), webUiRows(albums).front());
    EXPECT_EQ(selectedRow(page(server, "left")), second); // back on the artist

    // Statuses and content types.
    const std::pair<std::string, std::string> statuses[] = {
        {"/webui/TOP?player=blue", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/top", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/top?player=nosuch", "HTTP/1.0 200 OK"},
        {"/webui/src/../secret.txt", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/src/blue/../../secret.txt", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/src/%2e%2e/secret.txt", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/src/blue/leak.txt", "HTTP/1.0 500 Internal Server Error"},
        {"/webui/src/blue/style.css", "HTTP/1.0 200 OK"},
    };
    // Commands are case-sensitive and need a player, but an unknown player still gets a page. The
    // four paths to the secret file, plain, nested, percent-encoded and through the link, must
    // fail while the skin's own style sheet is served.
    for (const auto& [target, status] : statuses)
        EXPECT_EQ(statusOf(server, target), status) << target;
    const std::pair<std::string, std::string> types[] = {
        {"style.css", "text/plain"},
        {"images/logo.gif", "image/gif"},
        {"index.html", "text/html"},
    };
    for (const auto& [file, type] : types)
        EXPECT_THAT(curl(server.url("/webui/src/blue/" + file), {"-i"}),
                    HasSubstr("Content-Type: " + type + "\r\n"))
            << file;
    EXPECT_EQ(curl(server.url("/webui/src/blue/images/logo.gif")), "GIF89a-not-really");

    // A changed "config.txt" counts from the next page on.
    write(skins / "blue/config.txt", "rows=2\n");
    EXPECT_EQ(webUiRows(page(server, "top")).size(), 2u);
    write(skins / "blue/config.txt", "rows=6\nshownumbers=yes\n");
    const std::string six = page(server, "top");
    EXPECT_EQ(webUiRows(six).size(), 6u);
    // With numbers shown, the row's text follows "1 - " in the same cell; "top" has put the
    // selection on the first row.
    EXPECT_THAT(six, HasSubstr("CLASS=selected>1 - &nbsp;</TD>"));
}

TEST_F(WebUiInterop, ProgramMixesAndPlayPrintsTheSong)
{
    Vxserve server({"--synthetic", "400:9", "--webui", skins.string()});
    ASSERT_GT(server.port, 0) << server.firstLine;
    write(skins / "blue/config.txt", "rows=0\n");
    // With rows=0 the page is not cut, so the row count equals the size of the mix. The fixture's
    // rows=4 would show four rows for both requests.
    EXPECT_EQ(webUiRows(page(server, "program?size=7")).size(), 7u);
    EXPECT_EQ(webUiRows(page(server, "program?size=5&sizetype=other")).size(), 5u);

    EXPECT_EQ(statusOf(server, "/webui/play?player=blue", {"-H", "Host: evil.example"}),
              "HTTP/1.0 403 Forbidden");
    EXPECT_EQ(statusOf(server, "/webui/play?player=blue"), "HTTP/1.0 200 OK");
    // vxserve answers a play request by printing the song's path on its output, which is read once
    // the 200 has arrived.
    const std::string line = server.readLine();
    EXPECT_THAT(line, StartsWith("play /"));
    EXPECT_THAT(line, HasSubstr("/music/"));
}

// The page as a browser sees it: its rows in the document, the skin's colour on the screen.
TEST_F(WebUiInterop, HeadlessBrowserDrawsTheSkin)
{
    if (!programOnPath("chromium"))
        GTEST_SKIP() << "chromium is missing (scripts/install-deps installs it)";
    Vxserve server({"--synthetic", "100:3", "--webui", skins.string()});
    ASSERT_GT(server.port, 0) << server.firstLine;
    // Leaves the selection on the second row, so that the browser's own "up" request has to bring
    // it back to "Instant Mix".
    page(server, "top");
    page(server, "down");
    const std::vector<std::string> browser = {
        "chromium",      "--headless",     "--no-sandbox",
        "--disable-gpu", "--no-first-run", "--user-data-dir=" + (dir / "profile").string()};
    std::vector<std::string> dump = browser;
    dump.insert(dump.end(), {"--dump-dom", server.url("/webui/up?player=blue")});
    std::string dom;
    runProgram(dump, &dom, {}, 120);
    // The browser prints its parsed document, with tags in lower case and attributes in quotes, so
    // the pattern differs from the server's raw "CLASS=selected>".
    EXPECT_THAT(dom, HasSubstr("class=\"selected\">Instant Mix</td>"));
    EXPECT_THAT(dom, HasSubstr("class=\"unselected\">Playlists</td>"));

    std::vector<std::string> shot = browser;
    const std::string png = (dir / "page.png").string();
    // The window size fixes the picture at 320 by 240, which puts the pixel at 315,235 just inside
    // its corner. This request moves the selection down again, which does not affect the
    // background.
    shot.insert(shot.end(), {"--screenshot=" + png, "--window-size=320,240",
                             server.url("/webui/down?player=blue")});
    runProgram(shot, nullptr, {}, 120);
    ASSERT_TRUE(std::filesystem::exists(png));
    // A plain return rather than a skip, since the checks above have already run and their result
    // should count.
    if (!programOnPath("convert"))
        return;
    // The colour of a pixel near the bottom right, away from the rows: the skin's background.
    std::string pixel;
    // A depth of 8 makes convert print two hex digits for each colour channel, so the skin's
    // "#3060c0" appears as "#3060C0".
    runProgram({"convert", png, "-crop", "1x1+315+235", "-depth", "8", "txt:-"}, &pixel, {}, 60);
    EXPECT_THAT(pixel, HasSubstr("#3060C0")) << pixel;
}

} // namespace
} // namespace sonavix::test
