// The library report: a small HTML page with the library's song count, disk space and playing
// time and its albums by artist.
#include "controller/LibraryReport.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/text/Encodings.h"
#include "library/text/LocaleFormat.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "players/OtherPrograms.h"

#include <sstream>
#include <sys/stat.h>

namespace sonavix {

namespace {

// "1,024MB", "1GB", "1.5GB": megabytes up to 1024, above that gigabytes with one decimal
// when it is not 0.
std::u16string diskSpaceText(int64_t bytes)
{
    // Whole megabytes, rounded down, so anything under one megabyte shows as 0MB.
    const int64_t megabytes = bytes / 1048576;
    if (megabytes <= 1024)
        return formatInteger(static_cast<int32_t>(megabytes)) + u"MB";
    std::u16string text = formatInteger(static_cast<int32_t>(megabytes / 1024));
    // The tenth is cut off, not rounded: 1536 megabytes leave 512, and 512 * 10 / 1024 gives 5,
    // hence "1.5GB". For 1025 megabytes the tenth is 0 and the text is "1GB".
    const int64_t decimal = (megabytes % 1024) * 10 / 1024;
    if (decimal != 0)
        text += u"." + utf8ToWide(std::to_string(decimal));
    return text + u"GB";
}

// "60 min", "1:01 hr".
std::u16string playingTimeText(int64_t seconds)
{
    // Seconds are dropped, and exactly 60 minutes still counts as minutes: 3600 seconds give "60
    // min", 3660 give 61 minutes and so "1:01 hr".
    const int64_t minutes = seconds / 60;
    if (minutes <= 60)
        return utf8ToWide(std::to_string(minutes)) + u" min";
    const int64_t rest = minutes % 60;
    return formatInteger(static_cast<int32_t>(minutes / 60)) + u":" + (rest < 10 ? u"0" : u"") +
           utf8ToWide(std::to_string(rest)) + u" hr";
}

// Only the value passes through writeHtmlText. The caption goes out as it stands, so it must be
// plain text without markup characters.
void writeRow(std::ostream& out, const char* caption, std::u16string_view value)
{
    out << "<TR><TD>" << caption << "</TD><TD>";
    writeHtmlText(out, value);
    out << "</TD></TR>\n";
}

// The default extension of the save chooser: a name without one gets ".htm".
std::u16string withDefaultExtension(std::u16string path)
{
    // A dot counts as an extension only after the last slash: "/my.music/report" has its dot in
    // the folder name and still becomes "/my.music/report.htm".
    const size_t slash = path.rfind(u'/');
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        path += u".htm";
    return path;
}

} // namespace

void LibraryReport::saveReport()
{
    try {
        // A library without songs is reported before any chooser opens, so the user is not asked
        // for a name in vain.
        if (!client_.shownLibrary() || client_.shownLibrary()->songCount() == 0) {
            client_.showMessage(texts::libraryEmpty.text());
            return;
        }
        if (!client_.dialogs())
            return;
        const std::u16string filter = texts::allFiles.text() + u" (*.*);;" +
                                      formatLocalized(texts::filesOfType, u"HTML") + u" (*.htm)";
        std::optional<std::u16string> chosen =
            client_.dialogs()->chooseFile(texts::saveReportTitle.text(), filter, true);
        if (!chosen || chosen->empty())
            return;
        const std::u16string path = withDefaultExtension(std::move(*chosen));
        // The check uses the name with its extension added, as that is the file written. A name
        // that stat cannot find needs no question.
        struct stat info {};
        if (::stat(wideToUtf8(path).c_str(), &info) == 0 &&
            !client_.askYesNo(texts::fileExists.text()))
            return;
        if (!writeReport(path)) {
            client_.showMessage(texts::reportError.text());
            return;
        }
        // Asked only once the report has been written, so a failed save never offers a file to
        // view.
        if (client_.askYesNo(texts::viewReport.text()))
            execute(path, u".html", PlayerChoice{});
    } catch (...) {
        // The command ends here on any exception: it is logged and does not reach the caller.
        logTrappedException(u"saveReport");
    }
}

bool LibraryReport::writeReport(const std::u16string& path)
{
    if (!client_.shownLibrary())
        return false;
    const Library& library = *client_.shownLibrary();
    std::ostringstream out;
    out << "<HTML><HEAD><TITLE>Sonavix Mixer Library Report</TITLE></HEAD><BODY>"
           "<H1>Sonavix Mixer Library Report</H1>";
    // Sums are kept in 64 bits, since the bytes of a library soon pass the 32-bit range. Excluded
    // songs add to none of the three.
    int64_t count = 0;
    int64_t bytes = 0;
    int64_t seconds = 0;
    for (size_t i = 0; i < library.songCount(); ++i) {
        const Song& song = *library.songAt(i);
        if (song.isExcluded())
            continue;
        ++count;
        bytes += song.size;
        seconds += song.seconds;
    }
    out << "<TABLE>\n";
    writeRow(out, "Songs", formatInteger(static_cast<int32_t>(count)));
    writeRow(out, "Disk space", diskSpaceText(bytes));
    writeRow(out, "Time", playingTimeText(seconds));
    out << "</TABLE>\n<H2>Albums by Artist</H2>\n";

    for (size_t i = 0; i < library.artistCount(); ++i) {
        const Artist* artist = library.artistAt(i);
        if (artist->isHidden())
            continue;
        // The artist's name is held back until a first album qualifies, so an artist with only
        // hidden or "Miscellaneous" albums leaves no heading.
        bool named = false;
        const Album* previous = nullptr;
        bool previousWhole = false;
        for (const Album* album : artist->albums()) {
            if (album->hidden || equalsCaseBlind(album->name, u"Miscellaneous"))
                continue;
            // n is the number of songs on the album and k the number by this artist. With 3 of 12
            // the line ends in " (3 of 12)"; when both are equal the album is whole and shows no
            // count.
            const size_t n = album->songs().size();
            size_t k = 0;
            for (const Song* song : album->songs())
                k += song->artist == artist ? 1 : 0;
            const bool whole = k == n;
            // Albums of one name split by folder are listed once when the artist has them
            // whole.
            if (previous && previous->name == album->name && previousWhole && whole)
                continue;
            if (!named) {
                out << "<B>";
                writeHtmlText(out, artist->name);
                out << "</B><BR>\n";
                named = true;
            }
            out << "&nbsp;&nbsp;&nbsp;&nbsp;";
            writeHtmlText(out, album->name);
            if (!whole)
                out << " (" << k << " of " << n << ")";
            out << "<BR>\n";
            // Only a listed album becomes the previous one. The comparison looks back a single
            // step, so it merges albums of one name only when they follow each other in the
            // artist's list. A partly owned one is listed every time, with its own count.
            previous = album;
            previousWhole = whole;
        }
    }
    out << "</BODY></HTML>";

    // The page is complete in memory before the file is opened, so an exception while it is being
    // built leaves an existing report untouched. Success is what commit returns.
    SavingFile file;
    if (!file.open(wideToUtf8(path)))
        return false;
    file.write(out.str());
    return file.commit();
}

} // namespace sonavix
