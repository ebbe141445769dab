#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Song;

// The rules of drops on the main window, free of widgets: which dropped names it takes, what
// entering, moving over and dropping on its panes do, and the new order of a reordered song
// list. The window's glue feeds them what lies under the pointer.

// ---- Names from other programs ----

// A song or playlist by its name: a song file as a folder scan takes it (isSongFile), or a
// playlist file (isPlaylistFile).
bool isDroppedSongName(std::u16string_view name);
// A picture by its name: ".jpg", ".gif", ".png", ".bmp" after at least one character, or
// ".jpeg" after at least one, in any case.
bool isDroppedPictureName(std::u16string_view name);

// Whether a dropped list holds something the window takes, tried in list order: a name that
// does not exist is skipped; a folder, a song or a playlist is taken; a picture only as the one
// name of the list, with picture drops on, and when songHasPicture... says there are songs to
// receive it (asked only then).
struct DropAcceptance {
    bool pictureDrop = true;
    std::function<bool()> pictureHasSongs;
};
bool acceptsDroppedNames(const std::vector<std::u16string>& names, const DropAcceptance& rules);

// ---- Entering ----

struct DragEnterResult {
    bool accept = false;
    bool internalDrag = false;
    bool dropOverSongList = false;
};
// ownData: the drag came from this window; namesAcceptable: acceptsDroppedNames of a foreign
// drag's list (not asked for our own).
DragEnterResult dragEnter(bool ownData, bool overSongList, bool treeShown, bool namesAcceptable);

// ---- Moving over ----

// The row whose top shows the insertion line: the row under the point, or the place below the
// last row (rowCount) when the point lies below the rows; none (-1) when no row is hit above
// the last row's top. y and lastRowTop are in the list's coordinates.
int insertionMarkRow(int hitRow, int rowCount, int y, int lastRowTop);

// What the tree knows of a node for a drop.
struct TreeNodeFacts {
    bool libraryNode = true; // the library, a filter or a device
    bool hasFilter = false;
    bool watchList = false;
    const void* device = nullptr;
};
// A library node without a filter takes a drag from another device (our own drags) or, for
// another program's drag, is a device; a playlist other than the watch list takes our own
// drags only.
bool isTreeDropTarget(const TreeNodeFacts& node, bool internalDrag, const void* dragSourceDevice);

// What lies under the pointer.
struct DropPlace {
    bool overSongList = false;
    int markRow = -1;      // insertionMarkRow there (over the song list)
    bool overTree = false; // the tree is shown and the point is inside it
    bool treeItemHit = false;
    int node = -1;             // the node under the point; -1 none
    bool nodeIsTarget = false; // isTreeDropTarget of that node
};

struct DragOverResult {
    bool copy = false;
    int markRow = -1;         // the insertion mark after the move
    int highlightedNode = -1; // the node last under the pointer
    bool highlightShown = false;
};
// The drag's flags as entering set them, the node being dragged (-1 none) and the current
// highlight; the mark follows the pointer only over the song list during a reordering drag.
struct DragFlags {
    bool internalDrag = false;
    bool dropOverSongList = false;
    int draggedNodeIndex = -1;
    int highlightedNode = -1;
    bool highlightShown = false;
};
DragOverResult dragOver(const DragFlags& flags, const DropPlace& place);

// ---- Dropping ----

// The selected rows moved in front of row target (at the end for -1 or a row past the end),
// the others keeping their order. False, and order untouched, when nothing would move.
bool reorderRows(const std::vector<Song*>& rows, const std::vector<int>& selectedRows, int target,
                 std::vector<Song*>& order);

enum class DropAction {
    Reorder,        // reorderRows with the hit row
    AskNewPlaylist, // ask, then a new playlist with the paths
    Picture,        // the one path is a picture for the songs
    AddToPlaylist,  // the paths into the target playlist
    AddPaths,       // the paths into the shown library (collect: over the song list)
    Publish,        // the paths to the target device (and its playlist)
};

struct DropPlan {
    DropAction action = DropAction::AddPaths;
    bool collect = false;
    const void* targetDevice = nullptr;
    int targetNode = -1; // the node whose playlist takes the paths; -1 none
};

struct DropFacts {
    DragFlags flags;
    DropPlace place;
    const void* shownDevice = nullptr;      // the shown library's device
    const void* dragSourceDevice = nullptr; // none for another program's drag
    const void* nodeDevice = nullptr;       // the device of place.node
    bool nodeIsPlaylist = false;            // place.node is a playlist other than the watch list
    bool pictureOnSongs = false;            // one picture path with songs to receive it
};
DropPlan planDrop(const DropFacts& facts);

// The question asked for a picture dropped on songs (lines joined by a line feed) and the
// radio captions, none when every listed song is concerned anyway.
struct PictureQuestion {
    std::u16string question;
    std::vector<std::u16string> radios;
};
PictureQuestion pictureQuestion(bool usedSelection, int songCount, int listCount, bool oneAlbum);

} // namespace sonavix
