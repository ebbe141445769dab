// Duplicates, the computed lists, adding songs from a folder, taking songs out of the list or
// the library, and the source tree's switch.
#include "ClientFixture.h"
#include "controller/AddSongs.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/Duplicates.h"
#include "controller/FolderWatchList.h"
#include "controller/Mixes.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/SpecialLists.h"
#include "controller/WatchedFiles.h"
#include "library/SongField.h"
#include "library/SongFilter.h"
#include "library/text/LocalizedText.h"
#include "platform/Text.h"
#include "tests/mix/MixSongs.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

// Looks the wording up by its number, so the tests compare with the text the program shows and
// survive a change of wording.
std::u16string text(int id)
{
    return LocalizedText(id).text();
}

HeadlessClientDialogs::Answer answer(bool yes, std::optional<bool> checked = std::nullopt)
{
    HeadlessClientDialogs::Answer a;
    a.yes = yes;
    a.checked = checked;
    return a;
}

// Fixture for lists that are computed, shown and edited. Songs are added before bind puts the
// library into the client; after an action queue.drain runs what was posted, and then titles and
// said read the outcome.
class SpecialListsTest : public ClientFixture {
protected:
    // The title is the file name too, so two songs of one test need different titles to get
    // different paths.
    FileSong* song(const std::u16string& title, uint32_t flags = 0)
    {
        return add({.path = u"/m/" + title + u".mp3", .title = title, .flags = flags});
    }
    std::vector<std::u16string> titles() const
    {
        std::vector<std::u16string> out;
        for (const Song* s : client.songList().songRows())
            out.push_back(s->title);
        return out;
    }
    // The texts of the messages and questions since the last call.
    std::vector<std::u16string> said()
    {
        std::vector<std::u16string> out;
        for (const auto& call : dialogs.calls)
            if (call.operation == "message" || call.operation == "question")
                out.push_back(call.text);
        // All calls go, also the kinds not returned, so a test can call said just to start from an
        // empty record.
        dialogs.calls.clear();
        return out;
    }
    // Returns the first node with the name, -1 when there is none. The index is what
    // libraryListener takes, so it must be looked up again after the tree changes.
    int nodeIndex(std::u16string_view name) const
    {
        const auto& nodes = client.sourceTree().sourceNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->name(client) == name)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(SpecialListsTest, DuplicatesAreListedInGroupsOrReportedMissing)
{
    FileSong* a = song(u"a");
    FileSong* b = song(u"b");
    song(u"c");
    Library& bound = bind();

    // No song has a print yet, so the search finds no group and ends in a message. The progress
    // total still counts all three songs.
    client.duplicates().startListDuplicates();
    queue.drain();
    EXPECT_EQ(progress.runs, 1);
    EXPECT_EQ(progress.total(), 3);
    EXPECT_EQ(said(), std::vector<std::u16string>{text(46251)});

    // Equal prints put a and b in one group; c has none and stays out of the list.
    givePrint(*a, makePrint(1));
    givePrint(*b, makePrint(1));
    client.duplicates().startListDuplicates();
    queue.drain();
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(client.songList().listTitle(), text(46252));
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"a", u"b"}));
    auto* shown = static_cast<SongListSource*>(client.songList().listSource());
    EXPECT_TRUE(shown->flag);
    EXPECT_TRUE(shown->duplicatesFlag);

    // The ignored-duplicate marks: counted, then cleared with the library marked changed.
    a->flags |= SongFlag::kIgnoreDuplicate;
    b->flags |= SongFlag::kIgnoreDuplicate;
    EXPECT_EQ(client.duplicates().countDuplicateSongs(), 2);
    // Set back by hand so that the next check sees what resetDuplicates does. The second reset
    // finds no mark to clear and must not mark the library changed.
    bound.dirty = false;
    client.duplicates().resetDuplicates();
    EXPECT_EQ(client.duplicates().countDuplicateSongs(), 0);
    EXPECT_TRUE(bound.dirty);
    bound.dirty = false;
    client.duplicates().resetDuplicates();
    EXPECT_FALSE(bound.dirty);
}

TEST_F(SpecialListsTest, ComputedListsShowTheirSongsOrSayThereAreNone)
{
    song(u"plain");
    song(u"broken", SongFlag::kUnanalyzable);
    Song* hidden = song(u"hidden", SongFlag::kUnanalyzable);
    bind();
    // Has both flags: being excluded wins, so it appears in neither the unanalyzable list nor the
    // unfiltered one.
    hidden->flags |= SongFlag::kExcluded;
    SongFilter everything;
    SongFilter none;
    none.setRules({{SongField::Title, FilterOperator::kTextIs, u"nothing", u""}}, true);
    const struct {
        std::function<void()> run;
        std::u16string title;
        std::vector<std::u16string> songs;
        std::u16string message;
    } cases[] = {
        {[&] { client.specialLists().listUnanalyzable(); }, text(46253), {u"broken"}, {}},
        {[&] { client.specialLists().listCustom(everything); },
         text(46150),
         {u"plain", u"broken"},
         {}},
        {[&] { client.specialLists().listCustom(none); }, {}, {}, text(46255)},
    };
    for (const auto& c : cases) {
        // A known caption first, so that a list left over from the case before cannot pass for the
        // result.
        client.songList().showNamedList({}, false, u"before", false);
        c.run();
        queue.drain();
        if (c.message.empty()) {
            EXPECT_EQ(client.songList().listTitle(), c.title);
            EXPECT_EQ(titles(), c.songs);
            EXPECT_TRUE(said().empty());
        } else {
            EXPECT_EQ(said(), std::vector<std::u16string>{c.message});
        }
    }
    // Takes the mark off broken. The excluded song still has it but does not count, so the message
    // comes instead of a list.
    lib->songAt(1)->flags = 0;
    client.specialLists().listUnanalyzable();
    queue.drain();
    EXPECT_EQ(said(), std::vector<std::u16string>{text(46254)});
}

TEST_F(SpecialListsTest, RemovingFromTheListTakesFirstOccurrences)
{
    Song* a = song(u"a");
    Song* b = song(u"b");
    Song* c = song(u"c");
    Song* d = song(u"d");
    bind();
    // The list holds a twice, as a, b, a, c. Each entry in removed takes out one occurrence from
    // the front: a leaves b, a, c and a twice leaves b, c. The order of removed does not matter,
    // and d, which is not listed, changes nothing.
    const struct {
        std::vector<Song*> removed;
        std::vector<std::u16string> left;
    } cases[] = {
        {{a}, {u"b", u"a", u"c"}},
        {{a, a}, {u"b", u"c"}},
        {{c, b}, {u"a", u"a"}},
        {{d}, {u"a", u"b", u"a", u"c"}},
    };
    for (const auto& k : cases) {
        client.songList().showNamedList({a, b, a, c}, true, u"Dupes", true);
        client.specialLists().removeSongsFromList(k.removed);
        queue.drain();
        EXPECT_EQ(titles(), k.left);
        EXPECT_EQ(client.songList().listTitle(), u"Dupes");
        EXPECT_TRUE(static_cast<SongListSource*>(client.songList().listSource())->duplicatesFlag);
    }
    // The selected rows, else the focused one.
    client.songList().showNamedList({a, b, c}, true, u"Named", false);
    client.songList().selectSongRows({0, 2});
    client.specialLists().removeSelectedFromList();
    EXPECT_EQ(titles(), std::vector<std::u16string>{u"b"});
    // With the selected rows gone, a second call leaves b in the list.
    client.specialLists().removeSelectedFromList();
    EXPECT_EQ(titles(), std::vector<std::u16string>{u"b"});
}

TEST_F(SpecialListsTest, RemovingFromAPlaylistReordersItAndDropsAnEmptiedWatchList)
{
    Song* a = song(u"a");
    Song* b = song(u"b");
    Library& bound = bind();
    auto make = [&](std::u16string name) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = std::move(name);
        UserPlaylist* added = bound.addPlaylist(std::move(playlist));
        added->assignSongs(std::vector<Song*>{a, b});
        return added;
    };
    UserPlaylist* mine = make(u"Mine");
    UserPlaylist* watched = make(u"Watched");
    // What sets the two apart: both get emptied in the same way below, but this one is the watch
    // list.
    client.watching().setWatchList(watched);
    client.sourceTree().buildSourceTree();
    for (UserPlaylist* playlist : {mine, watched}) {
        client.songList().setShownPlaylist(playlist);
        client.songList().showNamedList({a, b}, true, u"Playlist: x", false);
        client.specialLists().removeSongsFromList({a, b});
        queue.drain();
        EXPECT_TRUE(titles().empty());
    }
    std::vector<Song*> left;
    mine->songs(left, &bound);
    EXPECT_TRUE(left.empty());
    // Emptying the watch list removed it from the library, so watched must not be used from here
    // on; mine stays although it is empty.
    ASSERT_EQ(bound.playlistCount(), 1u);
    EXPECT_EQ(bound.playlistAt(0), mine);
}

TEST_F(SpecialListsTest, SongsRemovedFromAMixStayOutOfARemix)
{
    std::vector<Song*> blue;
    // Four songs share artist and album, with tracks 1 to 4. One can be taken out and three are
    // left, as many as the mix size set below.
    for (int i = 0; i < 4; ++i)
        blue.push_back(addSongAt(*library, 1000 + i,
                                 {.path = u"/m/b" + std::u16string(1, char16_t(u'0' + i)),
                                  .title = u"b" + std::u16string(1, char16_t(u'0' + i)),
                                  .artist = u"Bob",
                                  .album = u"Blue",
                                  .track = static_cast<uint8_t>(i + 1)}));
    bind();
    client.mixes().mix().size = 3;
    client.mixes().mixFromSeeds(lib, true, {blue[0]}, false, 10);
    queue.drain();
    ASSERT_EQ(client.songList().listSource()->kind(), ListSource::kMix);
    // Removing from a mix also notes the song in the source's removedAlbumSongs; that is what the
    // remix has to respect.
    client.specialLists().removeSongsFromList({blue[1]});
    auto* mix = static_cast<MixListSource*>(client.songList().listSource());
    ASSERT_EQ(mix->kind(), ListSource::kMix);
    EXPECT_EQ(mix->removedAlbumSongs, std::vector<Song*>{blue[1]});
    client.mixes().remix(*mix);
    queue.drain();
    const std::vector<Song*> rows = client.songList().songRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), blue[1]), 0);
    EXPECT_EQ(rows.front(), blue[0]);
}

// A device whose song files are "deleted" by name.
class FakeFactory : public DeviceFactory {
public:
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return 99; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
    {
        return nullptr;
    }
};
// Records what it is asked to do and reports success, so that a test can tell a deletion on the
// device from one in the library.
class FakeDevice : public DeviceThunk {
public:
    using DeviceThunk::DeviceThunk;
    void writeRecord(DataOutput&) const override {}
    bool removeSong(Song& song) override
    {
        deleted.push_back(song.title);
        return true;
    }
    bool refresh() override
    {
        ++refreshes;
        return true;
    }
    std::vector<std::u16string> deleted;
    int refreshes = 0;
};

TEST_F(SpecialListsTest, ANewEmptyDeviceIsOfferedAScanOnce)
{
    song(u"a");
    bind();
    FakeFactory factory(client.programDevices().registry);
    auto device = std::make_shared<FakeDevice>(factory);
    device->name = u"Player";
    // An empty library together with an unset newDeviceAsked is the state in which the scan is
    // offered here.
    device->setEngine(std::make_unique<Library>());
    device->connected = true;
    client.programDevices().registry.addDevice(device);
    // Built after addDevice, or the tree would have no Player node to find.
    client.sourceTree().buildSourceTree();
    const struct {
        bool yes;
        int refreshes;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        // The flag is what stops a second question, so it is cleared for the case to be asked
        // again.
        device->newDeviceAsked = false;
        // Back to the main library first, so that the click on Player is a real switch; said then
        // drops whatever was recorded on the way.
        client.sourceTree().libraryListener(nodeIndex(texts::libraryName.text()));
        said();
        dialogs.answers.push_back(answer(c.yes));
        client.sourceTree().libraryListener(nodeIndex(u"Player"));
        queue.drain();
        EXPECT_EQ(said(), std::vector<std::u16string>{text(46264)});
        EXPECT_TRUE(device->newDeviceAsked);
        // refreshes adds up over the cases: No leaves it at 0, Yes makes it 1. The device's
        // library is shown either way.
        EXPECT_EQ(device->refreshes, c.refreshes);
        EXPECT_EQ(client.shownLibrary(), device->engine());
    }
    // Asked once a run.
    client.sourceTree().libraryListener(nodeIndex(texts::libraryName.text()));
    EXPECT_EQ(client.shownLibrary(), client.mainLibrary());
    client.sourceTree().libraryListener(nodeIndex(u"Player"));
    EXPECT_TRUE(said().empty());
    // The device and its factory are locals here: the client must show another library and the
    // registry give the device back before they go.
    client.setLibrary(client.mainLibrary());
    client.programDevices().registry.takeOut(device.get());
}

TEST_F(SpecialListsTest, DeletingAsksWithTheBoxAndDeletesFilesOnlyWhenTicked)
{
    TempDir dir;
    const fs::path file = dir / "a.mp3";
    add({.path = file.u16string(), .title = u"a"});
    Library& bound = bind();
    FakeFactory factory(client.programDevices().registry);
    auto device = std::make_shared<FakeDevice>(factory);
    auto engine = std::make_unique<Library>();
    addSong(*engine, {.path = u"/dev/x.mp3", .title = u"x"});
    Library* deviceLibrary = engine.get();
    device->setEngine(std::move(engine));
    device->connected = true;
    client.programDevices().registry.addDevice(device);

    const struct {
        bool onDevice;
        bool ticked;
        std::u16string box;
        bool fileGone;
    } cases[] = {
        {false, false, text(40427), false},
        {false, true, text(40427), true},
        {true, false, text(46263), false},
        {true, true, text(46263), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onDevice << c.ticked);
        Library& shown = c.onDevice ? *deviceLibrary : bound;
        client.setLibrary(&shown);
        // The case before may have deleted the file and did remove the song, so both are put back.
        if (!c.onDevice)
            std::ofstream(file) << "x";
        if (shown.songCount() == 0)
            addSong(shown, {.path = c.onDevice ? u"/dev/x.mp3" : file.u16string(), .title = u"x"});
        client.songList().showNamedList(shown.songList(), true, u"All", false);
        // Nothing selected: nothing is asked.
        client.specialLists().deleteSelectedSongs();
        EXPECT_TRUE(dialogs.calls.empty());
        client.songList().selectSongRows({0});
        dialogs.answers.push_back(answer(true, c.ticked));
        device->deleted.clear();
        client.specialLists().deleteSelectedSongs();
        queue.drain();
        ASSERT_FALSE(dialogs.calls.empty());
        EXPECT_EQ(dialogs.calls.front().text, text(46262));
        dialogs.calls.clear();
        // The song leaves the library with or without the tick; the box decides about the file
        // alone.
        EXPECT_EQ(shown.songCount(), 0u);
        // On the device the fake notes the deletion, and there is no file to look for.
        if (c.onDevice)
            EXPECT_EQ(device->deleted.size(), c.ticked ? 1u : 0u);
        else
            EXPECT_EQ(!fs::exists(file), c.fileGone);
    }
    // No: nothing changes.
    addSong(bound, {.path = file.u16string(), .title = u"x"});
    client.setLibrary(&bound);
    client.songList().showNamedList(bound.songList(), true, u"All", false);
    client.songList().selectSongRows({0});
    // No answer is scripted, which the dialogs take as no, so the song stays in the library.
    client.specialLists().deleteSelectedSongs();
    EXPECT_EQ(bound.songCount(), 1u);
    client.setLibrary(client.mainLibrary());
    client.programDevices().registry.takeOut(device.get());
}

// Watched folders live in two places, musicFolders in the main library and the paths of
// folderWatches, and the tests look at both. Watches are stopped before and after a test so that
// none runs on into the next.
class AddFolderTest : public SpecialListsTest {
protected:
    void SetUp() override
    {
        client.folderWatches().stopAll();
        client.options().noAuto = true;
    }
    void TearDown() override { client.folderWatches().stopAll(); }
    std::vector<std::u16string> folders() const
    {
        std::vector<std::u16string> out;
        for (const MusicFolder& folder : client.mainLibrary()->musicFolders)
            out.push_back(folder.path);
        return out;
    }
};

TEST_F(AddFolderTest, WatchFolderQuestionsHoldOnWholeComponents)
{
    using Paths = std::vector<std::u16string>;
    // A folder counts as inside another when whole path components match: /m/Music/Rock is covered
    // by /m/Music, but /m/Music2 and /m/Mus are separate folders, and so is /m/music with another
    // case. A chosen parent replaces its children: with Rock and Other before, Rock goes, Other
    // stays and Music is added at the end. A slash at the end makes no difference.
    const struct {
        Paths before;
        std::u16string chosen;
        int question; // 0: none
        Paths after;
    } cases[] = {
        {{u"/m/Music"}, u"/m/Music/Rock", 0, {u"/m/Music"}},
        {{u"/m/Music"}, u"/m/Music/", 0, {u"/m/Music"}},
        {{u"/m/Music/Rock", u"/m/Music/Jazz"}, u"/m/Music", 46258, {u"/m/Music"}},
        {{u"/m/Music/Rock", u"/m/Other"}, u"/m/Music", 46257, {u"/m/Other", u"/m/Music"}},
        {{u"/m/Music"}, u"/m/Music2", 46259, {u"/m/Music", u"/m/Music2"}},
        {{u"/m/Music"}, u"/m/Mus", 46259, {u"/m/Music", u"/m/Mus"}},
        {{u"/m/Music"}, u"/m/music", 46259, {u"/m/Music", u"/m/music"}},
        {{}, u"/m/Music", 46259, {u"/m/Music"}},
    };
    bind();
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.chosen));
        Library& main = *client.mainLibrary();
        // Both places are set to the same folders, so a case starts from a state in which they
        // agree.
        main.musicFolders.clear();
        for (const std::u16string& path : c.before)
            main.musicFolders.push_back({path, true, true});
        client.folderWatches().stopAll();
        client.folderWatches().addFolders(c.before);
        dialogs.texts.push_back(c.chosen);
        dialogs.answers.push_back(answer(true));
        dialogs.calls.clear();
        client.adding().addSongsFromFolder();
        const Paths asked = said();
        if (c.question)
            EXPECT_EQ(asked, Paths{text(c.question)});
        else
            EXPECT_TRUE(asked.empty());
        // A case without a question leaves its answer unused; left in the queue, it would be given
        // in place of the No scripted after the loop.
        dialogs.answers.clear();
        EXPECT_EQ(folders(), c.after);
        EXPECT_EQ(client.folderWatches().paths(), c.after);
    }

    // A tick in "Don't show this dialog again." ends the offers.
    client.mainLibrary()->musicFolders.clear();
    dialogs.texts.push_back(u"/m/Music");
    // No with a tick: the folder is not added, and the negated tick turns offerWatchFolder off for
    // the next folder.
    dialogs.answers.push_back(answer(false, true));
    client.adding().addSongsFromFolder();
    EXPECT_EQ(said().size(), 1u);
    EXPECT_FALSE(client.preferencesFile().preferences().offerWatchFolder);
    dialogs.texts.push_back(u"/m/Music");
    client.adding().addSongsFromFolder();
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(folders().empty());
}

TEST_F(AddFolderTest, TheFirstSongsBringTheFirstRunTextOnce)
{
    TempDir dir;
    for (const char* name : {"one/a.mp3", "two/b.mp3"}) {
        fs::create_directories((dir / name).parent_path());
        writeFile(dir / name, join({id3Tag(3, {id3Frame("TIT2", latin1(name))}), mpegFrames(8)}));
    }
    bind();
    // Turned off, so that the first-run text is the one message that can be expected.
    client.preferencesFile().preferences().offerWatchFolder = false;
    for (const char* folder : {"one", "two"}) {
        dialogs.texts.push_back((dir / folder).u16string());
        client.adding().addSongsFromFolder();
        queue.drain();
    }
    EXPECT_EQ(client.mainLibrary()->songCount(), 2u);
    // Two folders were added and said was not called in between, so one text shows that the second
    // addition stayed silent.
    EXPECT_EQ(said(), std::vector<std::u16string>{text(46260)});
    // Cancelling the chooser on a library that stays empty says nothing.
    Library empty;
    // No chooser text is scripted, so the chooser returns nothing. The local library must be
    // replaced in the client before it goes out of scope.
    client.setLibrary(&empty);
    client.adding().addSongsFromFolder();
    EXPECT_TRUE(said().empty());
    client.setLibrary(client.mainLibrary());
}

TEST_F(SpecialListsTest, AddedSongsJoinTheShownPlaylistOrTheShownSongs)
{
    Song* a = song(u"a");
    Song* b = song(u"b");
    Song* hidden = song(u"hidden");
    Library& bound = bind();
    hidden->flags |= SongFlag::kExcluded;
    client.songList().showNamedList({a}, true, u"Some", false);
    // a is already shown and must not come twice; the excluded song is left out.
    client.adding().showAddedSongs({a, b, hidden});
    EXPECT_EQ(client.songList().listTitle(), texts::playlistName.text());
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"a", u"b"}));

    auto owned = std::make_unique<UserPlaylist>();
    owned->name = u"Mine";
    UserPlaylist* playlist = bound.addPlaylist(std::move(owned));
    playlist->assignSongs(std::vector<Song*>{a});
    playlist->loaded = true;
    // Cleared after assignSongs, so that the check below sees the change made by showAddedSongs.
    playlist->modified = false;
    client.songList().setShownPlaylist(playlist);
    client.songList().showNamedList({a}, true, u"Playlist: Mine", false);
    client.adding().showAddedSongs({b});
    EXPECT_TRUE(playlist->modified);
    EXPECT_EQ(titles(), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(client.songList().sortColumn(), -1);
}

TEST_F(SpecialListsTest, TheTreeSwitchesBetweenLibraryFiltersAndPlaylists)
{
    Song* a = song(u"a");
    song(u"b");
    Library& bound = bind();
    auto filter = std::make_unique<SongFilter>();
    filter->name = u"OnlyA";
    filter->setRules({{SongField::Title, FilterOperator::kTextIs, u"a", u""}}, true);
    SongFilter* onlyA = bound.addFilter(std::move(filter));
    auto owned = std::make_unique<UserPlaylist>();
    owned->name = u"Mine";
    UserPlaylist* playlist = bound.addPlaylist(std::move(owned));
    playlist->assignSongs(std::vector<Song*>{a});
    playlist->loaded = true;
    playlist->modified = false;
    // The tree is built last, so that the filter and the playlist have nodes to click.
    client.sourceTree().buildSourceTree();

    client.sourceTree().libraryListener(nodeIndex(u"OnlyA"));
    EXPECT_EQ(bound.activeFilter(), onlyA);
    // A filter still shows the library, so the panes stay; the playlist below hides them.
    EXPECT_TRUE(view.panesShown());

    // A playlist while a filter is active: the filter goes first.
    client.sourceTree().libraryListener(nodeIndex(u"Mine"));
    queue.drain();
    EXPECT_EQ(bound.activeFilter(), nullptr);
    EXPECT_EQ(client.songList().shownPlaylist(), playlist);
    EXPECT_FALSE(view.panesShown());
    EXPECT_EQ(client.songList().listTitle(), formatLocalized(LocalizedText(40128), u"Mine"));
    EXPECT_EQ(titles(), std::vector<std::u16string>{u"a"});

    // Back to the library: no playlist, the panes again.
    client.sourceTree().libraryListener(nodeIndex(texts::libraryName.text()));
    queue.drain();
    EXPECT_EQ(client.songList().shownPlaylist(), nullptr);
    EXPECT_TRUE(view.panesShown());
    EXPECT_EQ(bound.activeFilter(), nullptr);

    // Outside the list, or under the guard: nothing.
    client.sourceTree().libraryListener(99);
    client.sourceTree().libraryListener(-1);
    EXPECT_EQ(client.songList().shownPlaylist(), nullptr);
}

} // namespace
} // namespace sonavix::test
