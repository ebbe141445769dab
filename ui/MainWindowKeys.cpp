// The keys and mouse notifications of the panes: the key table, the type-ahead search, the
// focus order, and the clicks, double clicks and drags that the pane hooks answer.
#include "controller/MusicClient.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "skin/CustomButton.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

namespace sonavix {

int virtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same codes
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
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

void MainWindow::watchPanes()
{
    for (OwnerDataView* view : lists_) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
}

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
        if (paneKey(*pane, virtualKeyOf(key->key()), modifiersOf(*key))) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        typeAhead_.clear();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != view->viewport())
            break;
        const QPoint at = mouse->position().toPoint();
        lastClick_ = view->viewport()->mapTo(this, at);
        pressedPane_ = mouse->button() == Qt::LeftButton ? static_cast<int>(*pane) : -1;
        dragReported_ = false;
        panePress_ = at;
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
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
            QMetaObject::invokeMethod(
                this, [this, from, at, right] { paneRowClicked(from, at, right, false); },
                Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != view->viewport() || pressedPane_ != static_cast<int>(*pane) ||
            dragReported_ || !(mouse->buttons() & Qt::LeftButton) || !paneHooks.dragStarted)
            break;
        if ((mouse->position().toPoint() - panePress_).manhattanLength() <
            QApplication::startDragDistance())
            break;
        const bool selected = *pane == NotifyPane::Tree ? client_.selectedTreeItem() != 0
                                                        : view->selectionModel()->hasSelection();
        if (*pane == NotifyPane::Genres || !selected)
            break;
        dragReported_ = true;
        pressedPane_ = -1;
        paneHooks.dragStarted(*pane);
        return true;
    }
    default:
        break;
    }
    return SkinnedWindow::eventFilter(watched, event);
}

void MainWindow::paneRowClicked(NotifyPane pane, const QPoint& at, bool right, bool twice)
{
    if (pane == NotifyPane::Tree) {
        const int item = client_.selectedTreeItem();
        if (twice && paneHooks.doubleClicked)
            paneHooks.doubleClicked(pane, item);
        else if (right && paneHooks.rightClicked)
            paneHooks.rightClicked(pane, item, lastClick_);
        return;
    }
    OwnerDataView* view = lists_[static_cast<size_t>(pane)];
    const int hit = view->indexAt(at).row();
    const QModelIndex current = view->selectionModel()->currentIndex();
    const int focused = current.isValid() ? current.row() : -1;
    const bool anySelected = view->selectionModel()->hasSelection();
    if (twice) {
        if (pane == NotifyPane::Albums && focused < 0) {
            client_.onAlbumPaneChanged(false, false);
            return;
        }
        if (pane == NotifyPane::Songs && !anySelected) {
            client_.updateCommandStates();
            return;
        }
        if (paneHooks.doubleClicked) {
            paneHooks.doubleClicked(pane, focused);
        } else if (pane == NotifyPane::Songs) {
            const std::vector<int> rows = client_.selectedSongRows();
            if (!rows.empty())
                client_.playRow(rows.front());
        }
        return;
    }
    if (right) {
        if (pane == NotifyPane::Albums && hit < 0) {
            client_.onAlbumPaneChanged(false, false);
            return;
        }
        if (pane == NotifyPane::Songs && !anySelected) {
            client_.updateCommandStates();
            return;
        }
        if (pane != NotifyPane::Genres && paneHooks.rightClicked)
            paneHooks.rightClicked(pane, hit, lastClick_);
        return;
    }
    // a plain click on no row
    if (pane == NotifyPane::Albums && hit < 0)
        client_.onAlbumPaneChanged(false, false);
    else if (pane == NotifyPane::Songs && !anySelected)
        client_.updateCommandStates();
}

bool MainWindow::paneKey(NotifyPane pane, int key, KeyModifiers modifiers)
{
    if (isModifierKey(key))
        return false;
    const KeyAction action = lookupKey(pane, key, modifiers);
    if (action == KeyAction::AltKey) {
        if (keyHooks.altKey)
            keyHooks.altKey(key);
        return true;
    }
    if (action != KeyAction::None) {
        runKeyAction(pane, action);
        return true;
    }
    if (pane == NotifyPane::Tree)
        return false;
    switch (typeAheadRoute(key, modifiers.ctrl)) {
    case TypeAheadRoute::Search: {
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

void MainWindow::runKeyAction(NotifyPane pane, KeyAction action)
{
    const auto call = [](const auto& hook, auto... args) {
        if (hook)
            hook(args...);
    };
    OwnerDataView* list = pane == NotifyPane::Tree ? nullptr : lists_[static_cast<size_t>(pane)];
    const auto focusedRow = [&] {
        if (!list)
            return -1;
        const QModelIndex current = list->selectionModel()->currentIndex();
        return current.isValid() ? current.row() : -1;
    };
    const auto songsSelected = [&] { return !client_.selectedSongRows().empty(); };
    const MainWindowLayout& m = layout_;
    switch (action) {
    case KeyAction::None:
        break;
    case KeyAction::AltKey: // the key itself goes with it: see paneKey
        break;
    case KeyAction::ClearTypeAhead:
        typeAhead_.clear();
        break;
    case KeyAction::TypeAheadBackspace:
        typeAhead_.backspace();
        break;
    case KeyAction::TabNext:
    case KeyAction::TabPrevious:
        focusPane(
            tabTarget(pane, action == KeyAction::TabPrevious,
                      {m.sourceTreeShown, m.browseListsShown, m.genreListShown, m.albumListShown}));
        break;
    case KeyAction::SelectAllRow:
        client_.clickPaneRow(0, 0, false, false);
        break;
    case KeyAction::DeselectAll:
        if (list)
            list->clearSelection();
        break;
    case KeyAction::SelectAll:
        if (list)
            list->selectAll();
        break;
    case KeyAction::RemoveFromList:
        call(keyHooks.removeFromList);
        break;
    case KeyAction::DeleteTreeNode:
        if (SourceNode* node = client_.nodeOfItem(client_.selectedTreeItem())) {
            if (node->filter())
                client_.deleteFilter(node->filter());
            else if (node->playlist())
                client_.deletePlaylist(node->playlist(), client_.findDevice(node->deviceLibrary()));
        }
        break;
    case KeyAction::DeleteSongs:
        call(keyHooks.deleteSongs);
        break;
    case KeyAction::EditTags:
    case KeyAction::EditTagsAdvanced:
        if (songsSelected())
            call(keyHooks.editTags, action == KeyAction::EditTagsAdvanced);
        break;
    case KeyAction::SearchLastKind:
        call(keyHooks.openSearchPanel, -1);
        break;
    case KeyAction::SearchArtists:
        call(keyHooks.openSearchPanel, 0);
        break;
    case KeyAction::SearchAlbums:
        call(keyHooks.openSearchPanel, 1);
        break;
    case KeyAction::SearchSongs:
        call(keyHooks.openSearchPanel, 2);
        break;
    case KeyAction::SongProperties:
        if (Song* song = client_.songAtRow(focusedRow()))
            client_.showSongProperties(*song);
        break;
    case KeyAction::OrganiseFiles:
        if (songsSelected())
            call(keyHooks.organiseFiles);
        break;
    case KeyAction::NextMatch:
    case KeyAction::PreviousMatch:
        typeAhead_.find(0, typeAheadTarget(pane), action == KeyAction::NextMatch ? 1 : -1);
        break;
    case KeyAction::ShowInFolder:
        if (pane == NotifyPane::Songs) {
            if (Song* song = client_.songAtRow(focusedRow()))
                call(keyHooks.showInFolder, song->fullPath());
        } else if (SourceNode* node = client_.nodeOfItem(client_.selectedTreeItem())) {
            if (node->playlist())
                call(keyHooks.showInFolder, node->playlist()->path);
        }
        break;
    case KeyAction::RefreshShown:
        client_.refreshShownSource(false);
        break;
    case KeyAction::SimilarArtists: {
        const int row = focusedRow();
        const std::vector<Artist*>& artists = client_.artistRows();
        if (row >= 1 && static_cast<size_t>(row) <= artists.size())
            client_.showSimilarArtists(artists[static_cast<size_t>(row) - 1]);
        break;
    }
    case KeyAction::SimilarAlbums: {
        const int row = focusedRow();
        const std::vector<Album*>& albums = client_.albumRows();
        if (row >= 1 && static_cast<size_t>(row) <= albums.size())
            client_.showSimilarAlbums(albums[static_cast<size_t>(row) - 1]);
        break;
    }
    case KeyAction::Menu: {
        QWidget* paneWidget = list ? static_cast<QWidget*>(list) : tree_;
        const QPoint at = paneWidget->mapTo(this, QPoint(5, 5));
        const int row = list ? focusedRow() : client_.selectedTreeItem();
        call(paneHooks.menuKey, pane, row, at);
        break;
    }
    case KeyAction::Manual:
        call(keyHooks.showManual);
        break;
    case KeyAction::Options:
        client_.showOptions();
        break;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = virtualKeyOf(event->key());
    const KeyModifiers modifiers = modifiersOf(*event);
    if (isModifierKey(key)) {
        SkinnedWindow::keyPressEvent(event);
        return;
    }
    if (modifiers.alt) {
        if (keyHooks.altKey)
            keyHooks.altKey(key);
        return;
    }
    if (modifiers.ctrl && key == 'F') {
        if (keyHooks.openSearchPanel)
            keyHooks.openSearchPanel(-1);
    } else if (key == vk::F1) {
        if (keyHooks.showManual)
            keyHooks.showManual();
    } else if (modifiers.ctrl && key == vk::OemComma) {
        client_.showOptions();
    } else {
        SkinnedWindow::keyPressEvent(event);
    }
}

} // namespace sonavix
