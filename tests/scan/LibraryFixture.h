/*
 * Gives each test a library over its own temporary folder, a listener that records calls, and
 * helpers that write small files and find their songs again. Tests name files relative to that
 * folder: at() makes a filesystem path of the name and wide() the UTF-16 form the library takes.
 * The mp3 and wav writers return that wide form, so their result can go straight into addPath.
 * Writing to a name again replaces the file, which is how tests imitate an edit.
 */
#pragma once

#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tests/library/SongMaker.h"
#include "tests/support/AsfBuilder.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"
#include "tests/tags/VorbisBuilder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavix::test {

// A library over a temporary music folder of small MP3 and WAV files.
class LibraryFiles : public testing::Test {
protected:
    // The body runs after the members are built, so the library and the listener both exist by
    // now.
    LibraryFiles() { library.setListener(&listener); }

    std::filesystem::path at(const std::string& relative) const { return dir / relative; }
    std::u16string wide(const std::string& relative) const
    {
        return utf8ToWide(at(relative).string());
    }
    std::u16string root() const { return utf8ToWide(dir.path().string()); }

    // An MP3 file with an ID3v2.3 tag of the frames (none: no tag at all).
    std::u16string mp3(const std::string& relative, const std::vector<Bytes>& frames = {})
    {
        std::filesystem::create_directories(at(relative).parent_path());
        writeFile(at(relative),
                  join({frames.empty() ? Bytes{} : id3Tag(3, frames), mpegFrames(40)}));
        return wide(relative);
    }

    std::u16string wav(const std::string& relative)
    {
        std::filesystem::create_directories(at(relative).parent_path());
        writeFile(at(relative), wavFile(8000, 1, Bytes(1600)));
        return wide(relative);
    }

    // A small readable song of each format under the folder: a.ogg, b.flac, c.mp3, d.WMA,
    // e.asf and f.wav.
    void songOfEachFormat(const std::string& folder)
    {
        // The names are appended to the folder as it stands, so it has to end with a slash: "m/"
        // gives "m/a.ogg".
        std::filesystem::create_directories(at(folder));
        OggDraft ogg;
        ogg.frames = 4410;
        writeFile(at(folder + "a.ogg"), encodeOggVorbis(ogg));
        FlacDraft flac;
        flac.frames = 4410;
        encodeFlac(at(folder + "b.flac"), flac);
        mp3(folder + "c.mp3");
        // The upper-case suffix lets tests see that case does not matter.
        writeFile(at(folder + "d.WMA"), AsfBuilder().file());
        writeFile(at(folder + "e.asf"), AsfBuilder().file());
        wav(folder + "f.wav");
    }

    void text(const std::string& relative, const std::string& content)
    {
        std::filesystem::create_directories(at(relative).parent_path());
        writeFile(at(relative), bytesOf(content));
    }

    // Moves the file's modification time on, as an edit by another program would.
    void touchLater(const std::string& relative, int seconds = 10)
    {
        // The new time counts from the file's present one and not from now, so it differs by whole
        // seconds even when two writes follow closely.
        const auto path = at(relative);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                                   std::chrono::seconds(seconds));
    }

    // Seconds since 1970.
    int64_t mtimeOf(const std::string& relative) const
    {
        // The filesystem clock may count from another epoch, so its time is converted to the
        // system clock first.
        const auto time =
            std::chrono::file_clock::to_sys(std::filesystem::last_write_time(at(relative)));
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    }

    // Gives null when the library has no song for the file. The library looks it up by folder and
    // name separately, the folder without a trailing slash.
    FileSong* songAt(const std::string& relative) const
    {
        const auto path = at(relative);
        return library.findSongByFile(utf8ToWide(path.parent_path().string()),
                                      utf8ToWide(path.filename().string()));
    }

    // Titles come in the library's own order, which tests compare exactly.
    std::vector<std::u16string> titles() const
    {
        std::vector<std::u16string> out;
        for (size_t i = 0; i < library.songCount(); ++i)
            out.push_back(library.songAt(i)->title);
        return out;
    }

    // The order of these members matters. The library is built last, from the settings, and
    // destroyed first, so the settings, the folder and the listener outlive it.
    ViewSettings settings{ArtistView::Contributors};
    ScanOptions options;
    TempDir dir;
    RecordingListener listener;
    Library library{settings};
};

} // namespace sonavix::test
