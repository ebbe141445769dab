// vxtag: reads and writes a song file's tags through the tag interface, for looking into
// files and for tests against other programs. Its commands are kUsage below, which
// "vxtag --help" prints.

#include "library/core/PayloadPrefixes.h"
#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tags/TagHelpers.h"
#include "tags/WMAReader.h"
#include "tools/ToolUsage.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace sonavix;

namespace {

constexpr char kUsage[] =
    "usage: vxtag read FILE                   every field as field=value, one a line, in UTF-8\n"
    "       vxtag write FILE field=value ...  sets the fields and saves; exit status 1 when\n"
    "                                         the save fails\n"
    "Fields: title artist album genre composer lyricist orchestra conductor lyrics year\n"
    "track picture analysis print; read also gives length duration bitrate, and protected=1\n"
    "or protected=0 for Windows Media files.\n"
    "Values escape '\\' as \"\\\\\", a line feed as \"\\n\" and a carriage return as \"\\r\" (in\n"
    "both directions). analysis and print are the base64 text of the payloads (after their\n"
    "prefix); picture reads as \"MIME-type byte-count\" and is written from an image file's\n"
    "path.\n"
    "Exit status 1 when the file cannot be read or a field was not taken, 2 for wrong usage,\n"
    "a field that cannot be written or a file without a tag reader.\n";

// The encoded text of a payload: what follows its prefix and the zero byte after it.
std::string payloadText(std::span<const uint8_t> data, std::string_view prefix)
{
    std::string text(data.begin(), data.end());
    // Data without the prefix is returned whole. After the prefix at most one zero byte is
    // dropped, so the prefix, a zero and "abc" give "abc", and so do the prefix and "abc" alone.
    if (text.starts_with(prefix)) {
        text.erase(0, prefix.size());
        if (!text.empty() && text[0] == '\0')
            text.erase(0, 1);
    }
    return text;
}

// The reverse of payloadText: the prefix, a zero byte if asked for, then the text. The flag is
// needed because payloadText drops that byte without telling whether it was there.
std::vector<uint8_t> payloadBlock(std::string_view prefix, bool zeroAfterPrefix,
                                  std::string_view text)
{
    std::vector<uint8_t> block(prefix.begin(), prefix.end());
    if (zeroAfterPrefix)
        block.push_back(0);
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

void line(const char* field, std::string_view value)
{
    // The escaping keeps a value with line breaks, such as lyrics, on one output line, so a reader
    // can split the output at line feeds.
    std::printf("%s=%s\n", field, escapeLineBreaks(value).c_str());
}

void line(const char* field, const std::u16string& value)
{
    // The UTF-8 string selects the string_view overload above, which does the escaping and the
    // printing.
    line(field, wideToUtf8(value));
}

int readTags(const MediaFile& file)
{
    // Fields without a value are printed too, as "title=", so the caller finds the same names for
    // each file of a kind.
    line("title", file.getTitle());
    line("artist", file.getArtist());
    line("album", file.getAlbum());
    line("genre", file.getGenre());
    line("composer", file.getComposer());
    line("lyricist", file.getLyricist());
    line("orchestra", file.getOrchestra());
    line("conductor", file.getConductor());
    line("lyrics", file.getLyrics());
    line("year", file.getYearText());
    line("track", file.getTrackText());
    // Only ID3 tags keep the song's length as a field of its own.
    const auto* id3 = dynamic_cast<const ID3Reader*>(&file);
    // For other readers the cast gives null and the field is printed empty.
    line("length", id3 ? id3->getLengthText() : std::u16string());
    line("duration", std::to_string(file.getDuration()));
    line("bitrate", std::to_string(file.getBitrate()));
    std::span<const uint8_t> data;
    bool zero = false;
    // The zero flag is only needed to make the call here, as payloadText looks for the zero byte
    // itself.
    line("analysis", file.getAnalysisData(data, zero) ? payloadText(data, kAnalysisPayloadPrefix)
                                                      : std::string());
    line("print", file.getFingerprintData(data, zero) ? payloadText(data, kPrintPayloadPrefix)
                                                      : std::string());
    std::string mime;
    // The call fills mime as well as returning the bytes, so it has to come before the line is put
    // together. A JPEG of 20480 bytes would read as "image/jpeg 20480".
    const std::vector<uint8_t> picture = file.getPicture(mime);
    line("picture", picture.empty() ? std::string() : mime + " " + std::to_string(picture.size()));
    // Only Windows Media files can be protected.
    if (const auto* wma = dynamic_cast<const WMAReader*>(&file))
        line("protected", wma->isProtected() ? "1" : "0");
    return 0;
}

// Returns the exit status. The assignments are applied in order and saveChanges is called once
// after the last, so a wrong or refused one returns before that call.
int writeTags(MediaFile& file, int count, char** assignments)
{
    using Setter = std::function<bool(MediaFile&, std::u16string)>;
    // Each field name is paired with the MediaFile member that takes it, so a new text field needs
    // only an entry here and its mention in kUsage. The value given to "picture" is a path. The
    // two payload fields are handled apart below because they are set as bytes.
    const std::pair<std::string_view, Setter> setters[] = {
        {"title", &MediaFile::setTitle},         {"artist", &MediaFile::setArtist},
        {"album", &MediaFile::setAlbum},         {"genre", &MediaFile::setGenre},
        {"composer", &MediaFile::setComposer},   {"lyricist", &MediaFile::setLyricist},
        {"orchestra", &MediaFile::setOrchestra}, {"conductor", &MediaFile::setConductor},
        {"lyrics", &MediaFile::setLyrics},       {"year", &MediaFile::setYearText},
        {"track", &MediaFile::setTrackText},     {"picture", &MediaFile::setPictureFromFile},
    };
    for (int i = 0; i < count; ++i) {
        const std::string_view assignment = assignments[i];
        // Only the first "=" separates, so "title=a=b" sets the title to "a=b". This also keeps
        // the "=" padding of base64 text in the value.
        const size_t equals = assignment.find('=');
        if (equals == std::string_view::npos) {
            std::fprintf(stderr, "vxtag: expected field=value, got \"%s\"\n", assignments[i]);
            return 2;
        }
        const std::string_view field = assignment.substr(0, equals);
        // Undoes the escaping of the read command, so a text value printed by "read" can be passed
        // back to "write" unchanged.
        const std::string value = unescapeLineBreaks(assignment.substr(equals + 1));
        // Two flags, because the outcomes have different exit statuses: a field that is not known
        // gives 2, a known one that the file's tags refuse gives 1.
        bool done = false;
        bool known = false;
        for (const auto& [name, set] : setters) {
            if (name == field) {
                known = true;
                done = set(file, utf8ToWide(value));
            }
        }
        if (field == "analysis" || field == "print") {
            known = true;
            std::span<const uint8_t> ignored;
            bool zero = false;
            if (field == "analysis") {
                // Called only for the zero flag: the new payload is written with or without the
                // zero byte, as the call reports it for the present one. The flag starts as false
                // in case the call leaves it alone.
                file.getAnalysisData(ignored, zero);
                done = file.setAnalysisData(payloadBlock(kAnalysisPayloadPrefix, zero, value));
            } else {
                file.getFingerprintData(ignored, zero);
                done = file.setFingerprintData(payloadBlock(kPrintPayloadPrefix, zero, value));
            }
        }
        if (!known) {
            // A string_view has no terminating zero, so its length goes along as the precision,
            // which printf expects as an int.
            std::fprintf(stderr, "vxtag: %.*s cannot be written\n", static_cast<int>(field.size()),
                         field.data());
            return 2;
        }
        if (!done) {
            std::fprintf(stderr, "vxtag: %.*s was not taken\n", static_cast<int>(field.size()),
                         field.data());
            return 1;
        }
    }
    if (!file.saveChanges()) {
        std::fprintf(stderr, "vxtag: saving %s failed\n", wideToUtf8(file.getPath()).c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    // With fewer than three words the command stays empty and fails the next check, so argv[2] is
    // not touched below unless it exists.
    const std::string command = argc >= 3 ? argv[1] : "";
    // "read" takes exactly one file. "write" without assignments passes and goes straight on to
    // the save.
    if ((command != "read" || argc != 3) && command != "write")
        return tools::wrongUsage(kUsage);
    // Checked before a reader is made, so an unreadable file ends with 1 and is not reported as
    // one without a tag reader, which ends with 2.
    if (::access(argv[2], R_OK) != 0) {
        std::fprintf(stderr, "vxtag: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::u16string path = utf8ToWide(argv[2]);
    // The second argument is true only for "write", the one command that changes the file.
    auto file = createMediaFile(path, command == "write");
    if (!file) {
        std::fprintf(stderr, "vxtag: no tag reader for %s\n", argv[2]);
        return 2;
    }
    // The assignments start at the fourth word: "vxtag write a.mp3 title=X year=1999" has an argc
    // of 5 and passes 2 of them.
    return command == "read" ? readTags(*file) : writeTags(*file, argc - 3, argv + 3);
}
