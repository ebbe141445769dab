#pragma once

#include <string>
#include <vector>

class QMimeData;
class QModelIndex;

namespace sonavix {

class DeviceThunk;
class MainWindow;
class MusicClient;

// The types a drag carries: the files, and our own type (the drag kind and the source
// device) by which a drop knows a drag of this window.
inline constexpr char kUriListType[] = "text/uri-list";
inline constexpr char kOwnDragType[] = "application/x-sonavix-drag";

// What a drag from the main window carries (and what its data gives a target when asked).
enum class DragKind { Songs = 0, Playlist = 1, Artists = 2, Albums = 3 };

// The drag and drop state of the main window (MainWindow::dragState; user-interface thread
// only).
struct DragState {
    // The running drag from the main window.
    DragKind dragKind = DragKind::Songs;
    // The device whose library the drag came from; none for the main library and for drags
    // from other programs.
    DeviceThunk* dragSourceDevice = nullptr;
    // The index in SourceTree::sourceNodes of the playlist node being dragged; -1 otherwise.
    int draggedNodeIndex = -1;
    // The drop target side, set anew by every entering drag.
    bool internalDrag = false;
    bool dropOverSongList = false;
    // The source-tree node last under the pointer (-1 none) and whether it shows the drop
    // highlight now.
    int highlightedNode = -1;
    bool highlightShown = false;
    // The song-list row whose top shows the insertion line; -1 for none.
    int insertionMark = -1;
};

// Makes the window a drop target: the window and the viewports of its lists and tree hand
// their drag events to one handler; the song list draws the insertion line. Called once when
// the window and its panes exist.
void installDragDrop(MainWindow& window);

// The artist, album and song lists start drags of their selections (installDragDrop calls it).
void installDragStart(MainWindow& window);

// The state lines of drag and drop over the window: "mark ROW" (the insertion mark's row) and
// "highlight NODE" (the highlighted tree node), -1 for none.
std::vector<std::string> dropStateLines(const MainWindow& window);

// Starts a drag from the main window and returns when it has ended (Copy only; Esc cancels).
// For a playlist dragged from the source tree, nodeIndex is the node's index in
// SourceTree::sourceNodes and its device becomes the drag's source device; otherwise pass -1
// and the shown library's device is taken.
void startDrag(MainWindow& window, DragKind kind, int nodeIndex = -1);

// What a drag of the kind hands a target, in order: the songs' paths, a recommended song's store
// address (none when it has no address). nodeIndex names the playlist node for a playlist.
std::vector<std::u16string> dragEntries(MusicClient& client, DragKind kind, int nodeIndex);

// The data of a drag from the window: the uri-list of dragEntries, made once when a target
// first asks for it, and our own type (with the source device of the drag state, which must
// outlive the data). isOwnDragData tells such data from another program's.
QMimeData* makeDragData(MusicClient& client, const DragState& state, DragKind kind, int nodeIndex);
bool isOwnDragData(const QMimeData* data);

// Whether the source-tree node with this index in SourceTree::sourceNodes shows the drop
// highlight (the tree paints it in the selection colour).
bool isDropHighlighted(const DragState& state, int nodeIndex);

// The index in SourceTree::sourceNodes of the node a tree model index stands for; -1 for
// none. The tree's items carry the controller's item id under Qt::UserRole.
int sourceNodeOfTreeIndex(const MainWindow& window, const QModelIndex& index);

} // namespace sonavix
