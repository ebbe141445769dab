/*
 * Builds HTML pages and playlists for recommendation results and keeps a history of them on disk.
 * updateCratefulRecentPage reads the old recent.html back through readRecentPage, picks a free
 * page number, writes the history anew and empties that page's folder. Its return value is the
 * page name that writeCratefulAlbumPage or writeCratefulSongPage then takes, so it has to run
 * first when a result goes into the history; with an empty name the page writers skip the history.
 * Both writers collect markup in an Html, save it at the place pagePlace gives, and set pathToOpen
 * last. The link between two runs is the text of recent.html itself, so writeHistoryRow and
 * readRecentPage must agree on its markers and line breaks.
 */
#include "server/CratefulPages.h"

#include "library/playlists/PlaylistFiles.h"
#include "library/records/MusicSource.h"
#include "library/text/Encodings.h"
#include "platform/DataFolder.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace sonavix {

namespace {

// Number of page folders, page0 to page9. The reader takes back one entry fewer, so that one
// number is free for the new result. RecentHistory::used has the same size and is indexed by these
// numbers.
constexpr int kHistoryPages = 10;
// Limits the table and the playlists of single songs; all.m3u is built from the full list of
// entries.
constexpr size_t kSongRows = 20;
// 4 MiB, the most that is read from recent.html. New rows stand at the top, so a cut at this size
// drops the oldest ones.
constexpr size_t kMaxRecentBytes = 4 << 20;
// What follows "<!--VERSION" in recent.html, with both spaces. updateCratefulRecentPage writes the
// same text as a literal; if the two differ, the next update reads back no entries and the history
// starts again empty.
constexpr std::string_view kVersionMark = " 1.0.1 ";

// The feature's logo, a 16 x 16 picture carried in the page itself.
constexpr std::string_view kLogo =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAOklEQVR42mP4TyJgQON"
    "r5Z9EQ/g0YKrG1MNAUDWaHgZiVCPrYSBSNVzPiNVAcrCSE3HkJA1yEh8xAAC2qQKrBVRySwAAAABJRU5ErkJggg==";

constexpr std::string_view kMeta = "<META NAME=\"author\" CONTENT=\"Sonavix\">";
constexpr std::string_view kCopyright = "<META NAME=\"copyright\" CONTENT=\"Sonavix\">";

constexpr std::string_view kAboutPage =
    "<HTML><HEAD>\n<META NAME=\"author\" CONTENT=\"Sonavix\">\n"
    "<META NAME=\"copyright\" CONTENT=\"Sonavix\">\n<TITLE>About Crateful</TITLE>\n"
    "</HEAD><BODY>\n<H3>About Crateful</H3>\n"
    "<P>Crateful suggests music that sounds like the songs, albums or artists you choose. "
    "It compares the acoustic analysis of your selection with the catalogue of a music "
    "source and lists the closest albums or songs.</P>\n"
    "<P>The list on the left keeps your last ten results; click one to see it again.</P>\n"
    "</BODY></HTML>\n";

// Only these become links or pictures: other schemes (javascript:, file:, data:) could run
// code or reach local files from the page.
bool isWebAddress(std::u16string_view address)
{
    const auto startsWith = [&](std::u16string_view prefix) {
        // An address that is just the prefix has no host and is refused too; this also keeps the
        // indexing below in range.
        if (address.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = address[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    if (!startsWith(u"http://") && !startsWith(u"https://"))
        return false;
    // The address lands inside one line of recent.html or of a playlist, both read line by line,
    // so a line break in it would split the entry.
    return std::none_of(address.begin(), address.end(), [](char16_t c) { return c < 0x20; });
}

// A page being built.
class Html {
public:
    // Copied as it stands, so this is for fixed markup and for strings made here, such as page
    // names and lengths.
    Html& raw(std::string_view text)
    {
        out_ << text;
        return *this;
    }
    // Escaped by writeHtmlText. Titles, descriptions and addresses go through here, inside
    // attribute values as well.
    Html& text(std::u16string_view text)
    {
        writeHtmlText(out_, text);
        return *this;
    }
    std::string take() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// True when the file could be opened and commit succeeded. Callers take this as the sign that the
// page exists.
bool saveFile(const std::string& path, std::string_view bytes)
{
    SavingFile file;
    if (!file.open(path))
        return false;
    file.write(bytes);
    return file.commit();
}

// Where a page and its playlists go.
struct PagePlace {
    std::string folder; // with a trailing '/'
    // The file that gets written, while open is the one the browser is sent to. For "page3" these
    // are page3/index.html and the frameset index.html one level up.
    std::string page;
    std::string open;
};

std::optional<PagePlace> pagePlace(const ServerSettings& settings, const std::string& pageName)
{
    // Without a page name there is no frameset, so the single page is both the file written and
    // the file to open.
    if (pageName.empty()) {
        const std::string work = privateWorkFolder();
        if (work.empty())
            return std::nullopt;
        const std::string page = work + "/kqz1.html";
        return PagePlace{work + "/", page, page};
    }
    const std::string base = cratefulFolder(settings);
    if (base.empty())
        return std::nullopt;
    const std::string folder = base + "/" + pageName + "/";
    // The error_code form does not throw, and the code is not examined: whether the place is
    // usable shows when the page is saved.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return PagePlace{folder, folder + "index.html", base + "/index.html"};
}

// Writes everything up to the end of the heading table and leaves BODY open for the caller to
// close. lineEnds changes just the line breaks in the markup, not what is displayed.
void writeHead(Html& html, const CratefulPageAddresses& addresses, const MusicSource* source,
               std::u16string_view description, bool lineEnds)
{
    const std::string_view end = lineEnds ? "\n" : "";
    html.raw("<HTML><HEAD>").raw(end);
    html.raw(kMeta).raw(end);
    html.raw(kCopyright).raw(end);
    html.raw("</HEAD><BODY>").raw(end);
    html.raw("<TABLE WIDTH=100%><TR><TD ALIGN=LEFT>").raw(end);
    html.raw("<P>Crateful has discovered the following music available at ");
    const std::u16string name = source ? source->name : std::u16string();
    if (source && isWebAddress(source->link)) {
        html.raw("<A TARGET=\"_top\" HREF=\"").text(source->link).raw("\">").text(name);
        html.raw("</A>");
    } else {
        html.text(name);
    }
    html.raw(" based on acoustic analysis of ").text(description).raw(".</P><BR>");
    html.raw("</TD>").raw(end);
    // The partner's logo belongs to source 2 alone and needs both its link and its picture;
    // otherwise the heading has a single cell.
    if (source && source->id == 2 && isWebAddress(addresses.partnerLink) &&
        isWebAddress(addresses.partnerLogo)) {
        html.raw("<TD VALIGN=TOP ALIGN=RIGHT><A TARGET=\"_top\" HREF=\"")
            .text(addresses.partnerLink)
            .raw("\"><IMG BORDER=0 ALT=\"\" SRC=\"")
            .text(addresses.partnerLogo)
            .raw("\"></A></TD>");
    }
    html.raw("</TR></TABLE>\n");
}

// Picture and title are linked separately, each when the album's link is a web address. An
// unusable picture address drops the picture but keeps the title.
void writeAlbumCell(Html& html, const CratefulEntry& entry, int sourceId)
{
    const bool linked = isWebAddress(entry.link);
    html.raw("<TD WIDTH=250 ALIGN=center VALIGN=top>");
    if (isWebAddress(entry.image)) {
        if (linked)
            html.raw("<a target=\"_top\" href=\"").text(entry.link).raw("\">");
        html.raw("<img border=0 ");
        // Covers from source 1 are forced to one size; those of other sources appear in their own.
        if (sourceId == 1)
            html.raw("height=200 width=200 ");
        html.raw("alt=\"").text(entry.title).raw("\" src=\"").text(entry.image).raw("\">");
        if (linked)
            html.raw("</a>");
        html.raw("<BR>");
    }
    html.raw("\n");
    if (linked)
        html.raw("<a target=\"_top\" href=\"").text(entry.link).raw("\">");
    html.text(entry.title);
    if (linked)
        html.raw("</a>");
    html.raw("\n");
    if (entry.artist)
        html.raw("<BR>by ").text(*entry.artist);
    html.raw("<BR></TD>");
}

// Album cells in rows of 4 (3 for source 1).
void writeAlbumRows(Html& html, std::span<const CratefulEntry> entries, int sourceId)
{
    const size_t perRow = sourceId == 1 ? 3 : 4;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Just breaks between rows are written here; the caller opens the first TR and closes the
        // last. Seven entries at 4 per row break before index 4, giving rows of 4 and 3.
        if (i > 0 && i % perRow == 0)
            html.raw("</TR><TR>");
        writeAlbumCell(html, entries[i], sourceId);
    }
}

// The open and close texts are raw tags put around the banner. Nothing is written, not even these
// tags, unless both addresses are web addresses.
void writeDownloadBanner(Html& html, const CratefulPageAddresses& addresses, std::string_view open,
                         std::string_view close)
{
    if (!isWebAddress(addresses.downloadPage) || !isWebAddress(addresses.downloadBanner))
        return;
    html.raw("<BR>").raw(open).raw("<a target=\"_top\" href=\"").text(addresses.downloadPage);
    html.raw("\"><img border=0 alt=\"Download iTunes\" src=\"").text(addresses.downloadBanner);
    html.raw("\"></a>").raw(close).raw(" ");
}

void writeSearchForm(Html& html, const CratefulPageAddresses& a)
{
    // The form needs its action, home link and logo together; if one is unusable, the whole form
    // is left out.
    if (!isWebAddress(a.searchAction) || !isWebAddress(a.searchHome) || !isWebAddress(a.searchLogo))
        return;
    html.raw("<center><FORM method=GET action=\"").text(a.searchAction).raw("\">");
    html.raw("<TABLE bgcolor=\"#FFFFFF\"><tr><td><A HREF=\"").text(a.searchHome);
    html.raw("\"><IMG SRC=\"").text(a.searchLogo);
    html.raw("\" border=\"0\" ALT=\"Google\" align=\"absmiddle\"></A>");
    html.raw("<INPUT TYPE=text name=q size=25 maxlength=255 value=\"\">");
    html.raw("<INPUT type=submit name=btnG VALUE=\"Google Search\">");
    html.raw("</td></tr></TABLE>").raw("</FORM>").raw("</center>");
}

// pathToOpen changes only after a successful save, so on failure the caller's value stays as it
// was.
bool writePage(std::string& pathToOpen, const PagePlace& place, const Html& html)
{
    if (!saveFile(place.page, html.take()))
        return false;
    pathToOpen = place.open;
    return true;
}

RecommendationEntry playlistEntry(const CratefulSongEntry& song)
{
    return RecommendationEntry{song.title, song.playLink, song.length};
}

// Minutes are not carried into hours: 185 gives "3:05" and 3725 gives "62:05". The caller passes
// positive lengths only, so the remainder is not negative.
std::string lengthText(int32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Text of the history as we wrote it: the references writeHtmlText makes turned back into
// characters; anything else stays as it stands.
std::u16string unescapeHtml(std::string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const size_t semicolon = text.find(';', i);
            // The longest reference to a valid character, "&#1114111;", has its semicolon 9 places
            // after the ampersand. The limit also keeps a stray ampersand from pairing with a
            // semicolon far along in the text.
            if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                const std::string_view name = text.substr(i + 1, semicolon - i - 1);
                char32_t c = 0;
                if (name == "lt")
                    c = '<';
                else if (name == "gt")
                    c = '>';
                else if (name == "amp")
                    c = '&';
                else if (name == "quot")
                    c = '"';
                else if (name.size() > 1 && name[0] == '#' &&
                         std::all_of(name.begin() + 1, name.end(),
                                     [](char d) { return d >= '0' && d <= '9'; })) {
                    // The distance limit above leaves at most 8 digits, so stoul cannot go out of
                    // range.
                    const unsigned long value = std::stoul(std::string(name.substr(1)));
                    // Zero, surrogate values and numbers above the Unicode range leave c at 0, and
                    // the reference is then kept as plain text.
                    if (value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                        c = static_cast<char32_t>(value);
                }
                if (c != 0) {
                    // Characters beyond 16 bits need a surrogate pair. For 0x1F3B5 the remainder
                    // is 0xF3B5, which splits into 0x3C and 0x3B5 and gives 0xD83C, 0xDFB5.
                    if (c > 0xFFFF) {
                        c -= 0x10000;
                        out += static_cast<char16_t>(0xD800 + (c >> 10));
                        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
                    } else {
                        out += static_cast<char16_t>(c);
                    }
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // Searching from i + 1 steps past an ampersand that was not a known reference, so the loop
        // moves on. Cutting at '&' cannot split a UTF-8 sequence, since that byte does not occur
        // inside one.
        const size_t next = std::min(text.find('&', i + 1), text.size());
        out += utf8ToWide(text.substr(i, next - i));
        i = next;
    }
    return out;
}

// The text after "name=" and its quote, up to the closing quote; end receives the position
// after the closing quote.
std::optional<std::string_view> quotedValue(std::string_view line, std::string_view name,
                                            size_t& end)
{
    // The match is case-sensitive and takes the first occurrence. The size test makes sure there
    // is a character left to examine as the quote.
    const size_t at = line.find(name);
    if (at == std::string_view::npos || at + name.size() >= line.size())
        return std::nullopt;
    const char quote = line[at + name.size()];
    if (quote != '"' && quote != '\'')
        return std::nullopt;
    const size_t start = at + name.size() + 1;
    // The closing quote must be the same kind as the opening one. The result is a view into line,
    // and end is set only on success.
    const size_t close = line.find(quote, start);
    if (close == std::string_view::npos)
        return std::nullopt;
    end = close + 1;
    return line.substr(start, close - start);
}

// "page%d/index.html" with a number from 0 to 9.
std::optional<int> pageOfLink(std::string_view link)
{
    // The length of 16 is 4 for "page", 1 for the digit and 11 for "/index.html"; testing it first
    // keeps link[4] in range. A number that passes can index RecentHistory::used directly.
    if (link.size() != 16 || link.substr(0, 4) != "page" || link[4] < '0' || link[4] > '9' ||
        link.substr(5) != "/index.html")
        return std::nullopt;
    return link[4] - '0';
}

// Clears what the page writers leave behind, because a new result with 5 songs would otherwise sit
// beside song6.m3u and later ones of the old result. Files with other names and sub-folders stay.
// If the folder cannot be opened, the loop has nothing to visit.
void removeOldPage(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        const bool ours = name == "index.html" || name == "all.m3u" ||
                          (name.starts_with("song") && name.ends_with(".m3u"));
        if (ours && item.is_regular_file(error))
            std::filesystem::remove(item.path(), error);
    }
}

// Writes one entry in the form readRecentPage expects: both markers at the start of a line,
// lower-case src= and href=, and the title on the marker's line. cellOpen must therefore end in a
// line break.
void writeHistoryRow(Html& html, std::string_view cellOpen, std::u16string_view icon,
                     std::string_view linkOpen, int page, std::u16string_view title)
{
    html.raw(cellOpen);
    html.raw("<!--SOURCE--><IMG src=\"");
    // An entry without an icon gets the logo. When it is read back, the logo's data: address fails
    // this test again, so the same logo is written in the next round.
    if (isWebAddress(icon))
        html.text(icon);
    else
        html.raw(kLogo);
    html.raw("\" alt=\"\" height=\"16\" width=\"16\" border=\"0\"></TD><TD>");
    html.raw("\n<!--LINK--><A href=\"page").raw(std::to_string(page)).raw("/index.html\" ");
    html.raw(linkOpen).raw(">").text(title).raw("</A></TD></TR>\n");
}

} // namespace

std::string cratefulFolder(const ServerSettings& settings)
{
    std::string folder = settings.cratefulFolder();
    // The result can be empty if dataFilePath gives an empty path, so the callers test for that
    // before using it.
    return folder.empty() ? dataFilePath("ideas") : folder;
}

RecentHistory readRecentPage(std::string_view text)
{
    RecentHistory history;
    // The icon stands on the line before its link, so these two carry it over from the SOURCE
    // marker to the next LINK marker.
    std::optional<std::u16string> icon;
    bool iconBroken = false;
    size_t start = 0;
    // Stopping at 9 entries is what lets the oldest result fall out and its page number come free.
    while (start < text.size() && history.entries.size() < kHistoryPages - 1) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        start = stop + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with("<!--VERSION")) {
            // The marker is 11 characters long, and the mark must follow at once. Text with no
            // version line at all is still read; only a different mark stops the loop.
            if (line.substr(11, kVersionMark.size()) != kVersionMark)
                break;
        } else if (line.starts_with("<!--SOURCE")) {
            size_t end = 0;
            const auto value = quotedValue(line, "src=", end);
            // A SOURCE line without a quoted address discards the entry that follows, whereas a
            // LINK line with no SOURCE before it is kept with an empty icon.
            iconBroken = !value;
            icon = value ? unescapeHtml(*value) : std::u16string();
        } else if (line.starts_with("<!--LINK")) {
            size_t end = 0;
            const auto link = quotedValue(line, "href=", end);
            const std::optional<int> page = link ? pageOfLink(*link) : std::nullopt;
            // The search starts after the href value because the marker's own "-->" has an earlier
            // '>'. Each step runs only if the one before succeeded, and npos at the end means the
            // line does not parse.
            const size_t open = page ? line.find('>', end) : std::string_view::npos;
            const size_t close =
                open != std::string_view::npos ? line.find('<', open + 1) : std::string_view::npos;
            if (close != std::string_view::npos && !iconBroken) {
                history.entries.push_back(
                    RecentEntry{icon.value_or(u""), *page,
                                unescapeHtml(line.substr(open + 1, close - open - 1))});
                history.used[*page] = true;
            }
            // Reset whether or not the entry was kept, so that a broken icon affects one entry and
            // an icon is not passed on to the next.
            icon.reset();
            iconBroken = false;
        }
    }
    return history;
}

std::string updateCratefulRecentPage(const ServerSettings& settings, const MusicSource* source,
                                     std::u16string_view description)
{
    namespace fs = std::filesystem;
    const std::string base = cratefulFolder(settings);
    if (base.empty())
        return {};
    std::error_code error;
    fs::create_directories(base, error);
    // An existing folder is as good as a new one, so the test is whether it is there now and not
    // what create_directories reported.
    if (!fs::is_directory(base, error))
        return {};
    const fs::path folder(base);
    // The frameset and about.html are written just once; a later change to their text does not
    // reach a folder that already has them.
    if (!fs::exists(folder / "index.html", error) &&
        !saveFile(folder / "index.html", "<FRAMESET COLS=\"172,*\">\n"
                                         "  <FRAME NORESIZE NAME=left SRC=recent.html>\n"
                                         "  <FRAME NORESIZE NAME=right>\n"
                                         "</FRAMESET>\n"))
        return {};
    if (!fs::exists(folder / "about.html", error) && !saveFile(folder / "about.html", kAboutPage))
        return {};

    std::string old;
    {
        std::ifstream in(folder / "recent.html", std::ios::binary);
        if (in) {
            old.resize(kMaxRecentBytes);
            in.read(old.data(), static_cast<std::streamsize>(old.size()));
            // Shrinks the buffer to what was really read. A file that cannot be opened leaves old
            // empty, which yields an empty history.
            old.resize(static_cast<size_t>(in.gcount()));
        }
    }
    const RecentHistory history = readRecentPage(old);
    int page = 0;
    // At most 9 numbers are in use, so one of the 10 is free. The tenth result finds 0 to 8 taken
    // and gets page9; the eleventh reads back pages 9 to 1, the entry for page0 is no longer among
    // them, and page0 is reused.
    while (page < kHistoryPages - 1 && history.used[page])
        ++page;
    const std::string pageName = "page" + std::to_string(page);

    Html html;
    html.raw("<HTML><HEAD>\n<!--VERSION 1.0.1 -->\n").raw(kMeta).raw("\n").raw(kCopyright);
    html.raw("\n<SCRIPT TYPE=\"text/javascript\" LANGUAGE=\"JavaScript\">\n");
    // Runs when the left frame loads and shows the new result in the right one, frames[1].
    // pageName is "page" and a digit, so it needs no escaping inside the script.
    html.raw("function foo() {\n");
    html.raw("window.parent.frames[1].document.location=\"").raw(pageName);
    html.raw("/index.html\";\n}\n</SCRIPT>\n");
    html.raw("</HEAD><BODY onload=\"foo()\" leftmargin=\"0\" marginheight=\"0\" "
             "marginwidth=\"0\" topmargin=\"0\">");
    html.raw("<TABLE width=\"170\" border=\"0\" cellspacing=\"4\" cellpadding=\"0\">\n");
    html.raw("<TR><TD align=left width=\"18\"><IMG src=\"").raw(kLogo);
    html.raw("\" alt=\"\" height=\"16\" width=\"16\" border=\"0\"></TD><TD>");
    html.raw("<A href=\"about.html\" target=\"right\">About Crateful</A></TD></TR>\n");
    html.raw("<TR><TD COLSPAN=2 HEIGHT=1> </TD></TR>\n");
    // The new result goes first. This order is what makes readRecentPage return the newest entries
    // and leave off the oldest.
    writeHistoryRow(html, "<TR><TD align=left width=\"18\">\n", source ? source->icon : u"",
                    "target=\"right\"", page, description);
    // Old entries are written again from their parsed form and keep their page numbers, since
    // their folders still hold those results.
    for (const RecentEntry& entry : history.entries) {
        html.raw("<TR><TD COLSPAN=2 HEIGHT=1> </TD></TR>\n");
        writeHistoryRow(html, "<TR><TD ALIGN=left width=\"18\">\n", entry.icon, "TARGET=\"right\"",
                        entry.page, entry.title);
    }
    html.raw("</TABLE>").raw("</BODY></HTML>\n");
    // The history is saved before the old page is cleared, so a failure here leaves the files in
    // the page folder untouched.
    if (!saveFile(folder / "recent.html", html.take()))
        return {};

    const fs::path pageFolder = folder / pageName;
    fs::create_directory(pageFolder, error);
    // symlink_status does not follow links, so a link in place of the page folder is refused and
    // removeOldPage does not delete files somewhere else.
    if (!fs::is_directory(fs::symlink_status(pageFolder, error)))
        return {};
    removeOldPage(pageFolder);
    return pageName;
}

bool writeCratefulAlbumPage(const ServerSettings& settings, std::string& pathToOpen,
                            const std::string& pageName, const MusicSource* source,
                            std::u16string_view description, std::span<const CratefulEntry> entries)
{
    const auto place = pagePlace(settings, pageName);
    if (!place)
        return false;
    // A null source counts as id 0, which matches none of the special cases for sources 1 to 4.
    const int sourceId = source ? source->id : 0;
    const CratefulPageAddresses addresses = settings.cratefulPageAddresses();
    Html html;
    writeHead(html, addresses, source, description, false);
    html.raw("<TABLE><TR>");
    // The limits fill whole rows: 18 is 6 rows of 3 for source 1, and 20 is 5 rows of 4 for the
    // others.
    writeAlbumRows(html, entries.first(std::min<size_t>(entries.size(), sourceId == 1 ? 18 : 20)),
                   sourceId);
    html.raw("</TR></TABLE>");
    if (sourceId == 3)
        writeDownloadBanner(html, addresses, "<center>", "</center>");
    html.raw("</BODY></HTML>\n");
    return writePage(pathToOpen, *place, html);
}

bool writeCratefulSongPage(const ServerSettings& settings, std::string& pathToOpen,
                           const std::string& pageName, const MusicSource* source,
                           std::u16string_view description,
                           std::span<const CratefulSongEntry> entries)
{
    const auto place = pagePlace(settings, pageName);
    if (!place)
        return false;
    const int sourceId = source ? source->id : 0;
    const CratefulPageAddresses addresses = settings.cratefulPageAddresses();
    Html html;
    writeHead(html, addresses, source, description, true);

    // Only songs with a web address can be played.
    std::vector<RecommendationEntry> playable;
    // Goes through all entries, not just the rows shown, so the full playlist can hold more songs
    // than the table.
    for (const CratefulSongEntry& song : entries) {
        if (isWebAddress(song.playLink))
            playable.push_back(playlistEntry(song));
    }
    writeM3u(utf8ToWide(place->folder + "all.m3u"), playable);
    if (sourceId != 3)
        html.raw("<CENTER><P><a href=\"all.m3u\">[Play All]</a></P></CENTER>");

    const auto rows = entries.first(std::min(entries.size(), kSongRows));
    // A column appears when at least one displayed row has a value for it. The same flags steer
    // the heading and the cells, which keeps the columns aligned.
    const bool lengths =
        std::any_of(rows.begin(), rows.end(), [](const auto& s) { return s.length > 0; });
    const bool genres =
        std::any_of(rows.begin(), rows.end(), [](const auto& s) { return !s.genre.empty(); });
    const bool albums =
        std::any_of(rows.begin(), rows.end(), [](const auto& s) { return s.album.has_value(); });
    html.raw("<CENTER><TABLE>");
    html.raw("<TR BGCOLOR=aebeee><TD> </TD><TD><B>Title</B></TD><TD><B>Artist</B></TD>");
    if (lengths)
        html.raw("<TD><B>Length</B></TD>");
    if (genres)
        html.raw("<TD><B>Genre</B></TD>");
    html.raw(albums ? "<TD><B>Album</B></TD></TR>" : "</TR>");

    std::vector<CratefulEntry> usedAlbums;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CratefulSongEntry& song = rows[i];
        // Counts from 1 and names both the playlist file and the link to it, so the first row goes
        // with song1.m3u. A row without a playable address gets no file, and later rows keep their
        // numbers.
        const std::string number = std::to_string(i + 1);
        const bool playableSong = isWebAddress(song.playLink);
        if (playableSong) {
            const RecommendationEntry one[] = {playlistEntry(song)};
            writeM3u(utf8ToWide(place->folder + "song" + number + ".m3u"), one);
        }
        // Albums count as the same when their links are equal. The first one met is kept, so the
        // list below the table follows the order of the songs.
        if (song.album && std::none_of(usedAlbums.begin(), usedAlbums.end(),
                                       [&](const auto& a) { return a.link == song.album->link; }))
            usedAlbums.push_back(*song.album);
        html.raw((i + 1) % 2 == 0 ? "<TR BGCOLOR=cecece>" : "<TR>");
        // A song without a web address gets an empty cell. Source 3 links straight to the song's
        // address, while the others link to the playlist by a relative name, which works because
        // page and playlists share a folder.
        if (!playableSong) {
            html.raw("<TD> </TD>");
        } else if (sourceId == 3) {
            html.raw("<TD><a href=\"").text(song.playLink).raw("\">");
            if (isWebAddress(addresses.songButton))
                html.raw("<img border=0 alt=\"\" src=\"").text(addresses.songButton).raw("\">");
            else
                html.raw("[Play]");
            html.raw("</a></TD>");
        } else {
            html.raw("<TD><a href=\"song").raw(number).raw(".m3u\">[Play]</a></TD>");
        }
        html.raw("<TD>").text(song.title).raw("</TD><TD>").text(song.artist).raw("</TD>");
        if (lengths)
            html.raw("<TD>")
                .raw(song.length > 0 ? lengthText(song.length) : " &nbsp; ")
                .raw("</TD>");
        if (genres)
            html.raw("<TD>").text(song.genre).raw("</TD>");
        // A row without an album still needs a cell once the column exists. An album whose link is
        // no web address shows its title as plain text.
        if (albums) {
            html.raw("<TD>");
            if (!song.album)
                html.raw(" &nbsp; ");
            else if (isWebAddress(song.album->link))
                html.raw("<a target=\"_top\" href=\"")
                    .text(song.album->link)
                    .raw("\">")
                    .text(song.album->title)
                    .raw("</a>");
            else
                html.text(song.album->title);
            html.raw("</TD>");
        }
        html.raw("</TR>");
    }
    html.raw("</TABLE></CENTER>");
    if (!usedAlbums.empty()) {
        html.raw("<P>Albums which were used to create this list:</P>");
        html.raw("<CENTER><TABLE><TR>");
        writeAlbumRows(html, usedAlbums, sourceId);
        html.raw("</TR></TABLE></CENTER>");
    }
    if (sourceId == 3)
        writeDownloadBanner(html, addresses, "<CENTER>", "</CENTER>");
    if (sourceId == 4)
        writeSearchForm(html, addresses);
    html.raw("</BODY></HTML>\n");
    // The page is saved after its playlists have been written, so the files it links to are dealt
    // with before pathToOpen is handed out.
    return writePage(pathToOpen, *place, html);
}

} // namespace sonavix
