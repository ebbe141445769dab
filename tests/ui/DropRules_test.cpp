/*
 * Pins down the decisions behind drag and drop, mostly as tables of cases that are run through one
 * rule function at a time. The cases follow a drag in the order it happens: which names are
 * acceptable, whether the drag may enter, what is marked or lit while it moves over the song list
 * and the tree, and which action the drop finally plans. Real files are needed only where
 * acceptance depends on what exists on disk, and a temporary folder supplies them. Elsewhere
 * devices and songs are bare addresses, since identity is what the expectations compare. One test
 * also changes the shared registry of file types and has to restore it.
 */
#include "controller/ClientTexts.h"
#include "controller/FolderWatching.h"
#include "controller/MusicClient.h"
#include "library/core/FileType.h"
#include "platform/Text.h"
#include "ui/rules/DropRules.h"

#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {
namespace {

using testing::ElementsAre;

// Owns a fresh directory under /tmp for one test and deletes it with its contents when the object
// goes out of scope. The paths it hands out as UTF-16 stay usable only while the object lives.
class TempFolder {
public:
    TempFolder()
    {
        // A writable array, because mkdtemp overwrites the six X characters in place with the
        // unique part of the name; a pointer to a string literal could not be used here.
        char pattern[] = "/tmp/droprules-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    // Recursive removal covers both files and subfolders, so what a test created need not be
    // tracked.
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::u16string file(const std::string& name) const
    {
        // The unnamed stream is closed at the end of this statement, so the one-byte file is
        // complete on disk before its path is returned.
        std::ofstream(path_ + "/" + name) << "x";
        return utf8ToWide(path_ + "/" + name);
    }
    std::u16string folder(const std::string& name) const
    {
        ::mkdir((path_ + "/" + name).c_str(), 0700);
        return utf8ToWide(path_ + "/" + name);
    }
    // Builds a path without creating anything. This gives names whose ending is acceptable
    // although no such file exists, so a refusal must come from the missing file and not from the
    // name.
    std::u16string missing(const std::string& name) const { return utf8ToWide(path_ + "/" + name); }

private:
    std::string path_;
};

// Looks at names alone; none of these files exists. The ending is compared without regard to case,
// and something must stand before it: "a.jpeg" is a picture, while ".jpeg" is not. Playlists
// (.m3u) count as songs for a drop.
TEST(DropRules, NamesBySongAndPictureEndings)
{
    struct Case {
        const char16_t* name;
        bool song, picture;
    };
    const Case cases[] = {
        {u"/a.mp3", true, false}, {u"/a.MP3", true, false},  {u"/a.Wav", true, false},
        {u"/a.wma", true, false}, {u"/a.ASF", true, false},  {u"/a.m3u", true, false},
        {u"/a.M3U", true, false}, {u".mp3", false, false},   {u"/a.txt", false, false},
        {u"/a.jpg", false, true}, {u"/a.JPEG", false, true}, {u"/a.Png", false, true},
        {u"/a.gif", false, true}, {u"/a.bmp", false, true},  {u".jpg", false, false},
        {u"a.jpeg", false, true}, {u".jpeg", false, false},  {u"/a.tiff", false, false},
    };
    for (const Case& c : cases) {
        // The two answers are checked independently for each name, so a name accepted as both song
        // and picture would fail.
        EXPECT_EQ(isDroppedSongName(c.name), c.song) << wideToUtf8(c.name);
        EXPECT_EQ(isDroppedPictureName(c.name), c.picture) << wideToUtf8(c.name);
    }
}

// Scanning, folder watching and drops take the same file names as songs, read from the table of
// song formats and the file-type registry, and the same names as playlists.
TEST(SongFileNames, ScanningWatchingAndDropsAgree)
{
    struct Case {
        const char16_t* path;
        bool song;     // with Ogg Vorbis and FLAC registered
        bool playlist; // a song for drops, a playlist for the watcher
        bool builtIn;  // a song without registered file types
    };
    const Case cases[] = {
        {u"a.mp3", true, false, true},        {u"A.MP3", true, false, true},
        {u"a.wav", true, false, true},        {u"a.WMA", true, false, true},
        {u"a.asf", true, false, true},        {u"a.ogg", true, false, false},
        {u"a.Flac", true, false, false},      {u"a.fla", true, false, false},
        {u"list.m3u", false, true, false},    {u"LIST.M3U", false, true, false},
        {u".mp3", false, false, false},       {u".m3u", false, false, false},
        {u".flac", false, false, false},      {u"mp3", false, false, false},
        {u"", false, false, false},           {u"a.aac", false, false, false},
        {u"a.mp3.part", false, false, false},
    };
    // Runs the whole table against the current registry state. For "a.ogg" the built-in column is
    // false, so the first pass expects Other from the watcher, and the second pass, with Ogg
    // registered, expects Song. "list.m3u" gives the same result in both passes: no song file, yet
    // accepted as a drop and classified as Playlist.
    const auto check = [&](bool registered) {
        for (const Case& c : cases) {
            const bool song = registered ? c.song : c.builtIn;
            const std::string what = wideToUtf8(c.path) + (registered ? " (registered)" : "");
            EXPECT_EQ(isSongFile(c.path), song) << what;
            EXPECT_EQ(isDroppedSongName(c.path), song || c.playlist) << what;
            // The watcher gets the name inside a folder, so ".mp3" arrives as "/m/.mp3" and must
            // still be Other: the folder part does not count as a name before the ending.
            EXPECT_EQ(classifyWatchedFile(u"/m/" + std::u16string(c.path)),
                      song         ? WatchedFileKind::Song
                      : c.playlist ? WatchedFileKind::Playlist
                                   : WatchedFileKind::Other)
                << what;
        }
    };
    // The registry is shared by the whole process. If an earlier test left a type in it, the
    // built-in expectations would be meaningless, so the test stops here before registering
    // anything.
    ASSERT_TRUE(registeredFileTypes().empty());
    check(false);
    registerOggFileType();
    registerFlacFileType();
    check(true);
    // Leaves the registry empty again, as the check above found it. A format left behind would
    // change the answers for tests that run later in the same process.
    unregisterFileType(fileType(SongFormat::Ogg));
    unregisterFileType(fileType(SongFormat::Flac));
}

// Uses files on disk because the same ending is accepted or refused depending on whether the file
// exists: "Song One.MP3" is taken, "gone.mp3" is not. A folder is acceptable by itself, whatever
// its name.
TEST(DropRules, AcceptanceOfDroppedFiles)
{
    TempFolder t;
    const std::u16string song = t.file("Song One.MP3");
    const std::u16string list = t.file("mix.m3u");
    const std::u16string folder = t.folder("Albums");
    const std::u16string text = t.file("notes.txt");
    const std::u16string picture = t.file("cover.PNG");
    const std::u16string gone = t.missing("gone.mp3");
    const std::u16string gonePicture = t.missing("gone.jpg");

    int asked = 0;
    bool hasSongs = true;
    DropAcceptance rules;
    // Captures by reference, so the table loop can change the answer through hasSongs without
    // installing a new callback, and the counter shows whether the rules asked at all.
    rules.pictureHasSongs = [&] {
        ++asked;
        return hasSongs;
    };
    struct Case {
        std::vector<std::u16string> names;
        bool pictureDrop, hasSongs, accepted;
    };
    // One acceptable name is enough and its position does not matter: {text, list} passes on its
    // second name. A picture follows a stricter rule: it must exist, be the only name, have
    // picture drops switched on and have songs to go to. In {picture, song} the drop passes
    // because of the song, even with picture drops off.
    const Case cases[] = {
        {{song}, true, true, true},
        {{text, list}, true, true, true},
        {{folder}, true, true, true},
        {{gone}, true, true, false},       // missing names are skipped
        {{gone, text}, true, true, false}, // nothing acceptable is left
        {{gone, song}, true, true, true},  // the next name counts
        {{text}, true, true, false},
        {{picture}, true, true, true},        // one picture with songs to take it
        {{picture}, true, false, false},      // no song to take it
        {{picture}, false, true, false},      // picture drops switched off
        {{picture, text}, true, true, false}, // a picture only alone
        {{picture, song}, false, true, true}, // but an acceptable file beside it counts
        {{gonePicture}, true, true, false},
        {{}, true, true, false},
    };
    for (const Case& c : cases) {
        rules.pictureDrop = c.pictureDrop;
        hasSongs = c.hasSongs;
        EXPECT_EQ(acceptsDroppedNames(c.names, rules), c.accepted)
            << (c.names.empty() ? std::string() : wideToUtf8(c.names.front()));
    }
    // the selection is looked at only for a lone picture
    asked = 0;
    // Picture drops must be on here; with them off, the callback could stay unasked for that
    // reason and the count would prove nothing. The return values are ignored because only the
    // count matters.
    rules.pictureDrop = true;
    acceptsDroppedNames({song}, rules);
    acceptsDroppedNames({text}, rules);
    EXPECT_EQ(asked, 0);
}

// Our own drag is judged by place, a foreign one by its names. The third row shows that an own
// drag over neither place is refused and is not reported as internal either. The fourth shows that
// a foreign drag accepted over the songs still leaves dropOverSongList false.
TEST(DropRules, EnteringByOriginAndPlace)
{
    struct Case {
        bool own, overSongs, tree, names;
        bool accept, internal, overList;
    };
    const Case cases[] = {
        {true, true, false, false, true, true, true},
        {true, false, true, false, true, true, false},
        {true, false, false, false, false, false, false},
        {false, true, true, true, true, false, false},
        {false, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const DragEnterResult r = dragEnter(c.own, c.overSongs, c.tree, c.names);
        EXPECT_EQ(r.accept, c.accept);
        EXPECT_EQ(r.internalDrag, c.internal);
        EXPECT_EQ(r.dropOverSongList, c.overList);
    }
}

// The arguments are the row under the pointer (-1 for none), the row count, the pointer's y and
// the top of the last row. Ten rows of 16 pixels put that top at 9 * 16 = 144. The result is the
// row to draw the line in front of, with the row count meaning the end and -1 meaning no line.
TEST(DropRules, InsertionMarkRow)
{
    // rows of 16 pixels, the last of 10 at y 144
    EXPECT_EQ(insertionMarkRow(3, 10, 50, 144), 3);
    EXPECT_EQ(insertionMarkRow(0, 10, 1, 144), 0);
    // y 170 lies past the last row, which ends at 144 + 16 = 160, so the mark goes behind row 9,
    // at position 10.
    EXPECT_EQ(insertionMarkRow(-1, 10, 170, 144), 10); // below the last row: at the end
    EXPECT_EQ(insertionMarkRow(-1, 10, 20, 144), -1);  // no row above the last one's top
    // With no rows, the end position is the row count 0, so the mark can still be shown at the
    // top.
    EXPECT_EQ(insertionMarkRow(-1, 0, 5, 0), 0);       // an empty list
}

// Library nodes take our own drag only when it comes from a device, because library songs are
// there already. A device takes anything except what came from itself, and a playlist takes only
// our own drags. Filters and watch lists take nothing, even a filter that belongs to a device.
TEST(DropRules, TreeTargets)
{
    // Only the addresses matter: two distinct variables stand for two distinct devices, and their
    // values are never read.
    int deviceA = 0;
    int deviceB = 0;
    struct Case {
        const char* what;
        TreeNodeFacts node;
        bool internal;
        const void* source;
        bool target;
    };
    const Case cases[] = {
        {"library, own drag", {true, false, false, nullptr}, true, nullptr, false},
        {"library, own drag from a device", {true, false, false, nullptr}, true, &deviceA, true},
        {"library, foreign drag", {true, false, false, nullptr}, false, nullptr, false},
        {"filter", {true, true, false, nullptr}, true, &deviceA, false},
        {"device filter", {true, true, false, &deviceA}, false, nullptr, false},
        {"device, same device", {true, false, false, &deviceA}, true, &deviceA, false},
        {"device, other device", {true, false, false, &deviceA}, true, &deviceB, true},
        {"device, own library drag", {true, false, false, &deviceA}, true, nullptr, true},
        {"device, foreign drag", {true, false, false, &deviceA}, false, nullptr, true},
        {"playlist, own drag", {false, false, false, nullptr}, true, nullptr, true},
        {"playlist, foreign drag", {false, false, false, nullptr}, false, nullptr, false},
        {"watch list, own drag", {false, false, true, nullptr}, true, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTreeDropTarget(c.node, c.internal, c.source), c.target) << c.what;
}

// Feeds dragOver the flags of the drag and the place under the pointer, and checks three answers:
// whether a drop would be taken, where the insertion line goes and which tree node is lit. A line
// is expected only while our own songs are being reordered over the song list.
TEST(DropRules, MovingOverPanes)
{
    DragFlags reorder{true, true, -1, -1, false};
    // Over the song list with the insertion mark at row 4. The tree fields are off and the node
    // index is -1, so nothing can be lit.
    DropPlace overList{true, 4, false, false, -1, false};
    DragOverResult r = dragOver(reorder, overList);
    EXPECT_TRUE(r.copy);
    EXPECT_EQ(r.markRow, 4);

    // a foreign drag over the song list: taken, no line
    DragFlags foreign{false, false, -1, -1, false};
    r = dragOver(foreign, overList);
    EXPECT_TRUE(r.copy);
    EXPECT_EQ(r.markRow, -1);

    // a reordering drag that left the list for the tree's empty space: a new playlist
    DropPlace emptyTree{false, -1, true, false, -1, false};
    r = dragOver(reorder, emptyTree);
    EXPECT_TRUE(r.copy);
    EXPECT_EQ(r.markRow, -1);

    // over a target node it lights; over the dragged node itself it does not
    DropPlace node3{false, -1, true, true, 3, true};
    r = dragOver(reorder, node3);
    EXPECT_TRUE(r.copy);
    EXPECT_EQ(r.highlightedNode, 3);
    EXPECT_TRUE(r.highlightShown);
    // The drag began on node 3, and the flags say that this node is lit already. The false
    // highlightShown below therefore proves that dragOver puts out an existing highlight and does
    // not merely refrain from lighting one.
    DragFlags fromNode3{true, false, 3, 3, true};
    r = dragOver(fromNode3, node3);
    EXPECT_FALSE(r.copy);
    EXPECT_FALSE(r.highlightShown);

    // a foreign drag over a playlist node is refused, beside the nodes it is taken
    DropPlace playlist{false, -1, true, true, 5, false};
    r = dragOver(foreign, playlist);
    EXPECT_FALSE(r.copy);
    EXPECT_EQ(r.highlightedNode, 5);
    r = dragOver(foreign, emptyTree);
    EXPECT_TRUE(r.copy);

    // leaving the tree puts the highlight out
    DragFlags lit{true, true, -1, 3, true};
    // A default DropPlace lies over neither the song list nor the tree.
    r = dragOver(lit, DropPlace{});
    EXPECT_FALSE(r.highlightShown);
    EXPECT_FALSE(r.copy);
}

// Makes n distinct Song pointers out of addresses in a static buffer. No Song lives there, so the
// pointers may be compared and moved but never dereferenced. n must not exceed the buffer's 256
// bytes.
std::vector<Song*> songs(size_t n)
{
    static char storage[256];
    std::vector<Song*> rows;
    for (size_t i = 0; i < n; ++i)
        rows.push_back(reinterpret_cast<Song*>(&storage[i]));
    return rows;
}

// The target is a row number in the old order, counted before the selected rows are taken out. For
// {0, 5} onto row 3, the unselected rows above it come first (1, 2), then the selection (0, 5),
// then the rest (3, 4). A target of -1, or one at or past the row count, means the end.
TEST(DropRules, ReorderMovesSelectedRowsInFrontOfTarget)
{
    const std::vector<Song*> s = songs(6);
    struct Case {
        const char* what;
        std::vector<int> selected;
        int target;
        bool changed;
        std::vector<int> order;
    };
    // A move that would give back the old order counts as no change: rows {2, 3} in front of row 4
    // are already there. {1, 3} onto selected row 3 does change, because row 2 slips in front: 0,
    // 2, 1, 3, 4, 5. Of {-1, 7, 5} only row 5 exists among six rows.
    const Case cases[] = {
        {"to the first row", {2, 4}, 0, true, {2, 4, 0, 1, 3, 5}},
        {"in the middle", {0, 5}, 3, true, {1, 2, 0, 5, 3, 4}},
        {"past the end", {1, 2}, -1, true, {0, 3, 4, 5, 1, 2}},
        {"row count is the end", {0}, 6, true, {1, 2, 3, 4, 5, 0}},
        {"a row far past the end", {0}, 99, true, {1, 2, 3, 4, 5, 0}},
        {"onto itself", {2, 3}, 2, false, {}},
        {"just below itself", {2, 3}, 4, false, {}},
        {"already at the end", {4, 5}, -1, false, {}},
        {"on a selected row", {1, 3}, 3, true, {0, 2, 1, 3, 4, 5}},
        {"nothing selected", {}, 0, false, {}},
        {"rows out of range ignored", {-1, 7, 5}, 0, true, {5, 0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Starts empty for each case. Where nothing changes the expected list is empty too, so
        // reorderRows must leave its output untouched and callers must not take it as the new
        // order.
        std::vector<Song*> order;
        EXPECT_EQ(reorderRows(s, c.selected, c.target, order), c.changed) << c.what;
        std::vector<Song*> expected;
        for (int i : c.order)
            expected.push_back(s[static_cast<size_t>(i)]);
        EXPECT_EQ(order, expected) << c.what;
    }
}

// Builds the facts of each drop from a simpler one by changing a few fields, so a different plan
// can be traced to just those fields.
TEST(DropRules, DropPlans)
{
    int deviceA = 0;
    int deviceB = 0;
    struct Case {
        const char* what;
        DropFacts facts;
        DropAction action;
        bool collect;
        const void* device;
        int node;
    };
    DropFacts reorder;
    reorder.flags = {true, true, -1, -1, false};
    reorder.place.overSongList = true;

    DropFacts fromArtists; // our own drag from the artist pane onto the song list
    fromArtists.flags = {true, false, -1, -1, false};
    fromArtists.place.overSongList = true;

    DropFacts emptyTree;
    emptyTree.flags = {true, false, -1, -1, false};
    emptyTree.place = {false, -1, true, false, -1, false};

    // Differs from our own drag in this one flag, which turns the question for a new playlist into
    // plainly adding the paths.
    DropFacts foreignEmptyTree = emptyTree;
    foreignEmptyTree.flags.internalDrag = false;

    DropFacts onPlaylist = emptyTree;
    onPlaylist.place = {false, -1, true, true, 4, true};
    onPlaylist.nodeIsPlaylist = true;

    // The dragged node is the node under the pointer, index 4 in both. The playlist is then no
    // longer the target, and the plan falls back to AddPaths with node -1.
    DropFacts onOwnNode = onPlaylist;
    onOwnNode.flags.draggedNodeIndex = 4;

    // Source and target are different devices, so the songs are published to the node's device,
    // not to the one they came from.
    DropFacts onDevice = emptyTree;
    onDevice.place = {false, -1, true, true, 2, true};
    onDevice.nodeDevice = &deviceB;
    onDevice.dragSourceDevice = &deviceA;

    DropFacts foreignOnDeviceView; // another program's files while a device is shown
    foreignOnDeviceView.place.overSongList = true;
    foreignOnDeviceView.shownDevice = &deviceA;

    // The same place as the foreign drag on the empty tree, so the Picture action shows that a
    // picture for the songs is decided before adding paths.
    DropFacts picture = foreignEmptyTree;
    picture.pictureOnSongs = true;

    const Case cases[] = {
        {"reorder", reorder, DropAction::Reorder, false, nullptr, -1},
        {"artist drag onto the list", fromArtists, DropAction::AddPaths, true, nullptr, -1},
        {"own drag on empty tree", emptyTree, DropAction::AskNewPlaylist, false, nullptr, -1},
        {"foreign drag on empty tree", foreignEmptyTree, DropAction::AddPaths, false, nullptr, -1},
        {"playlist node", onPlaylist, DropAction::AddToPlaylist, false, nullptr, 4},
        {"the dragged node", onOwnNode, DropAction::AddPaths, false, nullptr, -1},
        {"another device", onDevice, DropAction::Publish, false, &deviceB, -1},
        {"device shown", foreignOnDeviceView, DropAction::Publish, false, &deviceA, -1},
        {"picture", picture, DropAction::Picture, false, nullptr, -1},
    };
    for (const Case& c : cases) {
        const DropPlan plan = planDrop(c.facts);
        EXPECT_EQ(plan.action, c.action) << c.what;
        // For these two actions only the action itself is checked; the collect, device and node
        // columns of their rows are not compared.
        if (plan.action == DropAction::Reorder || plan.action == DropAction::AskNewPlaylist)
            continue;
        EXPECT_EQ(plan.collect, c.collect) << c.what;
        EXPECT_EQ(plan.targetDevice, c.device) << c.what;
        EXPECT_EQ(plan.targetNode, c.node) << c.what;
    }
}

// The arguments are whether songs are selected, how many songs would get the picture, how many are
// listed, and whether they share one album. The radio buttons appear only if selection and list
// differ in size.
TEST(DropRules, PictureQuestionLinesAndRadios)
{
    const std::u16string ask = u"Do you want to set this image as an attached picture to the ";
    // 3 songs of two albums selected out of 10
    PictureQuestion q = pictureQuestion(true, 3, 10, false);
    EXPECT_EQ(q.question,
              ask +
                  u"selected songs? (3 songs)\nWARNING! Songs from multiple albums are selected.");
    EXPECT_THAT(splitLinesPadded(q.question, 1),
                ElementsAre(ask + u"selected songs? (3 songs)",
                            u"WARNING! Songs from multiple albums are selected."));
    EXPECT_THAT(q.radios, ElementsAre(u"Apply only to selection (3 songs)",
                                      u"Apply to the whole list (10 songs)"));

    // A single song turns the wording to the singular and drops the count from the question, while
    // the radio button keeps its "(1 song)". One album means no warning line.
    q = pictureQuestion(true, 1, 10, true);
    EXPECT_EQ(q.question, ask + u"selected song?");
    EXPECT_THAT(q.radios, ElementsAre(u"Apply only to selection (1 song)",
                                      u"Apply to the whole list (10 songs)"));

    // the whole list was taken (nothing selected): no choice to make
    q = pictureQuestion(false, 10, 10, true);
    EXPECT_EQ(q.question, ask + u"current selection? (10 songs)");
    EXPECT_TRUE(q.radios.empty());
    // All 4 listed songs are selected, so both radio choices would mean the same and none are
    // offered.
    q = pictureQuestion(true, 4, 4, true);
    EXPECT_TRUE(q.radios.empty());
}

} // namespace
} // namespace sonavix
