// The main window's source tree (its model, selection, clicks and drags) and the panes' popup
// menus opened at a point of the window.
#include "controller/ClientTexts.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/SourceTree.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"
#include "skin/CustomButton.h"
#include "skin/MenuShow.h"
#include "tags/SongPictures.h"
#include "ui/MainDialogHooks.h"
#include "ui/MainWindow.h"
#include "ui/PaneMenuCommands.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/MainMenus.h"

#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>

namespace sonavix {

namespace {

SourceTreeModel* treeModelOf(const MainWindow& window)
{
    QTreeView* tree = window.treeView();
    return tree ? dynamic_cast<SourceTreeModel*>(tree->model()) : nullptr;
}

// The menu builders spell their entries in English; an entry whose command id numbers the
// same English text in the string table shows that number's text in the current language.
void localizeEntries(MenuDescription& menu)
{
    for (MenuEntry& entry : menu) {
        localizeEntries(entry.submenu);
        if (entry.id <= 0)
            continue;
        const std::optional<std::u16string_view> english = englishStringTable().find(entry.id);
        if (english && *english == entry.text)
            entry.text = LocalizedText(entry.id).text();
    }
}

int showAt(MainWindow& window, int x, int y, const MenuDescription& menu)
{
    const PaneMenuHooks& hooks = paneMenuHooks();
    if (menu.empty() || !hooks.showMenu)
        return 0;
    MenuDescription shown = menu;
    localizeEntries(shown);
    return hooks.showMenu(&window, window.mapToGlobal(QPoint(x, y)), shown);
}

// The rectangle of an item's text in the tree's viewport: right of its picture, as wide as
// the text.
QRect textRect(const QTreeView& tree, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualRect(index);
    option.font = tree.font();
    option.text = index.data(Qt::DisplayRole).toString();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(16, 16);
    option.icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QRect text = tree.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &tree);
    const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
    text.setWidth(std::min(text.width(),
                           QFontMetrics(option.font).horizontalAdvance(option.text) + 2 * margin));
    return text;
}

} // namespace

// ---- the tree ----

void MainWindow::installSourceTree()
{
    if (!tree_ || dynamic_cast<SourceTreeModel*>(treeModel_))
        return;
    auto* model = new SourceTreeModel(client_, this);
    QStandardItemModel* old = treeModel_;
    treeModel_ = model;
    tree_->setModel(model);
    delete old;
    tree_->setIconSize(QSize(16, 16));
    // A double click acts on the node (the filter editor, the player); it does not fold.
    tree_->setExpandsOnDoubleClick(false);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, model](const QModelIndex& current) {
                if (treeMirroring_ || client_.treeGuard())
                    return;
                const int node = model->nodeIndexOf(current);
                if (node >= 0 && paneMenuHooks().libraryListener)
                    paneMenuHooks().libraryListener(node);
            });
    installPaneMenus(*this);
    client_.buildSourceTree();
}

int treeHitTest(const MainWindow& window, int x, int y)
{
    QTreeView* tree = window.treeView();
    SourceTreeModel* model = treeModelOf(window);
    if (!tree || !model || !tree->isVisible())
        return -1;
    const QPoint p = tree->viewport()->mapFrom(&window, QPoint(x, y));
    std::vector<Rect> rects;
    std::vector<QModelIndex> items;
    const int height = tree->viewport()->height();
    for (QModelIndex index = tree->indexAt(QPoint(0, 0));
         index.isValid() && tree->visualRect(index).top() < height;
         index = tree->indexBelow(index)) {
        const QRect r = textRect(*tree, index);
        rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        items.push_back(index);
    }
    const int hit = hitTestTextRects(rects, p.x(), p.y());
    return hit < 0 ? -1 : model->nodeIndexOf(items[static_cast<size_t>(hit)]);
}

void treeRightClick(MainWindow& window, int x, int y)
{
    showTreeMenu(window, treeHitTest(window, x, y), x, y);
}

void treeDoubleClick(MainWindow& window, int x, int y)
{
    MusicClient& client = window.client();
    const int nodeIndex = treeHitTest(window, x, y);
    if (nodeIndex < 0)
        return;
    const SourceNode& node = *client.sourceNodes()[static_cast<size_t>(nodeIndex)];
    if (SongFilter* filter = node.filter()) {
        if (paneMenuHooks().editFilter)
            paneMenuHooks().editFilter(&window, *filter, 1, true);
        client.fillAlbumPane();
        return;
    }
    UserPlaylist* playlist = node.playlist();
    if (!playlist)
        return;
    Library* library = node.device() ? node.deviceLibrary() : client.mainLibrary();
    std::vector<Song*> songs;
    bool failed = false;
    if (playlist->isCurrent(false) || playlist->importM3u(library))
        playlist->songs(songs, library);
    else
        failed = true;
    if (!songs.empty()) {
        if (paneMenuHooks().sendToPlayer)
            paneMenuHooks().sendToPlayer(songs);
        return;
    }
    client.showMessage(failed ? texts::unableToLoadSongs.text() : texts::playlistEmpty.text());
}

// ---- the menus ----

// The menu of a list pane's row (the genre list has none).
static void showListMenu(MainWindow& window, NotifyPane pane, int row, QPoint at)
{
    switch (pane) {
    case NotifyPane::Artists:
        showArtistMenu(window, row, at.x(), at.y());
        break;
    case NotifyPane::Albums:
        showAlbumMenu(window, row, at.x(), at.y());
        break;
    case NotifyPane::Songs:
        showSongMenu(window, at.x(), at.y());
        break;
    case NotifyPane::Genres:
    case NotifyPane::Tree:
        break;
    }
}

void installPaneMenus(MainWindow& window)
{
    PaneHooks& panes = window.paneHooks;
    panes.rightClicked = [&window](NotifyPane pane, int row, QPoint at) {
        if (pane == NotifyPane::Tree)
            treeRightClick(window, at.x(), at.y());
        else
            showListMenu(window, pane, row, at);
    };
    panes.menuKey = [&window](NotifyPane pane, int row, QPoint at) {
        if (pane != NotifyPane::Tree) {
            showListMenu(window, pane, row, at);
        } else if (SourceTreeModel* model = treeModelOf(window)) {
            showTreeMenu(window, model->nodeIndexOf(window.treeView()->currentIndex()), at.x(),
                         at.y());
        }
    };
    auto treeDouble = panes.doubleClicked;
    panes.doubleClicked = [&window, treeDouble](NotifyPane pane, int row) {
        if (pane == NotifyPane::Tree) {
            const QPoint at = window.lastClick();
            treeDoubleClick(window, at.x(), at.y());
        } else if (treeDouble) {
            treeDouble(pane, row);
        }
    };
    panes.windowRightClicked = [&window](MainPane pane, QPoint at) {
        if (pane == MainPane::Artist)
            showArtistViewMenu(window, at.x(), at.y());
        else if (pane == MainPane::Picture && paneMenuHooks().shownPicture)
            showPictureMenu(window, paneMenuHooks().shownPicture(), at.x(), at.y());
    };
    // The lists' drags are started by the drag starter of the drag-and-drop code, which takes
    // the mouse moves of an armed press before the window sees them: a list reaches this hook
    // only through another handler set before this one.
    auto otherDrag = panes.dragStarted;
    panes.dragStarted = [&window, otherDrag](NotifyPane pane) {
        if (pane != NotifyPane::Tree) {
            if (otherDrag)
                otherDrag(pane);
            return;
        }
        // Only a playlist leaves the tree by a drag.
        SourceTreeModel* model = treeModelOf(window);
        const int node = model ? model->nodeIndexOf(window.treeView()->currentIndex()) : -1;
        const auto& nodes = window.client().sourceNodes();
        if (node < 0 || nodes[static_cast<size_t>(node)]->isLibraryNode() || !startPlaylistNodeDrag)
            return;
        startPlaylistNodeDrag(node, nodes[static_cast<size_t>(node)]->device());
    };
    // What the window's keys open, the menus' entries open too.
    PaneMenuHooks& hooks = paneMenuHooks();
    hooks.showMenu = showMenu;
    // The dialogs' hooks are filled after the window is made: asked at each call.
    hooks.editFilter = [](QWidget* owner, SongFilter& filter, int mode, bool flag) {
        const auto& edit = mainDialogHooks().editFilter;
        return edit ? edit(owner, filter, mode, flag) : 0;
    };
    hooks.deviceProperties = [](QWidget* owner, Library& library) {
        const auto& properties = mainDialogHooks().deviceProperties;
        return properties && properties(owner, library);
    };
    MusicClient& client = window.client();
    hooks.libraryListener = [&client](int node) { client.libraryListener(node); };
    hooks.sendToPlayer = [&client](const std::vector<Song*>& songs) { client.sendToPlayer(songs); };
    hooks.removeSelectedFromList = [&client] { client.removeSelectedFromList(); };
    hooks.shownPicture = [&window] { return window.songPicture(); };
    hooks.showInFolder = [&window](const std::u16string& path) {
        if (window.keyHooks.showInFolder)
            window.keyHooks.showInFolder(path);
    };
    hooks.editTags = [&window](QWidget*, const std::vector<Song*>&, bool advanced) {
        if (window.keyHooks.editTags)
            window.keyHooks.editTags(advanced);
    };
    hooks.organiseFiles = [&window](QWidget*, const std::vector<Song*>&) {
        if (window.keyHooks.organiseFiles)
            window.keyHooks.organiseFiles();
    };
}

void showTreeMenu(MainWindow& window, int nodeIndex, int x, int y)
{
    MusicClient& client = window.client();
    const auto& nodes = client.sourceNodes();
    int item = 0;
    if (nodeIndex >= 0 && static_cast<size_t>(nodeIndex) < nodes.size()) {
        const SourceNode& node = *nodes[static_cast<size_t>(nodeIndex)];
        item = node.item;
        Library* library = node.device() ? node.deviceLibrary() : client.mainLibrary();
        if (library)
            client.setLibrary(library);
        if (SourceTreeModel* model = treeModelOf(window))
            window.treeView()->setCurrentIndex(model->indexOfNode(nodeIndex));
    }
    // Showing the node may have rebuilt the tree: the node is found again by its item.
    const SourceNode* node = item ? client.nodeOfItem(item) : nullptr;
    int index = -1;
    for (size_t i = 0; node && i < client.sourceNodes().size(); ++i) {
        if (client.sourceNodes()[i].get() == node)
            index = static_cast<int>(i);
    }
    const int id = showAt(window, x, y, buildTreeMenu(treeMenuState(client, node)));
    if (id != 0)
        runTreeCommand(client, &window, index, id);
}

void showArtistMenu(MainWindow& window, int row, int x, int y)
{
    MusicClient& client = window.client();
    const auto& artists = client.artistRows();
    if (row < 1 || static_cast<size_t>(row) > artists.size())
        return;
    Artist& artist = *artists[static_cast<size_t>(row - 1)];
    const int id = showAt(
        window, x, y,
        buildArtistMenu(artist.currentProfile() != nullptr, offersAllGenres(client, artist)));
    if (id != 0)
        runArtistCommand(client, artist, id);
}

void showAlbumMenu(MainWindow& window, int row, int x, int y)
{
    MusicClient& client = window.client();
    const auto& albums = client.albumRows();
    if (row < 1 || static_cast<size_t>(row) > albums.size())
        return;
    Album& album = *albums[static_cast<size_t>(row - 1)];
    const bool selectAll = album.anyRejected(PaneSelectionFilter(client));
    const bool mixedGenres = !album.songs().empty() && album.hasMixedGenres();
    const bool mixedArtists = !album.songs().empty() && album.hasMixedArtists();
    const int id =
        showAt(window, x, y,
               buildAlbumMenu(album.profile() != nullptr, selectAll, mixedGenres, mixedArtists,
                              static_cast<int>(client.settings.library.artistViewMode.load())));
    if (id != 0)
        runAlbumCommand(client, album, id);
}

void showSongMenu(MainWindow& window, int x, int y)
{
    MusicClient& client = window.client();
    const std::vector<Song*> songs = client.collectSelectedSongs();
    if (songs.empty())
        return;
    std::vector<Genre*> genres;
    const SongMenuState state = songMenuState(client, songs, mainWindowLayout.albumListShown,
                                              mainWindowLayout.genreListShown, genres);
    const int id = showAt(window, x, y, buildSongMenu(state));
    if (id != 0)
        runSongCommand(client, &window, songs, genres, id);
}

void showArtistViewMenu(MainWindow& window, int x, int y)
{
    const int current = static_cast<int>(window.client().settings.library.artistViewMode.load());
    const int view = artistViewOfCommand(showAt(window, x, y, buildArtistViewMenu(current)));
    const bool known = current == 1 || (current >= 14 && current <= 17);
    if (view != 0 && view != (known ? current : -1))
        window.client().setFilterMode(view);
}

void showPictureMenu(MainWindow& window, const SongPicture& picture, int x, int y)
{
    const MenuDescription menu =
        buildPictureMenu(picture.fromFile, !picture.empty() && !pictureExtension(picture).empty());
    const int id = showAt(window, x, y, menu);
    if (id != 0)
        runPictureCommand(window.client(), &window, picture, id);
}

} // namespace sonavix
