// Devices in the controller, publishing reports and the playlist entries of the source tree.
#include "ClientFixture.h"
#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/DeviceOps.h"
#include "controller/SourceTree.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "tests/devices/DeviceFixture.h"
#include "tests/library/FakeDevice.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

TEST(DeviceFolders, OverlapIsDecidedByWholePathComponents)
{
    using Overlap = DeviceOps::FolderOverlap;
    // The overlap is told from the chosen folder's side: Inside when it is the device's folder or
    // lies below it, Contains when it lies above. A trailing slash makes no difference, but letter
    // case does, and /d/Music2 is a neighbour although it begins with the same characters.
    struct Case {
        const char16_t* chosen;
        Overlap overlap;
    } cases[] = {
        {u"/d/Music", Overlap::Inside},      {u"/d/Music/", Overlap::Inside},
        {u"/d/Music/Rock", Overlap::Inside}, {u"/d", Overlap::Contains},
        {u"/", Overlap::Contains},           {u"/d/Music2", Overlap::None},
        {u"/d/Mus", Overlap::None},          {u"/d/Music 2/Rock", Overlap::None},
        {u"/d/Other", Overlap::None},        {u"/d/music", Overlap::None},
        {u"/e/Music", Overlap::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceOps::deviceFolderOverlap(c.chosen, u"/d/Music"), c.overlap)
            << wideToUtf8(c.chosen);
    // The root already ends in the separator. Adding another to build a prefix would give "//",
    // which /d/Music does not start with, so the root needs its own check.
    EXPECT_EQ(DeviceOps::deviceFolderOverlap(u"/d/Music", u"/"), Overlap::Inside);
}

// A device that takes every file except those named "refuse...", and fails to copy those
// named "fail...".
class PublishingDevice : public FakeDevice {
public:
    explicit PublishingDevice(DeviceFactory& kind) : FakeDevice(kind)
    {
        // The device gets an empty library of its own and counts as connected from the start, so
        // publishing can add songs to it with no real device behind it.
        setEngine(std::make_unique<Library>());
        connected = true;
    }
    bool acceptsFile(std::u16string_view path) const override
    {
        return path.find(u"/refuse") == std::u16string_view::npos;
    }
    bool acceptsSong(const Song&) const override { return true; }
    // Null is how a failed copy is reported. A success adds a song under /device, so /in/c.mp3
    // becomes /device/in/c.mp3, the form that the playlist test below looks for. The slash in the
    // pattern ties "fail" to the start of a file or folder name.
    Song* publishFile(const std::u16string& path, LibraryListener*) override
    {
        if (path.find(u"/fail") != std::u16string::npos)
            return nullptr;
        return addSong(*engine(), {.path = u"/device" + path, .title = path});
    }
    // Goes through publishFile so that a song from a library fails by the same name rule as a
    // dropped file.
    Song* publishSong(Song& song, LibraryListener* listener) override
    {
        return publishFile(song.fullPath(), listener);
    }
    bool savePlaylist(UserPlaylist&) override { return saves; }
    bool saves = true;
};

class Publishing : public ClientFixture {
protected:
    void SetUp() override
    {
        bind();
        device = std::make_shared<PublishingDevice>(kind);
        client.programDevices().registry.addDevice(device);
    }
    void TearDown() override
    {
        // The client may still show the device's library, which the device owns. It is switched
        // back to the main library first, then the device leaves the registry, and only then is
        // the last reference here dropped; another order could leave the client on a library that
        // is gone.
        client.setLibrary(client.mainLibrary());
        client.programDevices().registry.takeOut(device.get());
        device.reset();
    }

    // Numbers the files from 0: paths("fail", 2) gives /in/fail0.mp3 and /in/fail1.mp3.
    static std::vector<std::u16string> paths(const char* stem, int count)
    {
        std::vector<std::u16string> made;
        for (int i = 0; i < count; ++i)
            made.push_back(u"/in/" + utf8ToWide(stem) + utf8ToWide(std::to_string(i)) + u".mp3");
        return made;
    }

    // Declared before the device because the device is built with a reference to it. Members are
    // destroyed in reverse order, so the factory outlives the device.
    FakeDeviceFactory kind{client.programDevices().registry};
    std::shared_ptr<PublishingDevice> device;
};

TEST_F(Publishing, OnlyTheFirstReportThatAppliesIsShown)
{
    const auto join = [](std::vector<std::u16string> a, const std::vector<std::u16string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Failures come before refusals, and one report hides the other. Nine failures fit a plain
    // message: two line feeds after the heading and one for each path make 11. Ten go to the long
    // message, whose heading has none, so 10. One failure with two refusals lists just the
    // failure, 2 + 1 = 3. When every file is refused, a fixed sentence without paths is shown.
    struct Case {
        std::vector<std::u16string> dropped;
        std::string operation; // the one dialog call
        std::u16string start;  // how its text starts
        size_t lines;          // line feeds in it
    } cases[] = {
        {paths("fail", 9), "message", u"Error publishing:\n\n/in/fail0.mp3\n", 11},
        {paths("fail", 10), "long-message", u"Error publishing:/in/fail0.mp3\n", 10},
        {join(paths("fail", 1), paths("refuse", 2)), "message", u"Error publishing:", 3},
        {paths("refuse", 3), "message", u"Files not accepted by this device.", 0},
        {join(paths("ok", 1), paths("refuse", 2)), "message",
         u"Not accepted by this device:\n\n/in/refuse0.mp3\n/in/refuse1.mp3\n", 4},
    };
    for (const Case& c : cases) {
        // The fixture keeps its dialogs for the whole test, so the record is emptied before each
        // case to let the count of one hold.
        dialogs.calls.clear();
        client.devices().publishSongsToDevice(device, c.dropped, nullptr);
        queue.drain();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].operation, c.operation);
        EXPECT_TRUE(dialogs.calls[0].text.starts_with(c.start))
            << wideToUtf8(dialogs.calls[0].text);
        EXPECT_EQ(std::count(dialogs.calls[0].text.begin(), dialogs.calls[0].text.end(), u'\n'),
                  static_cast<long>(c.lines));
    }
}

TEST_F(Publishing, PublishedSongsJoinThePlaylistInOrderEvenWhenCancelled)
{
    // With 0 the run goes to its end and all three songs join. With 2 the dialog cancels after two
    // lines, and the two songs copied by then must still be in the playlist.
    for (const int stopAfter : {0, 2}) {
        auto made = std::make_unique<UserPlaylist>();
        made->setName(u"Trip");
        made->loaded = true;
        UserPlaylist* playlist = device->engine()->addPlaylist(std::move(made));
        HeadlessProgressDialog run(queue);
        run.stopAfterLines = stopAfter;
        client.setProgressDialog(&run);
        // The paths are deliberately not in alphabetical order, so a sorted result would fail the
        // checks on the first two entries.
        client.devices().publishSongsToDevice(device, {u"/in/c.mp3", u"/in/a.mp3", u"/in/b.mp3"},
                                              playlist);
        // The dialog made in this pass dies at the closing brace, so the client is given the
        // fixture's own dialog again before that; otherwise it would keep a pointer to a dead
        // object.
        client.setProgressDialog(&progress);
        const size_t expected = stopAfter ? 2 : 3;
        ASSERT_EQ(playlist->entries().size(), expected);
        EXPECT_EQ(playlist->entries()[0].path, u"/device/in/c.mp3");
        EXPECT_EQ(playlist->entries()[1].path, u"/device/in/a.mp3");
        EXPECT_TRUE(playlist->modified);
    }
}

TEST_F(Publishing, SavingADevicePlaylistClearsItsMarkOnlyWhenTheDeviceWroteIt)
{
    auto made = std::make_unique<UserPlaylist>();
    made->setName(u"Trip");
    made->modified = true;
    UserPlaylist* playlist = device->engine()->addPlaylist(std::move(made));
    // First the device refuses to write: the call returns false, the playlist stays marked as
    // modified and one error is shown. The same playlist is then saved again with the device
    // willing, and only that clears the mark.
    device->saves = false;
    EXPECT_FALSE(client.sourceTree().savePlaylistFile(playlist, device));
    queue.drain();
    EXPECT_TRUE(playlist->modified);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_TRUE(dialogs.calls[0].text.starts_with(u"Error writing to disk: "));
    EXPECT_EQ(progress.buttonCaption(), u"Cancel");
    device->saves = true;
    EXPECT_TRUE(client.sourceTree().savePlaylistFile(playlist, device));
    EXPECT_FALSE(playlist->modified);
}

TEST_F(Publishing, NewDevicePlaylistsAreNumbered)
{
    // New playlists go to the library that is shown, so the device's own is shown first. For a
    // device the prompt asks for a name and not for a file path.
    client.setLibrary(device->engine());
    std::vector<std::u16string> names;
    for (int i = 0; i < 3; ++i) {
        // Each prompt takes the next queued text. The blanks around the name are trimmed, and a
        // name already taken gets the first free number, starting at 2. A text of blanks alone
        // trims to nothing and makes no playlist.
        dialogs.texts.push_back(u"  Road  ");
        UserPlaylist* made = client.sourceTree().newPlaylist();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->modified);
        names.push_back(made->name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Road", u"Road 2", u"Road 3"}));
    dialogs.texts.push_back(u"   ");
    EXPECT_EQ(client.sourceTree().newPlaylist(), nullptr);
}

// A device whose refresh finds one song and one playlist.
class RefreshingDevice : public PublishingDevice {
public:
    using PublishingDevice::PublishingDevice;
    bool refresh() override
    {
        // Notes whether the controller reports a refresh while one is truly under way; the test
        // reads it afterwards and also checks that the report has ended.
        flagDuringRefresh = client->devices().deviceRefreshRunning();
        addSong(*engine(), {.path = u"/device/found.mp3", .title = u"Found"});
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setName(u"Found");
        engine()->addPlaylist(std::move(playlist));
        // Adding to the library here does not tell the window, so the listener is told by hand. It
        // may be null when nobody listens to this library.
        if (engine()->listener())
            engine()->listener()->playlistAdded(engine()->playlistAt(0), 0);
        return true;
    }
    // Must be set before a refresh starts, since refresh() uses it without a check.
    MusicClient* client = nullptr;
    bool flagDuringRefresh = false;
};

TEST_F(Publishing, ADeviceRefreshScansAnEmptyDeviceAndRefreshesAFullOne)
{
    auto refreshing = std::make_shared<RefreshingDevice>(kind);
    refreshing->client = &client;
    client.programDevices().registry.addDevice(refreshing);
    client.setLibrary(refreshing->engine());
    // The device's library is still empty, so this runs as a first scan and the progress shows
    // FoundSongs. The scan leaves one song behind, and the later startRefreshDevice on the same
    // device therefore shows Refreshing.
    client.analysis().refreshShownSource(false);
    EXPECT_TRUE(refreshing->flagDuringRefresh);
    EXPECT_FALSE(client.devices().deviceRefreshRunning());
    EXPECT_EQ(progress.kind(), ProgressKind::FoundSongs);
    EXPECT_EQ(refreshing->engine()->songCount(), 1u);
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Genres), 2)
        << "the shown device's genres are listed again";
    bool listed = false;
    for (const TreeItemInfo& item : view.treeItems)
        listed = listed || item.text == u"Found";
    EXPECT_TRUE(listed);
    client.devices().startRefreshDevice(refreshing);
    EXPECT_EQ(progress.kind(), ProgressKind::Refreshing);
    // This device is not the one that TearDown removes, so the test takes it out itself, again
    // after the client has moved to the main library.
    client.setLibrary(client.mainLibrary());
    client.programDevices().registry.takeOut(refreshing.get());
}

TEST_F(ClientFixture, DroppedPathsJoinAPlaylistOnlyByTheirExactFolderAndName)
{
    add({.path = u"/m/Song.mp3", .title = u"Song"});
    Library& library = bind();
    auto made = std::make_unique<UserPlaylist>();
    made->setName(u"List");
    made->loaded = true;
    UserPlaylist* playlist = library.addPlaylist(std::move(made));
    // Only the first path matches the library's song. The second differs in letter case and the
    // third in its folder, so one entry joins, and the two misses share a single message.
    client.sourceTree().addSongsToPlaylist({u"/m/Song.mp3", u"/m/song.mp3", u"/x/Song.mp3"},
                                           playlist);
    queue.drain();
    EXPECT_EQ(playlist->entries().size(), 1u);
    EXPECT_TRUE(playlist->modified);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Unable to add all songs to playlist.");
}

TEST_F(ClientFixture, DeletingTheShownFilterShowsTheWholeLibraryFirst)
{
    add({.path = u"/m/a.mp3"});
    Library& library = bind();
    auto made = std::make_unique<SongFilter>();
    made->name = u"Loud";
    SongFilter* filter = library.addFilter(std::move(made));
    client.panes().showFilter(filter);
    // A question with no queued answer counts as declined, so the filter stays and the pointer is
    // still good for the second try.
    client.sourceTree().deleteFilter(filter); // declined
    EXPECT_EQ(library.filterCount(), 1u);
    dialogs.answers.push_back({.yes = true, .checked = {}, .code = {}});
    client.sourceTree().deleteFilter(filter);
    // The filter was the one shown, so it must no longer be active once it is deleted; the active
    // filter would otherwise point to a removed object.
    EXPECT_EQ(library.activeFilter(), nullptr);
    EXPECT_EQ(library.filterCount(), 0u);
    EXPECT_EQ(dialogs.calls.front().text, u"Delete filter: Loud?");
}

class PlaylistFiles : public ClientFixture {
protected:
    TempDir temp;
};

TEST_F(PlaylistFiles, ANewPlaylistIsAnEmptyFileInTheTree)
{
    bind();
    // The tree is built before the playlist is made, so the checks below show that a new playlist
    // is added to a standing tree and selected there.
    client.sourceTree().buildSourceTree();
    const std::u16string path = utf8ToWide((temp.path() / "Road.m3u").string());
    // For the main library the prompt returns a file path, and the playlist keeps exactly that
    // path.
    dialogs.texts.push_back(path);
    UserPlaylist* playlist = client.sourceTree().newPlaylist();
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->path, path);
    EXPECT_TRUE(fs::exists(temp.path() / "Road.m3u"));
    EXPECT_EQ(fs::file_size(temp.path() / "Road.m3u"), 0u);
    ASSERT_NE(client.sourceTree().findPlaylistNode(playlist), nullptr);
    EXPECT_EQ(client.sourceTree().selectedTreeItem(),
              client.sourceTree().findPlaylistNode(playlist)->item);
    // An existing file is overwritten only when the user agrees.
    dialogs.texts.push_back(path);
    EXPECT_EQ(client.sourceTree().newPlaylist(), nullptr);
}

TEST_F(PlaylistFiles, AFileChangedOnDiskIsKeptWhenTheUserDeclines)
{
    Library& library = bind();
    const fs::path file = temp.path() / "Keep.m3u";
    // The temporary stream closes at the end of this statement, so the 13 bytes (12 characters and
    // a line feed) are on disk before anything looks at the file.
    std::ofstream(file) << "/m/other.mp3\n";
    auto made = std::make_unique<UserPlaylist>();
    made->setPath(utf8ToWide(file.string()));
    made->loaded = true;
    made->modified = true;
    // The remembered time cannot match the file just written, which makes the save ask before
    // overwriting. With no answer queued the save is declined and the 13 bytes stay as they were.
    made->fileTime = 1; // another program wrote the file since
    UserPlaylist* playlist = library.addPlaylist(std::move(made));
    EXPECT_FALSE(client.sourceTree().savePlaylistFile(playlist, nullptr));
    EXPECT_TRUE(playlist->modified);
    EXPECT_EQ(fs::file_size(file), 13u);
    // Agreed: written, the mark goes.
    dialogs.answers.push_back({.yes = true, .checked = {}, .code = {}});
    EXPECT_TRUE(client.sourceTree().savePlaylistFile(playlist, nullptr));
    EXPECT_FALSE(playlist->modified);
}

TEST_F(PlaylistFiles, AFileThatCannotBeDeletedKeepsThePlaylist)
{
    Library& library = bind();
    auto made = std::make_unique<UserPlaylist>();
    // A folder in the file's place: unlink refuses it, whoever runs the test.
    made->setPath(utf8ToWide((temp.path() / "Stuck.m3u").string()));
    fs::create_directories(temp.path() / "Stuck.m3u");
    UserPlaylist* playlist = library.addPlaylist(std::move(made));
    // The tick asks for the file to be deleted too. As that fails, the playlist must stay in the
    // library, which also keeps the pointer valid for the second attempt.
    dialogs.answers.push_back({.yes = true, .checked = true, .code = {}});
    client.sourceTree().deletePlaylist(playlist, nullptr);
    queue.drain();
    EXPECT_EQ(library.playlistCount(), 1u);
    EXPECT_EQ(dialogs.calls.back().text, u"Unable to delete playlist.");
    // Without the tick the playlist leaves the library and the file stays.
    dialogs.answers.push_back({.yes = true, .checked = false, .code = {}});
    client.sourceTree().deletePlaylist(playlist, nullptr);
    EXPECT_EQ(library.playlistCount(), 0u);
    EXPECT_TRUE(fs::exists(temp.path() / "Stuck.m3u"));
}

// A real folder device: a new device from the chooser, then the refusals.
class FolderDevices : public DeviceTest {
protected:
    // The queue comes first because the progress dialog and the client are both built on it; being
    // destroyed last, it outlives them. The dialogs also stand before the client that is handed
    // them.
    PostedMessageQueue queue;
    HeadlessClientDialogs dialogs;
    HeadlessProgressDialog progress{queue};
    MusicClient client{queue};
};

TEST_F(FolderDevices, ANewDeviceMustNotOverlapAnotherAndSaysWhichItMeets)
{
    client.setDialogs(&dialogs);
    client.setProgressDialog(&progress);
    client.adoptLibrary(std::make_unique<Library>());
    const std::u16string music = wide(folder("Music"));
    const std::u16string inside = wide(folder("Music/Rock"));
    const std::u16string sibling = wide(folder("Music2"));
    const std::u16string parent = wide(folder(""));
    const auto count = [this] { return client.programDevices().registry.devices().size(); };
    struct Step {
        std::u16string chosen;
        size_t devices;
        const char16_t* message; // the refusal's start, before the device's folder; or none
    };
    // The steps build on each other: the first makes a device in Music, the next three are
    // measured against it and refused, and the last shows that Music2 is free although its name
    // begins the same way.
    const Step steps[] = {
        {music, 1, nullptr},
        {music, 1, u"This folder is already part of the device in the folder:\n\n"},
        {inside, 1, u"This folder is already part of the device in the folder:\n\n"},
        {parent, 1, u"This folder holds the device in the folder:\n\n"},
        {sibling, 2, nullptr},
    };
    for (const Step& step : steps) {
        const size_t before = dialogs.calls.size();
        dialogs.texts.push_back(step.chosen);
        client.devices().newDevice();
        queue.drain();
        EXPECT_EQ(count(), step.devices) << wideToUtf8(step.chosen);
        if (!step.message) {
            // The folder chooser is itself a recorded dialog call, so a success adds one call and
            // a refusal two.
            EXPECT_EQ(dialogs.calls.size(), before + 1) << "only the chooser was shown";
            continue;
        }
        ASSERT_EQ(dialogs.calls.size(), before + 2) << wideToUtf8(step.chosen);
        // The message names the folder of the existing device, not the chosen one, so the expected
        // text ends in Music for all three refusals.
        EXPECT_EQ(dialogs.calls.back().text.rfind(step.message + music, 0), 0u)
            << wideToUtf8(dialogs.calls.back().text);
    }
    // Nothing chosen: nothing happens.
    client.devices().newDevice();
    EXPECT_EQ(count(), 2u);
}

TEST_F(FolderDevices, FilesDroppedOnTheLibraryAreCopiedIntoItsFolder)
{
    client.setDialogs(&dialogs);
    client.setProgressDialog(&progress);
    auto library = std::make_unique<Library>();
    library->musicFolders.push_back({.path = wide(folder("library"))});
    // Taken before the library is moved into the client. Moving the unique_ptr hands over
    // ownership without moving the object, so the reference stays good while the client keeps the
    // library.
    Library& main = *library;
    client.adoptLibrary(std::move(library));
    const fs::path dropped = folder("inbox") / "new.mp3";
    writeSong(dropped, "Delta", "Mora", "Ice", "4");
    // A null device stands for the main library: the file is copied into its music folder and
    // added as a song, with no dialog shown.
    client.devices().publishSongsToDevice(nullptr, {wide(dropped)}, nullptr);
    queue.drain();
    EXPECT_TRUE(dialogs.calls.empty());
    // The place is built from the tags and not from the dropped name: artist Mora, album Ice, then
    // track 4 padded to two digits and the title, so new.mp3 becomes "04 - Delta.mp3".
    EXPECT_TRUE(fs::exists(folder("library") / "Music/Mora/Ice/04 - Delta.mp3"));
    ASSERT_EQ(main.songCount(), 1u);
    EXPECT_EQ(main.songAt(0)->title, u"Delta");
}

} // namespace
} // namespace sonavix::test
