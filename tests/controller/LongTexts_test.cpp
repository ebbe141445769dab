// Texts longer than the library cache's fields hold (a 16-bit byte count of modified UTF-8):
// whichever way a song or a playlist file enters the library, the library keeps the start of
// each text that the cache holds, so that every save succeeds.
#include "controller/AddSongs.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatching.h"
#include "controller/Preferences.h"
#include "controller/WatchedFiles.h"
#include "library/Album.h"
#include "library/Library.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tags/MediaFileFactory.h"
#include "tests/controller/ClientFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLength = 70000;

std::u16string padded(std::u16string text)
{
    text.resize(kLength, u'z');
    return text;
}

// 65535 bytes hold the letters and the two-byte e-acute; the euro sign's three bytes are over.
std::u16string longTitle(char16_t letter)
{
    return padded(std::u16string(65533, letter) + u"\u00e9\u20ac");
}
std::u16string cutTitle(char16_t letter)
{
    return std::u16string(65533, letter) + u"\u00e9";
}
// The surrogate pair straddles the limit: it goes as a whole.
std::u16string longAlbum(char16_t letter)
{
    return padded(std::u16string(65532, letter) + u"\U0001F600");
}
std::u16string cutAlbum(char16_t letter)
{
    return std::u16string(65532, letter);
}
// An absolute path line: the euro sign ends the field exactly, the e-acute is over.
std::u16string longLine(char16_t letter)
{
    return padded(u"/" + std::u16string(65531, letter) + u"\u20ac\u00e9");
}
std::u16string cutLine(char16_t letter)
{
    return u"/" + std::u16string(65531, letter) + u"\u20ac";
}

class LongTextsTest : public ClientFixture {
protected:
    void SetUp() override
    {
        client.options().noAuto = true;
        client.settings.library.addM3uPlaylists = true;
        client.preferencesFile().preferences().offerWatchFolder = false;
        library->setCachePath(cache().u16string());
        bind();
    }

    fs::path cache() const { return home / "library.vxlib"; }

    // A folder with one song whose title and album are too long, and a playlist file with one
    // line that is too long.
    fs::path makeFolder(const std::string& name, char16_t letter)
    {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        writeFile(folder / "song.mp3",
                  join({id3Tag(4, {id3Frame("TIT2", utf8(wideToUtf8(longTitle(letter))), 4),
                                   id3Frame("TALB", utf8(wideToUtf8(longAlbum(letter))), 4)}),
                        mpegFrames(20)}));
        std::ofstream(folder / "list.m3u") << wideToUtf8(longLine(letter)) << "\n";
        return folder;
    }

    // The folder's song and playlist, cut, in the library; then the same after a save and a
    // load of the cache.
    void expectSavedAndCut(const fs::path& folder, char16_t letter)
    {
        expectCut(*lib, folder, letter);
        ASSERT_TRUE(lib->saveReplacing());
        ASSERT_FALSE(lib->dirty);
        const std::unique_ptr<Library> loaded = Library::load(cache().u16string(), false);
        ASSERT_TRUE(loaded);
        expectCut(*loaded, folder, letter);
    }

    static void expectCut(const Library& library, const fs::path& folder, char16_t letter)
    {
        const std::u16string songPath = (folder / "song.mp3").u16string();
        const Song* song = nullptr;
        for (size_t i = 0; i < library.songCount(); ++i)
            if (library.songAt(i)->fullPath() == songPath)
                song = library.songAt(i);
        ASSERT_NE(song, nullptr) << wideToUtf8(songPath);
        EXPECT_TRUE(song->title == cutTitle(letter)) << song->title.size();
        ASSERT_NE(song->album(), nullptr);
        EXPECT_TRUE(song->album()->name == cutAlbum(letter)) << song->album()->name.size();
        const UserPlaylist* list = library.findPlaylistByPath((folder / "list.m3u").u16string());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->entries().size(), 1u);
        EXPECT_TRUE(list->entries()[0].path == cutLine(letter)) << list->entries()[0].path.size();
    }

    TempDir home;
};

TEST_F(LongTextsTest, ScanAddSongsAndWatchedFolderKeepWhatTheCacheHoldsAndEverySaveSucceeds)
{
    // The file keeps its full tag: only the library's copy is cut.
    const fs::path scanned = makeFolder("scanned", u'a');
    const ScanOptions options = scanOptions(client.settings.library, client.settings.tags);
    EXPECT_TRUE(addPath(*lib, scanned.u16string(), nullptr, options));
    expectSavedAndCut(scanned, u'a');

    const fs::path added = makeFolder("added", u'b');
    dialogs.texts.push_back(added.u16string());
    client.adding().addSongsFromFolder();
    queue.drain();
    expectSavedAndCut(added, u'b');

    const fs::path watched = makeFolder("watched", u'c');
    for (const char* name : {"song.mp3", "list.m3u"})
        client.watching().receiveWatchMessage(
            {WatchCode::NewFile, (watched / name).u16string(), {}});
    queue.drain();
    expectSavedAndCut(watched, u'c');

    // Everything is still there after the later saves.
    const std::unique_ptr<Library> last = Library::load(cache().u16string(), false);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->songCount(), 3u);
    const std::unique_ptr<MediaFile> file =
        createMediaFile((scanned / "song.mp3").u16string(), true, client.settings.tags);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->getTitle() == longTitle(u'a'));
}

} // namespace
} // namespace sonavix::test
