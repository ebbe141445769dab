// The drag source: songs, a playlist, artists or albums leave the main window as a list of
// file URIs, made only when a target asks for it.
#include "ui/DragDrop.h"

#include "controller/BrowsePanes.h"
#include "controller/DeviceOps.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/GenreSetFilter.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "platform/Text.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/UriList.h"

#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>
#include <optional>

namespace sonavix {

namespace {

// Holds no song data itself: retrieveData works out the bytes from the client and the drag state
// when a target asks. The kind and the node index are copies, because startDrag sets
// draggedNodeIndex back to -1 as soon as exec returns, and a target may ask after that.
class DragData : public QMimeData {
public:
    DragData(MusicClient& client, const DragState& state, DragKind kind, int nodeIndex)
        : client_(client), state_(state), kind_(kind), nodeIndex_(nodeIndex)
    {
    }

    QStringList formats() const override
    {
        // Both types are offered before it is known whether the selection yields a single path. An
        // empty uri-list therefore shows only once the data is fetched.
        return {QString::fromLatin1(kUriListType), QString::fromLatin1(kOwnDragType)};
    }
    // Answered from the type names alone, so a target that merely tests for a type does not cause
    // the list to be built.
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == QLatin1String(kOwnDragType)) {
            const DragState& state = state_;
            // Two text lines, the kind as its number. An album drag without a source device gives
            // "kind 3" and then "device " with nothing after it.
            std::string text = "kind " + std::to_string(static_cast<int>(kind_)) + "\ndevice ";
            if (state.dragSourceDevice)
                text += wideToUtf8(state.dragSourceDevice->displayName());
            text += '\n';
            return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
        // For a type that was not offered, the invalid QVariant means "no data".
        if (type != QLatin1String(kUriListType))
            return {};
        // a target may ask more than once during one drag: the list is made once
        if (!made_) {
            list_ = writeUriList(dragEntries(client_, kind_, nodeIndex_));
            made_ = true;
        }
        return QByteArray(list_.data(), static_cast<qsizetype>(list_.size()));
    }

private:
    MusicClient& client_;
    const DragState& state_;
    DragKind kind_;
    int nodeIndex_;
    // Mutable because retrieveData is const. The flag is separate from the list since an empty
    // list is a valid result that must not be built again. Keeping the first result also keeps its
    // order: dragEntries shuffles the songs of artists, so a second build could differ from the
    // first.
    mutable bool made_ = false;
    mutable std::string list_;
};

// Starts a drag when the left button, pressed on a selected row of the artist, album or song
// list, moves the drag distance. Moves after such a press are the drag's, not a new selection.
class DragStarter : public QObject {
public:
    // The window is the QObject parent, so the starter is deleted with it.
    explicit DragStarter(MainWindow& window) : QObject(&window), window_(window) {}

    // Runs through three steps: a press may arm a viewport, moves on that viewport are then held
    // back until the distance is reached, and a release disarms. Presses and releases are passed
    // on to the list in every case.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return false;
        // Both casts are unchecked. They hold because installDragStart puts the filter on widgets
        // only and the type test above lets just mouse events through.
        auto* viewport = static_cast<QWidget*>(watched);
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (type == QEvent::MouseButtonRelease) {
            armed_ = nullptr;
            return false;
        }
        if (type == QEvent::MouseButtonPress) {
            armed_ = nullptr;
            const Qt::KeyboardModifiers keys = mouse.modifiers();
            // Shift and Ctrl presses change the selection, so they are left to the list and arm
            // nothing.
            if (mouse.button() != Qt::LeftButton ||
                (keys & (Qt::ShiftModifier | Qt::ControlModifier)))
                return false;
            const std::optional<std::pair<OwnerDataView*, DragKind>> list = listOf(viewport);
            if (!list)
                return false;
            const int row = list->first->rowAt(mouse.position().toPoint().y());
            // The filter sees the press before the list does, so this is the selection as it was
            // before the press. A press on an unselected row only selects it; dragging that row
            // takes another press.
            if (row >= 0 && list->first->selectionModel()->isRowSelected(row, {}) &&
                hasSelection(list->second)) {
                armed_ = viewport;
                kind_ = list->second;
                pressedAt_ = mouse.position().toPoint();
            }
            return false;
        }
        if (armed_ != viewport || !(mouse.buttons() & Qt::LeftButton))
            return false;
        // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 4
        // down is enough.
        if ((mouse.position().toPoint() - pressedAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
            // Disarmed first, because startDrag returns only when the drag has ended and the
            // button's release may not come back to this viewport. Otherwise a later move could
            // start a second drag.
            armed_ = nullptr;
            startDrag(window_, kind_);
        }
        return true;
    }

private:
    std::optional<std::pair<OwnerDataView*, DragKind>> listOf(QWidget* viewport) const
    {
        const std::pair<ViewList, DragKind> lists[] = {{ViewList::Artists, DragKind::Artists},
                                                       {ViewList::Albums, DragKind::Albums},
                                                       {ViewList::Songs, DragKind::Songs}};
        for (const auto& [list, kind] : lists) {
            OwnerDataView* view = window_.listView(list);
            // Mouse events of an item view arrive at its viewport, so that is what is compared,
            // not the view.
            if (view && view->viewport() == viewport)
                return std::make_pair(view, kind);
        }
        return std::nullopt;
    }
    bool hasSelection(DragKind kind) const
    {
        const MusicClient& client = window_.client();
        switch (kind) {
        case DragKind::Artists:
            return !client.panes().selectedArtists().empty();
        case DragKind::Albums:
            return !client.panes().selectedAlbums().empty();
        default:
            return !client.songList().selectedSongRows().empty();
        }
    }

    MainWindow& window_;
    QPointer<QWidget> armed_;
    DragKind kind_ = DragKind::Songs;
    QPoint pressedAt_;
};

} // namespace

void installDragStart(MainWindow& window)
{
    auto* starter = new DragStarter(window);
    // One starter serves all three viewports; listOf finds out which one an event belongs to. The
    // lists must exist by now, as the pointers are not tested.
    for (ViewList list : {ViewList::Artists, ViewList::Albums, ViewList::Songs})
        window.listView(list)->viewport()->installEventFilter(starter);
}

QMimeData* makeDragData(MusicClient& client, const DragState& state, DragKind kind, int nodeIndex)
{
    // The caller gets ownership; startDrag passes it on to QDrag, which deletes its mime data.
    return new DragData(client, state, kind, nodeIndex);
}

bool isOwnDragData(const QMimeData* data)
{
    // Goes by the class and not by the type name, so only data made in this process matches. Null
    // gives false.
    return dynamic_cast<const DragData*>(data) != nullptr;
}

bool isDropHighlighted(const DragState& state, int nodeIndex)
{
    // Without the first test, index -1 (no node) would match the initial highlightedNode of -1
    // whenever highlightShown is set.
    return nodeIndex >= 0 && state.highlightShown && state.highlightedNode == nodeIndex;
}

int sourceNodeOfTreeIndex(const MainWindow& window, const QModelIndex& index)
{
    const auto* model = dynamic_cast<const SourceTreeModel*>(index.model());
    // An index of another model, or an invalid one whose model is null, gives -1.
    return model && model == window.treeView()->model() ? model->nodeIndexOf(index) : -1;
}

std::vector<std::u16string> dragEntries(MusicClient& client, DragKind kind, int nodeIndex)
{
    std::vector<Song*> songs;
    switch (kind) {
    case DragKind::Songs:
        songs = client.songList().collectSelectedSongs();
        break;
    case DragKind::Playlist: {
        const auto& nodes = client.sourceTree().sourceNodes();
        // The index may be stale by the time a target asks, so it is checked against the present
        // nodes; out of range gives an empty list.
        if (nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= nodes.size())
            break;
        const SourceNode& node = *nodes[static_cast<size_t>(nodeIndex)];
        if (node.isLibraryNode() || !node.playlist())
            break;
        std::vector<std::u16string> paths;
        for (const SongRef& entry : node.playlist()->entries()) {
            if (!entry.song)
                paths.push_back(entry.path);
            else
                songs.push_back(entry.song);
        }
        if (songs.empty())
            return paths;
        break;
    }
    case DragKind::Artists: {
        const GenreSetFilter everyGenre;
        for (Artist* artist : client.panes().selectedArtists()) {
            int total = 0;
            artist->gatherSongs(songs, &everyGenre, total);
        }
        BrowsePanes::dropDuplicatePrints(songs);
        // Shuffled with the shape now set for mixes, so artists leave in a mixed order, while
        // albums below keep the order in which they were collected.
        client.mixes().shuffle(songs, client.mixes().mix().shape.load());
        break;
    }
    case DragKind::Albums: {
        const GenreSetFilter everyGenre;
        for (Album* album : client.panes().selectedAlbums())
            album->collectSongs(songs, &everyGenre);
        BrowsePanes::dropDuplicatePrints(songs);
        break;
    }
    }
    std::vector<std::u16string> entries;
    entries.reserve(songs.size());
    for (const Song* song : songs) {
        if (song->flags & SongFlag::kRecommended) {
            // a song of a store goes as the store's address, or not at all
            std::u16string location = client.playing().storeLocation(*song);
            if (!location.empty())
                entries.push_back(std::move(location));
        } else {
            entries.push_back(song->fullPath());
        }
    }
    return entries;
}

// The drag state is filled before exec, since the drop handling and DragData read it while the
// drag runs.
void startDrag(MainWindow& window, DragKind kind, int nodeIndex)
{
    MusicClient& client = window.client();
    DragState& state = window.dragState();
    state.dragKind = kind;
    state.draggedNodeIndex = -1;
    state.dragSourceDevice = client.devices().findDevice(client.shownLibrary()).get();
    const auto& nodes = client.sourceTree().sourceNodes();
    if (kind == DragKind::Playlist) {
        // A bad index ends here, before a QDrag exists, and draggedNodeIndex stays -1.
        if (nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= nodes.size())
            return;
        state.draggedNodeIndex = nodeIndex;
        state.dragSourceDevice = nodes[static_cast<size_t>(nodeIndex)]->device();
    }
    // Qt deletes the drag itself once the target has taken the data (a target may still ask for
    // it after exec returns), else with the window.
    auto* drag = new QDrag(&window);
    drag->setMimeData(makeDragData(client, state, kind, nodeIndex));
    // copy only: a target never moves our files away; Esc cancels (QDrag's own handling)
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    state.draggedNodeIndex = -1;
}

} // namespace sonavix
