// The main window as a drop target: the window and the viewports of its lists and tree hand
// their drag events to one handler, which works in the window's client coordinates and leaves
// every decision to the drop rules.
#include "controller/AddSongs.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/DeviceOps.h"
#include "controller/MusicClient.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "tags/SetImageJob.h"
#include "tags/SongPictures.h"
#include "ui/DragDrop.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/DropRules.h"
#include "ui/rules/UriList.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <thread>

namespace sonavix {

namespace {

const LocalizedText kNewPlaylistQuestion(46482);

// The edges do not count: between left 10 and right 20, x from 11 to 19 is inside, while 10 and 20
// are not. A point on the border of a pane therefore belongs to no pane.
bool strictlyInside(const Rect& r, QPoint p)
{
    return p.x() > r.left && p.x() < r.right && p.y() > r.top && p.y() < r.bottom;
}

// The insertion line, drawn over the song list's rows: a light line over a dark one along
// the top of the marked row (below the last row for the end of the list).
class InsertionLine : public QWidget {
public:
    // The viewport is the parent, so the line is deleted with it and shares its coordinates, and
    // the row positions of the view can be used for drawing unchanged.
    explicit InsertionLine(OwnerDataView* view) : QWidget(view->viewport()), view_(view)
    {
        // The widget covers the whole viewport, so it has to let mouse events through to the rows
        // and leave its background unpainted, or it would block and hide them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    void setRow(int row)
    {
        // Drag moves arrive in a steady stream; an unchanged row returns here without a repaint.
        if (row == row_)
            return;
        row_ = row;
        if (row < 0) {
            hide();
            return;
        }
        // The size is taken again at each change of row, since the viewport may have been resized
        // since the line was last shown.
        setGeometry(view_->viewport()->rect());
        raise();
        show();
        update();
    }
    int row() const { return row_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // With three rows of 20 pixels and no scrolling, row 1 draws at 20 and row 3, the end of
        // the list, at 40 + 20 = 60. An empty list draws at 0. Row positions already allow for
        // scrolling.
        const int rows = view_->model()->rowCount();
        int y = 0;
        if (row_ < rows)
            y = view_->rowViewportPosition(row_);
        else if (rows > 0)
            y = view_->rowViewportPosition(rows - 1) + view_->rowHeight(rows - 1);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(0, y, width() - 1, y);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, y + 1, width() - 1, y + 1);
    }

private:
    OwnerDataView* view_;
    int row_ = -1;
};

// One object filters the drag events of the window and of the viewports. An entry decides whether
// the drag is accepted, each move then updates the insertion line and the tree highlight, and a
// drop either reorders the song list at once or makes a plan that runs from the event loop. The
// facts about the drag live in the window's DragState, which this class shares with the code that
// starts drags.
class DropTarget : public QObject {
public:
    explicit DropTarget(MainWindow& window)
        : QObject(&window), window_(window), client_(window.client())
    {
        // The line belongs to the song list's viewport and not to this object, so it is not
        // deleted here. The song list must exist before the drop target is made.
        line_ = new InsertionLine(songList());
    }

    bool eventFilter(QObject* watched, QEvent* event) override;
    int markRow() const { return line_->row(); }

private:
    OwnerDataView* songList() const { return window_.listView(ViewList::Songs); }
    // Events reach a viewport in its own coordinates, so they are mapped to the window's. The cast
    // holds because the filter is installed on widgets only.
    QPoint toWindow(QObject* watched, QPointF position) const
    {
        auto* widget = static_cast<QWidget*>(watched);
        return widget == &window_ ? position.toPoint()
                                  : widget->mapTo(&window_, position.toPoint());
    }
    // This is subtracted from a point before it is looked up: with a pane inset of 4 and 30, an
    // extra of 2 takes 6 and 32 off. Moves use the extra 2, a drop uses none.
    QPoint inset(int extra) const
    {
        const auto& in = window_.layout().paneInset;
        return {in[0] + extra, in[1] + extra};
    }
    bool enter(QDropEvent& event, QPoint point);
    bool over(QPoint point);
    void leave();
    bool drop(QDropEvent& event, QPoint point);
    DropPlace place(QPoint point) const;
    void setHighlight(int node, bool shown);
    void runDrop(const DropPlan& plan, std::vector<std::u16string> paths);
    void runPictureDrop(const std::u16string& picture);

    MainWindow& window_;
    MusicClient& client_;
    InsertionLine* line_;
    // The answer given at entry; moves and the drop rely on it until leave() resets it.
    bool accepted_ = false;
    // Set by a leave event; an entry of the same drag, or a drop, clears it before the timer would
    // treat the drag as gone.
    bool leavePending_ = false;
    bool inside_ = false;
    // The data of the drag inside, only compared: a new drag is a new entry.
    const QMimeData* dragData_ = nullptr;
    // An event a viewport refused goes on to the window: it was answered already.
    const QEvent* refused_ = nullptr;
};

bool DropTarget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
        return false;
    // The address is only compared, and the next drag event clears it whether it matches or not,
    // so an old address cannot match a later event by chance.
    if (event == refused_ && watched == &window_) {
        refused_ = nullptr;
        return true;
    }
    refused_ = nullptr;
    bool taken = false;
    try {
        if (type == QEvent::DragLeave) {
            // moving between the panes leaves one widget and enters the next: the drag has
            // left the window only when no entry follows
            leavePending_ = true;
            // A zero timer fires once control is back in the event loop, which gives the entry
            // into the next widget time to clear the flag.
            QTimer::singleShot(0, this, [this] {
                if (leavePending_) {
                    leavePending_ = false;
                    inside_ = false;
                    leave();
                }
            });
            return true;
        }
        // A leave event is not a QDropEvent, so this cast is valid only because leaving has
        // returned above; entry and move events both derive from it.
        auto& dropEvent = static_cast<QDropEvent&>(*event);
        const QPoint point = toWindow(watched, dropEvent.position());
        if (type == QEvent::DragEnter) {
            // an entry while the same drag is still inside (a pane entered from the window,
            // or from another pane) is a move
            if (inside_ && dropEvent.mimeData() == dragData_) {
                leavePending_ = false;
                // A refused drag stops at the first test, so it draws neither line nor highlight.
                taken = accepted_ && over(point - inset(2));
            } else {
                inside_ = true;
                dragData_ = dropEvent.mimeData();
                taken = enter(dropEvent, point);
            }
        } else if (type == QEvent::DragMove) {
            taken = accepted_ && over(point - inset(2));
        } else {
            taken = drop(dropEvent, point - inset(0));
        }
    } catch (...) {
        // An exception must not travel up through Qt's event delivery. The failure is logged and
        // the drag is answered as refused.
        logTrappedException(u"the drop handler");
        taken = false;
    }
    auto& dropEvent = static_cast<QDropEvent&>(*event);
    if (taken) {
        // Answering with a copy tells the source to keep its data; after a move it could delete
        // the originals.
        dropEvent.setDropAction(Qt::CopyAction);
        dropEvent.accept();
    } else {
        dropEvent.ignore();
        if (watched != &window_)
            refused_ = event;
    }
    // The event ends here whether it was taken or refused, so the lists' and the tree's own drag
    // handling does not run.
    return true;
}

// Judges a new drag once and stores the outcome in the shared DragState, where over() and drop()
// read it later. Our own drags skip the check of the names; drags from elsewhere are accepted or
// not by the list of addresses they carry.
bool DropTarget::enter(QDropEvent& event, QPoint point)
{
    DragState& state = window_.dragState();
    const QMimeData* data = event.mimeData();
    // our own drag: Qt names its source, or the data is our own object
    const bool own =
        data && data->hasFormat(kOwnDragType) && (event.source() != nullptr || isOwnDragData(data));
    const bool overSongs = strictlyInside(window_.getPaneRect(MainPane::Song), point);
    bool acceptable = false;
    if (!own) {
        // A drag from elsewhere has no source device, and one left over from an earlier drag of
        // our own would mislead the tree's target test.
        state.dragSourceDevice = nullptr;
        if (data && data->hasFormat(kUriListType)) {
            const QByteArray bytes = data->data(kUriListType);
            DropAcceptance rules;
            rules.pictureDrop = client_.options().imageEdit;
            // This is a callback, so the selection is examined only if the rules ask for it. Songs
            // that do not form one album are enough too, as long as there are some.
            rules.pictureHasSongs = [this] {
                std::vector<Song*> songs;
                bool usedSelection = false;
                return selectionHasOneAlbum(client_, songs, usedSelection) || !songs.empty();
            };
            // The view points into the byte array, which therefore has to stay in a local until
            // the names have been read.
            acceptable = acceptsDroppedNames(
                readUriList(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))),
                rules);
        }
    }
    const DragEnterResult result =
        dragEnter(own, overSongs, window_.layout().sourceTreeShown, acceptable);
    state.internalDrag = result.internalDrag;
    state.dropOverSongList = result.dropOverSongList;
    accepted_ = result.accept;
    return accepted_;
}

// Describes what lies under the point and changes nothing, so both the moves and the drop can call
// it.
DropPlace DropTarget::place(QPoint point) const
{
    DropPlace place;
    OwnerDataView* list = songList();
    place.overSongList = strictlyInside(window_.getPaneRect(MainPane::Song), point);
    if (place.overSongList) {
        const QPoint inList = list->viewport()->mapFrom(&window_, point);
        const int rows = list->model()->rowCount();
        const int hit = list->rowAt(inList.y());
        // rowAt gives -1 below the last row, so the height of the point and the top of the last
        // row go along to let the rule place the mark there. An empty list uses 0 for that top.
        const int lastTop = rows > 0 ? list->rowViewportPosition(rows - 1) : 0;
        place.markRow = insertionMarkRow(inList.y() < 0 ? -1 : hit, rows, inList.y(), lastTop);
    }
    QTreeView* tree = window_.treeView();
    // A hidden tree is ruled out first, whatever rectangle is reported for it.
    place.overTree = window_.layout().sourceTreeShown &&
                     strictlyInside(window_.getPaneRect(MainPane::Tree), point);
    if (place.overTree) {
        const QModelIndex index = tree->indexAt(tree->viewport()->mapFrom(&window_, point));
        place.treeItemHit = index.isValid();
        // Empty space in the tree gives an invalid index; a negative node number means there is no
        // node and skips the lookup below.
        place.node = sourceNodeOfTreeIndex(window_, index);
        if (place.node >= 0) {
            const SourceNode& node =
                *client_.sourceTree().sourceNodes()[static_cast<size_t>(place.node)];
            const TreeNodeFacts facts{node.isLibraryNode(), node.filter() != nullptr,
                                      node.isWatchList(client_), node.device()};
            const DragState& state = window_.dragState();
            // Whether a node can take the drop depends on the drag as well as on the node, so the
            // drag's origin and source device are passed in.
            place.nodeIsTarget =
                isTreeDropTarget(facts, state.internalDrag, state.dragSourceDevice);
        }
    }
    return place;
}

// The state is stored on every call, but the tree is repainted only when the node or its
// visibility differs, since moves arrive many times a second.
void DropTarget::setHighlight(int node, bool shown)
{
    DragState& state = window_.dragState();
    const bool changed = state.highlightedNode != node || state.highlightShown != shown;
    state.highlightedNode = node;
    state.highlightShown = shown;
    if (changed && window_.treeView())
        window_.treeView()->viewport()->update();
}

// The marks of the previous move go into the rule along with the new place, and its result
// replaces them. The line's row is also written to the shared state. The return value says whether
// a drop here would be taken.
bool DropTarget::over(QPoint point)
{
    DragState& state = window_.dragState();
    const DragFlags flags{state.internalDrag, state.dropOverSongList, state.draggedNodeIndex,
                          state.highlightedNode, state.highlightShown};
    const DragOverResult result = dragOver(flags, place(point));
    line_->setRow(result.markRow);
    state.insertionMark = result.markRow;
    setHighlight(result.highlightedNode, result.highlightShown);
    return result.copy;
}

// Only the marks and the acceptance are reset. The number of the highlighted node and the facts
// about the drag's origin stay, and drop() still reads the latter after calling this.
void DropTarget::leave()
{
    setHighlight(window_.dragState().highlightedNode, false);
    line_->setRow(-1);
    window_.dragState().insertionMark = -1;
    accepted_ = false;
}

bool DropTarget::drop(QDropEvent& event, QPoint point)
{
    DragState& state = window_.dragState();
    // Has to be saved first, because leave() below resets it.
    const bool wasAccepted = accepted_;
    leavePending_ = false;
    inside_ = false;
    leave();
    if (!wasAccepted)
        return false;
    const DropPlace where = place(point);
    // This is the rearranging of the song list itself, done at once and not posted. Both the
    // drag's state and the place of the drop must agree, so the same drag let go over the tree
    // goes on to the plan.
    if (state.dropOverSongList && where.overSongList) {
        std::vector<Song*> order;
        const int target = where.markRow >= 0 ? where.markRow : -1;
        // The selected rows move to the marked row and the new order comes back in the last
        // argument. If the result is false, the list is left alone and only repainted.
        if (reorderRows(client_.songList().songRows(), client_.songList().selectedSongRows(),
                        target, order)) {
            // The new order is set under the title the list already has: that of its source, or
            // the current one when there is no source.
            const ListSource* source = client_.songList().listSource();
            client_.songList().setSongList(order, source ? source->title()
                                                         : client_.songList().listTitle());
            client_.songList().refreshShownPlaylist();
        } else {
            songList()->viewport()->update();
        }
        return true;
    }

    // The names are copied now, because the drag's data cannot be relied on once the drop has
    // returned.
    std::vector<std::u16string> paths;
    if (const QMimeData* data = event.mimeData(); data && data->hasFormat(kUriListType)) {
        const QByteArray bytes = data->data(kUriListType);
        paths = readUriList(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    DropFacts facts;
    // The last two values say that no node is highlighted, as leave() has just cleared the marks.
    facts.flags = {state.internalDrag, state.dropOverSongList, state.draggedNodeIndex, -1, false};
    facts.place = where;
    // Only the bare pointer is kept, to tell devices apart; runDrop looks the device up again
    // before using it.
    facts.shownDevice = client_.devices().findDevice(client_.shownLibrary()).get();
    facts.dragSourceDevice = state.dragSourceDevice;
    if (where.node >= 0) {
        const SourceNode& node =
            *client_.sourceTree().sourceNodes()[static_cast<size_t>(where.node)];
        facts.nodeDevice = node.device();
        facts.nodeIsPlaylist = !node.isLibraryNode() && !node.isWatchList(client_);
    }
    // A picture counts only when it comes alone: one image file can become the songs' picture,
    // while two files are planned as ordinary paths.
    if (paths.size() == 1 && client_.options().imageEdit && isDroppedPictureName(paths[0])) {
        std::vector<Song*> songs;
        bool usedSelection = false;
        facts.pictureOnSongs =
            selectionHasOneAlbum(client_, songs, usedSelection) || !songs.empty();
    }
    const DropPlan plan = planDrop(facts);
    // The drop returns to the dragging program at once; questions and work follow.
    QPointer<DropTarget> self(this);
    // The timer is tied to this object and does not fire once it is deleted. The paths are moved
    // into the lambda and out again, which is why it is mutable.
    QTimer::singleShot(0, this, [self, plan, paths = std::move(paths)]() mutable {
        if (!self)
            return;
        try {
            self->runDrop(plan, std::move(paths));
        } catch (...) {
            // This runs from the event loop, outside the handler's own try block, so it needs a
            // catch of its own.
            logTrappedException(u"the drop");
        }
    });
    return true;
}

// Runs after the drop event has returned, so the tree may have changed since the plan was made. A
// node number beyond the present nodes counts as no node.
void DropTarget::runDrop(const DropPlan& plan, std::vector<std::u16string> paths)
{
    const auto& nodes = client_.sourceTree().sourceNodes();
    const SourceNode* node =
        plan.targetNode >= 0 && static_cast<size_t>(plan.targetNode) < nodes.size()
            ? nodes[static_cast<size_t>(plan.targetNode)].get()
            : nullptr;
    switch (plan.action) {
    // drop() has already carried out a reordering itself.
    case DropAction::Reorder:
        break;
    case DropAction::AskNewPlaylist:
        if (!client_.askYesNo(kNewPlaylistQuestion.text()))
            return;
        // Without any paths the new playlist is still made and simply stays empty.
        if (UserPlaylist* playlist = client_.sourceTree().newPlaylist(); playlist && !paths.empty())
            client_.sourceTree().addSongsToPlaylist(paths, playlist);
        break;
    case DropAction::Picture:
        if (!paths.empty())
            runPictureDrop(paths.front());
        break;
    case DropAction::AddToPlaylist:
        // A node without a playlist, or one that has vanished, leaves nothing to add to.
        if (node && node->playlist())
            client_.sourceTree().addSongsToPlaylist(paths, node->playlist());
        break;
    case DropAction::AddPaths:
        client_.adding().addDroppedPaths(paths, plan.collect);
        break;
    case DropAction::Publish: {
        // the device again by its library: the plan only names it
        std::shared_ptr<DeviceThunk> device;
        // The device of the shown library is tried first and then the nodes of the tree. The
        // planned pointer is only compared and not followed, since the device may have gone; the
        // shared pointer found here keeps it alive during the publishing.
        const std::shared_ptr<DeviceThunk> shown =
            client_.devices().findDevice(client_.shownLibrary());
        if (shown && shown.get() == plan.targetDevice) {
            device = shown;
        } else {
            for (const auto& n : nodes) {
                if (n->device() && n->device() == plan.targetDevice) {
                    device = client_.devices().findDevice(n->deviceLibrary());
                    break;
                }
            }
        }
        // A plan that names no device goes on with a null one; only a named device that can no
        // longer be found stops the work.
        if (plan.targetDevice && !device)
            return; // the device went away meanwhile
        client_.devices().publishSongsToDevice(device, paths, node ? node->playlist() : nullptr);
        break;
    }
    }
}

// Asks first, then writes the picture on a worker thread while the progress dialog keeps the
// window responsive. The songs are gathered again, because the selection may have changed since
// the drop.
void DropTarget::runPictureDrop(const std::u16string& picture)
{
    std::vector<Song*> songs;
    bool usedSelection = false;
    const bool oneAlbum = selectionHasOneAlbum(client_, songs, usedSelection);
    if (!oneAlbum && songs.empty())
        return;
    const PictureQuestion question = pictureQuestion(usedSelection, static_cast<int>(songs.size()),
                                                     client_.songList().songRowCount(), oneAlbum);
    const std::vector<std::u16string> lines = splitLinesPadded(question.question, 1);
    bool agreed = false;
    // Radio buttons appear when there is a choice of songs: 0 keeps the songs gathered above, and
    // 1 takes every row of the song list instead.
    if (!question.radios.empty()) {
        int choice = 0;
        agreed =
            window_.messages().ask(&window_, lines, question.radios, &choice, true, picture) == 1;
        if (agreed && choice == 1)
            songs = client_.songList().songRows();
    } else {
        MessageDialog::Lines request;
        request.lines = lines;
        request.format = 1;
        request.topmost = true;
        request.picturePath = picture;
        agreed = window_.messages().showLines(&window_, request) == 1;
    }
    // Without a progress dialog nothing is written, even if the user agreed.
    ProgressDialog* progress = client_.progressDialog();
    if (!agreed || songs.empty() || !progress)
        return;
    // begin() must come before the worker starts and reports to the dialog. It also needs the
    // number of songs, which are moved into the job further down.
    if (!progress->begin({texts::savingChanges.text()}, ProgressKind::Processing,
                         static_cast<int>(songs.size())))
        return;
    auto job = std::make_unique<SetImageJob>();
    job->songs = std::move(songs);
    job->picturePath = picture;
    // The job only points to the tag settings, which belong to the client; the join below ends the
    // worker while they still exist.
    job->tags = &client_.settings.tags;
    // the worker owns the job: however the modal run ends, the job lives as long as it works
    std::thread worker([job = std::move(job), progress]() mutable {
        try {
            doSetImage(std::move(job), *progress);
        } catch (...) {
            logTrappedException(u"doSetImage");
            // Without this, runModal would go on waiting for a worker that has already failed.
            progress->close(0);
        }
    });
    progress->runModal();
    // The modal run can end before the work does. A std::thread destroyed without being joined
    // ends the program, and the refresh below must see the finished changes.
    worker.join();
    window_.followSongSelection();
    client_.songList().redrawSongList();
}

// The window's one drop target is its child of this name.
constexpr char kDropTargetName[] = "dropTarget";

// The cast relies on installDragDrop giving this name to a DropTarget only. Just the window's
// direct children are searched; null means that none is installed yet.
const DropTarget* dropTargetOf(const MainWindow& window)
{
    return static_cast<const DropTarget*>(
        window.findChild<QObject*>(kDropTargetName, Qt::FindDirectChildrenOnly));
}

} // namespace

void installDragDrop(MainWindow& window)
{
    // A second call does nothing; a second filter would handle every drag event twice.
    if (dropTargetOf(window))
        return;
    auto* target = new DropTarget(window);
    target->setObjectName(kDropTargetName);
    window.setAcceptDrops(true);
    window.installEventFilter(target);
    // The viewports receive the drag events of a list or a tree, so each of them has to accept
    // drops and be filtered, not the view around it.
    for (ViewList list : {ViewList::Genres, ViewList::Artists, ViewList::Albums, ViewList::Songs}) {
        QWidget* viewport = window.listView(list)->viewport();
        viewport->setAcceptDrops(true);
        viewport->installEventFilter(target);
    }
    if (QTreeView* tree = window.treeView()) {
        tree->viewport()->setAcceptDrops(true);
        tree->viewport()->installEventFilter(target);
    }
    installDragStart(window);
}

// Gives the marks as text, such as "mark 3" and "highlight -1". The node's number outlives its
// highlight, so a hidden highlight is written as -1, as is the mark when no drop target is
// installed.
std::vector<std::string> dropStateLines(const MainWindow& window)
{
    const DragState& state = window.dragState();
    const DropTarget* target = dropTargetOf(window);
    return {"mark " + std::to_string(target ? target->markRow() : -1),
            "highlight " + std::to_string(state.highlightShown ? state.highlightedNode : -1)};
}

} // namespace sonavix
