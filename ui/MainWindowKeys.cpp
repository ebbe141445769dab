// The keys and mouse notifications of the panes: the keys run the command table's commands,
// then the type-ahead search; the focus order; the clicks, double clicks and drags.
#include "controller/BrowsePanes.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "skin/CustomButton.h"
#include "ui/DragDrop.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

namespace sonavix {

// Translates a Qt key code into the virtual key code that the command table and the type-ahead
// search are asked with. A key with no case here gives 0, which paneKey still sends through the
// lookup like another code.
int virtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same codes
    // Relies on both sets numbering the function keys consecutively: Key_F5 is four past Key_F1,
    // so it gives vk::F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
    // Backtab falls in with Tab because modifiersOf restores the Shift that Qt folded into the key
    // code.
    case Qt::Key_Backtab:
        return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Control:
        return vk::Control;
    case Qt::Key_Alt:
        return vk::Menu;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_PageUp:
        return vk::Prior;
    case Qt::Key_PageDown:
        return vk::Next;
    case Qt::Key_End:
        return vk::End;
    case Qt::Key_Home:
        return vk::Home;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Insert:
        return vk::Insert;
    case Qt::Key_Delete:
        return vk::Delete;
    case Qt::Key_Menu:
        return vk::Apps;
    case Qt::Key_Comma:
        return vk::OemComma;
    default:
        return 0;
    }
}

namespace {

KeyModifiers modifiersOf(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    // Backtab is how Qt reports Shift+Tab
    return {(m & Qt::ControlModifier) != 0,
            (m & Qt::ShiftModifier) != 0 || event.key() == Qt::Key_Backtab,
            (m & Qt::AltModifier) != 0};
}

// Shift, Ctrl or Alt pressed on its own: the widgets' own.
bool isModifierKey(int key)
{
    return key == vk::Shift || key == vk::Control || key == vk::Menu;
}

} // namespace

// Both the view and its viewport need the filter, since Qt sends keys and focus changes to the
// view but mouse events to the viewport. The pointers are used unchecked, so the panes must exist
// before this runs.
void MainWindow::watchPanes()
{
    for (OwnerDataView* view : lists_) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
}

// The position in lists_ doubles as the NotifyPane value, so the order of the array has to match
// the enum. The tree is kept outside the array and tested separately. Null panes are skipped, and
// an object that is neither a pane nor a pane's viewport gives nullopt.
std::optional<NotifyPane> MainWindow::paneOf(QObject* object) const
{
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i] && (object == lists_[i] || object == lists_[i]->viewport()))
            return static_cast<NotifyPane>(i);
    }
    if (tree_ && (object == tree_ || object == tree_->viewport()))
        return NotifyPane::Tree;
    return std::nullopt;
}

// Climbs from the focused widget through its parents, so focus on a child inside a pane counts as
// that pane. The climb ends at this window; with no focus, or focus outside the panes, the result
// is nullopt.
std::optional<NotifyPane> MainWindow::focusedPane() const
{
    for (QObject* w = QApplication::focusWidget(); w; w = w->parent()) {
        if (const std::optional<NotifyPane> pane = paneOf(w))
            return pane;
        if (w == this)
            break;
    }
    return std::nullopt;
}

void MainWindow::focusPane(NotifyPane pane)
{
    QWidget* target =
        pane == NotifyPane::Tree ? static_cast<QWidget*>(tree_) : lists_[static_cast<size_t>(pane)];
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

// Sees the panes' events before the views do. Returning true keeps an event from the view; a break
// passes it on through the base class, so the view handles it as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const std::optional<NotifyPane> pane = paneOf(watched);
    if (!pane)
        return SkinnedWindow::eventFilter(watched, event);
    QAbstractItemView* view = *pane == NotifyPane::Tree ? static_cast<QAbstractItemView*>(tree_)
                                                        : lists_[static_cast<size_t>(*pane)];
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key taken here must not reach the view as well, or the view's own navigation would act
        // on it a second time.
        if (paneKey(*pane, virtualKeyOf(key->key()), modifiersOf(*key))) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        // Ends the search when the pane loses the focus, so that letters typed later do not
        // continue an old one.
        typeAhead_.clear();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only viewport events carry positions in the coordinates that indexAt and mapTo need
        // below.
        if (watched != view->viewport())
            break;
        const QPoint at = mouse->position().toPoint();
        // Kept in window coordinates for the menus and the tree, while the local point stays in
        // viewport coordinates for finding the row.
        lastClick_ = view->viewport()->mapTo(this, at);
        // Arms a possible drag for this pane. A press of another button stores -1, which matches
        // no pane, so the move handling ignores it.
        pressedPane_ = mouse->button() == Qt::LeftButton ? static_cast<int>(*pane) : -1;
        dragReported_ = false;
        panePress_ = at;
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            // Handled at once and kept from the view. Qt still sends a release after the double
            // click, so a plain click for the same point is queued behind it.
            paneRowClicked(*pane, at, false, true);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != view->viewport())
            break;
        pressedPane_ = -1;
        // answered once the view's own handling has moved the selection
        const bool right = mouse->button() == Qt::RightButton;
        if (right || mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            const NotifyPane from = *pane;
            // The lambda copies the point and the button because the mouse event no longer exists
            // when the queued call runs.
            QMetaObject::invokeMethod(
                this, [this, from, at, right] { paneRowClicked(from, at, right, false); },
                Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != view->viewport() || pressedPane_ != static_cast<int>(*pane) ||
            dragReported_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        // The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 3
        // down makes 9 and is still a click.
        if ((mouse->position().toPoint() - panePress_).manhattanLength() <
            QApplication::startDragDistance())
            break;
        // The tree's selection is read from the controller, where 0 counts as nothing selected;
        // the lists are asked through their own selection model.
        const bool selected = *pane == NotifyPane::Tree
                                  ? client_.sourceTree().selectedTreeItem() != 0
                                  : view->selectionModel()->hasSelection();
        // Leaves the press armed, so a later move of the same press is tested again.
        if (*pane == NotifyPane::Genres || !selected)
            break;
        // Together with clearing pressedPane_, this limits a press to one drag, however many moves
        // follow.
        dragReported_ = true;
        pressedPane_ = -1;
        paneDragStarted(*pane);
        return true;
    }
    default:
        break;
    }
    return SkinnedWindow::eventFilter(watched, event);
}

// Answers single, right and double clicks. The point is in viewport coordinates and serves only to
// find the row; the tree works from lastClick_ instead, and a plain left click on it needs nothing
// here.
void MainWindow::paneRowClicked(NotifyPane pane, const QPoint& at, bool right, bool twice)
{
    if (pane == NotifyPane::Tree) {
        if (twice)
            treeDoubleClick(lastClick_);
        else if (right)
            treeRightClick(lastClick_);
        return;
    }
    OwnerDataView* view = lists_[static_cast<size_t>(pane)];
    // The row under the mouse and the current row can differ: a right click below the last row
    // while row 3 is current gives hit -1 and focused 3. Menus go by hit, double clicks by
    // focused.
    const int hit = view->indexAt(at).row();
    const QModelIndex current = view->selectionModel()->currentIndex();
    const int focused = current.isValid() ? current.row() : -1;
    const bool anySelected = view->selectionModel()->hasSelection();
    if (twice) {
        if (pane == NotifyPane::Albums && focused < 0) {
            client_.panes().onAlbumPaneChanged(false, false);
            return;
        }
        if (pane == NotifyPane::Songs && !anySelected) {
            client_.buttons().updateCommandStates();
            return;
        }
        listDoubleClicked(pane, focused);
        return;
    }
    if (right) {
        if (pane == NotifyPane::Albums && hit < 0) {
            client_.panes().onAlbumPaneChanged(false, false);
            return;
        }
        if (pane == NotifyPane::Songs && !anySelected) {
            client_.buttons().updateCommandStates();
            return;
        }
        // Outside the album pane the row may still be -1 here, for instance when songs are
        // selected but the click fell on empty space.
        if (pane != NotifyPane::Genres)
            paneRightClicked(pane, hit, lastClick_);
        return;
    }
    // a plain click on no row
    if (pane == NotifyPane::Albums && hit < 0)
        client_.panes().onAlbumPaneChanged(false, false);
    else if (pane == NotifyPane::Songs && !anySelected)
        client_.buttons().updateCommandStates();
}

void MainWindow::paneRightClicked(NotifyPane pane, int row, QPoint at)
{
    // the tree's menu is for the node under the click (treeRightClick)
    if (pane != NotifyPane::Tree)
        showPaneMenuAt(pane, row, at);
}

void MainWindow::paneDragStarted(NotifyPane pane)
{
    // The lists' drags are started by the drag starter of drag and drop, which takes the
    // mouse moves of an armed press before the window sees them; only a playlist leaves the
    // tree by a drag.
    if (pane != NotifyPane::Tree)
        return;
    auto* model = dynamic_cast<SourceTreeModel*>(tree_->model());
    // A model of another type or an invalid index ends as -1, which must be rejected before the
    // cast to size_t turns it into a huge index.
    const int node = model ? model->nodeIndexOf(tree_->currentIndex()) : -1;
    const auto& nodes = client_.sourceTree().sourceNodes();
    if (node < 0 || nodes[static_cast<size_t>(node)]->isLibraryNode())
        return;
    startDrag(*this, DragKind::Playlist, node);
}

// Returns true when the key is used up and the view must not see it. The order sets the priority:
// a letter bound to a command runs that command and does not reach the type-ahead search.
bool MainWindow::paneKey(NotifyPane pane, int key, KeyModifiers modifiers)
{
    if (isModifierKey(key))
        return false;
    const Command command = lookupKey(pane, key, modifiers);
    if (command != Command::None) {
        runKeyCommand(pane, command, key);
        return true;
    }
    // a key held with Alt that no row takes does nothing, and never searches
    if (modifiers.alt)
        return true;
    // Keys without a command stay with the tree view, which moves through its nodes itself;
    // type-ahead serves only the lists.
    if (pane == NotifyPane::Tree)
        return false;
    switch (typeAheadRoute(key, modifiers.ctrl)) {
    case TypeAheadRoute::Search: {
        // Letters and digits have the same virtual code as their character, so the cast yields the
        // search character. Letters arrive as capitals whether or not Shift is held.
        const bool found = typeAhead_.find(static_cast<char16_t>(key), typeAheadTarget(pane), 1);
        return typeAheadTakesKey(key, found);
    }
    case TypeAheadRoute::Consume:
        return true;
    case TypeAheadRoute::Default:
        break;
    }
    return false;
}

// Carries out a command found by its key, for a pane or, with nullopt, for the window. The callers
// treat the key as used whatever happens here, so a button command whose button is missing simply
// does nothing.
void MainWindow::runKeyCommand(std::optional<NotifyPane> pane, Command command, int key)
{
    // a button's key presses the button, as a click would, with its pressed look
    const CommandRow& row = commandRow(command);
    if (row.offeredIn(kPlaceButton)) {
        if (CustomButton* button = buttons().button(buttonIndex(row.button)))
            button->hotKey();
        return;
    }
    CommandTarget target;
    target.key = key;
    if (pane == NotifyPane::Tree) {
        target.pane = *pane;
        // For the tree, row holds the controller's selected item rather than a row of the view.
        target.row = client_.sourceTree().selectedTreeItem();
    } else if (pane) {
        target.pane = *pane;
        const QModelIndex current =
            lists_[static_cast<size_t>(*pane)]->selectionModel()->currentIndex();
        // With no current row the command still runs and gets -1, so the commands have to cope
        // with that value.
        target.row = current.isValid() ? current.row() : -1;
    }
    runCommand(command, std::move(target));
}

// Reached when the focus is outside the panes or when a pane let the key pass. The lookup without
// a pane finds the window's own commands, and the rest goes to the base class.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // the window's own keys, when no pane took them
    const int key = virtualKeyOf(event->key());
    const Command command =
        isModifierKey(key) ? Command::None : lookupKey(std::nullopt, key, modifiersOf(*event));
    if (command != Command::None)
        runKeyCommand(std::nullopt, command, key);
    else
        SkinnedWindow::keyPressEvent(event);
}

} // namespace sonavix
