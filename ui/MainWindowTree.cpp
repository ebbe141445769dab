// The main window's source tree (its model, selection, clicks and drags) and the panes' popup
// menus opened at a point of the window; their chosen items run through the command table.
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/SaveImage.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/SpecialLists.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"
#include "skin/MenuShow.h"
#include "tags/SongPictures.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/rules/PaneMenus.h"

#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>

namespace sonavix {

namespace {

// The menu builders spell their entries in English; an entry whose command id numbers the
// same English text in the string table shows that number's text in the current language.
void localizeEntries(MenuDescription& menu)
{
    for (MenuEntry& entry : menu) {
        // Submenus are handled before the id is tested, so the entries under a heading without an
        // id are translated too.
        localizeEntries(entry.submenu);
        if (entry.id <= 0)
            continue;
        // The text has to match as well as the id, so an entry whose builder gave it other words
        // keeps them.
        const std::optional<std::u16string_view> english = englishStringTable().find(entry.id);
        if (english && *english == entry.text)
            entry.text = LocalizedText(entry.id).text();
    }
}

// The rectangle of an item's text in the tree's viewport: right of its picture, as wide as
// the text.
QRect textRect(const QTreeView& tree, const QModelIndex& index)
{
    // The option is filled in by hand with what affects the layout (picture, font, alignment), so
    // that the style can say where the text begins.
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
    // The style's rectangle may run on past the text, so it is cut to the text's width plus a
    // margin on both sides. With a frame margin of 2 the margin is 3, and a text 80 wide in a
    // space of 200 gets 86; a text wider than the space keeps the style's width.
    const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
    text.setWidth(std::min(text.width(),
                           QFontMetrics(option.font).horizontalAdvance(option.text) + 2 * margin));
    return text;
}

} // namespace

// The point is in this window's coordinates; the menu needs it in screen coordinates.
int MainWindow::showPopupMenu(const MenuDescription& menu, QPoint at)
{
    return showMenu(this, mapToGlobal(at), menu);
}

int MainWindow::showMenuAt(const MenuDescription& menu, QPoint at)
{
    if (menu.empty())
        return 0;
    // Translation changes the entries in place, so it is done on a copy; the caller's menu keeps
    // its original texts for runMenuChoice.
    MenuDescription shown = menu;
    localizeEntries(shown);
    return showPopupMenu(shown, at);
}

// ---- the tree ----

void MainWindow::installSourceTree()
{
    // Finding a SourceTreeModel already in place means the work was done, so calling this again
    // has no effect.
    if (!tree_ || dynamic_cast<SourceTreeModel*>(treeModel_))
        return;
    auto* model = new SourceTreeModel(client_, skin(), dragState_, this);
    // The old model is deleted only after the view has switched to the new one, so the view is not
    // left without a model in between.
    QStandardItemModel* old = treeModel_;
    treeModel_ = model;
    tree_->setModel(model);
    delete old;
    tree_->setIconSize(QSize(16, 16));
    // A double click acts on the node (the filter editor, the player); it does not fold.
    tree_->setExpandsOnDoubleClick(false);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would listen to the old one.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, model](const QModelIndex& current) {
                // Changes of the current node made while the window mirrors the controller, or
                // while the tree is guarded, are not the user's choice and must not be reported
                // back as one.
                if (treeMirroring_ || client_.sourceTree().treeGuard())
                    return;
                const int node = model->nodeIndexOf(current);
                if (node >= 0)
                    client_.sourceTree().libraryListener(node);
            });
    // Built last, when the model and its listener are both in place.
    client_.sourceTree().buildSourceTree();
}

// Gives the index of the node whose text is at a point of this window, or -1. The picture and the
// empty space beside a text are not part of the tested rectangles.
int MainWindow::treeHitTest(QPoint at) const
{
    auto* model = dynamic_cast<SourceTreeModel*>(treeModel_);
    if (!tree_ || !model || !tree_->isVisible())
        return -1;
    const QPoint p = tree_->viewport()->mapFrom(this, at);
    std::vector<Rect> rects;
    std::vector<QModelIndex> items;
    const int height = tree_->viewport()->height();
    // The walk starts at the topmost item in view and ends at the first one below the viewport.
    // The two vectors grow together, so a hit's position in rects is also its position in items.
    for (QModelIndex index = tree_->indexAt(QPoint(0, 0));
         index.isValid() && tree_->visualRect(index).top() < height;
         index = tree_->indexBelow(index)) {
        const QRect r = textRect(*tree_, index);
        rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        items.push_back(index);
    }
    const int hit = hitTestTextRects(rects, p.x(), p.y());
    return hit < 0 ? -1 : model->nodeIndexOf(items[static_cast<size_t>(hit)]);
}

void MainWindow::treeRightClick(QPoint at)
{
    showTreeMenu(treeHitTest(at), at);
}

// A filter node opens the filter editor, and a playlist node sends its songs to the player; a
// point that misses the texts, or another kind of node, does nothing.
void MainWindow::treeDoubleClick(QPoint at)
{
    const int nodeIndex = treeHitTest(at);
    if (nodeIndex < 0)
        return;
    const SourceNode& node = *client_.sourceTree().sourceNodes()[static_cast<size_t>(nodeIndex)];
    if (SongFilter* filter = node.filter()) {
        editFilter(*filter, FilterEdit::Edit);
        // The album pane is refilled after the editor whatever its outcome, as the result of
        // editFilter is not looked at.
        client_.panes().fillAlbumPane();
        return;
    }
    UserPlaylist* playlist = node.playlist();
    if (!playlist)
        return;
    // Songs of a device's playlist are looked up in the device's own library, others in the main
    // one.
    Library* library = node.device() ? node.deviceLibrary() : client_.mainLibrary();
    std::vector<Song*> songs;
    bool failed = false;
    // The import runs only if the playlist is not current. Songs are collected when either
    // succeeds; otherwise failed is set, which lets the message below tell a playlist that could
    // not be loaded from an empty one.
    if (playlist->isCurrent(false) || playlist->importM3u(library))
        playlist->songs(songs, library);
    else
        failed = true;
    if (!songs.empty()) {
        client_.playing().sendToPlayer(songs);
        return;
    }
    client_.showMessage(failed ? texts::unableToLoadSongs.text() : texts::playlistEmpty.text());
}

// ---- the menus ----

void MainWindow::windowRightClicked(MainPane pane, QPoint at)
{
    if (pane == MainPane::Artist)
        showArtistViewMenu(at);
    else if (pane == MainPane::Picture) {
        // a copy: the shown picture may change while a command's dialog is open
        const SongPicture picture = songPicture_;
        showPictureMenu(picture, at);
    }
}

// The row matters only for artists and albums. The song menu works on the selected songs and the
// tree menu on the current node, and genres have no menu.
void MainWindow::showPaneMenuAt(NotifyPane pane, int row, QPoint at)
{
    switch (pane) {
    case NotifyPane::Artists:
        showArtistMenu(row, at);
        break;
    case NotifyPane::Albums:
        showAlbumMenu(row, at);
        break;
    case NotifyPane::Songs:
        showSongMenu(at);
        break;
    case NotifyPane::Tree:
        if (auto* model = dynamic_cast<SourceTreeModel*>(treeModel_))
            showTreeMenu(model->nodeIndexOf(tree_->currentIndex()), at);
        break;
    case NotifyPane::Genres:
        break;
    }
}

// An index out of range, such as the -1 of a missed hit test, still opens a menu, built without a
// node.
void MainWindow::showTreeMenu(int nodeIndex, QPoint at)
{
    const auto& nodes = client_.sourceTree().sourceNodes();
    int item = 0;
    if (nodeIndex >= 0 && static_cast<size_t>(nodeIndex) < nodes.size()) {
        const SourceNode& node = *nodes[static_cast<size_t>(nodeIndex)];
        // The item is remembered because the node reference may not outlive the calls below, which
        // can rebuild the tree.
        item = node.item;
        Library* library = node.device() ? node.deviceLibrary() : client_.mainLibrary();
        if (library)
            client_.setLibrary(library);
        // Making the node current also runs the listener connected in installSourceTree, unless
        // the tree is guarded at that moment.
        if (auto* model = dynamic_cast<SourceTreeModel*>(treeModel_))
            tree_->setCurrentIndex(model->indexOfNode(nodeIndex));
    }
    // Showing the node may have rebuilt the tree: the node is found again by its item.
    const SourceNode* node = item ? client_.sourceTree().nodeOfItem(item) : nullptr;
    CommandTarget target;
    target.pane = NotifyPane::Tree;
    // The command target carries an index, so the node found again is turned back into its
    // position in the present list; without a node the target's index stays unset.
    for (size_t i = 0; node && i < client_.sourceTree().sourceNodes().size(); ++i) {
        if (client_.sourceTree().sourceNodes()[i].get() == node)
            target.node = static_cast<int>(i);
    }
    const MenuDescription menu = buildTreeMenu(treeMenuState(client_, node));
    runMenuChoice(menu, showMenuAt(menu, at), std::move(target));
}

void MainWindow::showArtistMenu(int row, QPoint at)
{
    const auto& artists = client_.panes().artistRows();
    // Artists begin at row 1, one ahead of their place in the vector: with five artists, rows 1 to
    // 5 are accepted and row 5 is artists[4]. Row 0 gets no menu.
    if (row < 1 || static_cast<size_t>(row) > artists.size())
        return;
    Artist& artist = *artists[static_cast<size_t>(row - 1)];
    const MenuDescription menu =
        buildArtistMenu(artist.currentProfile() != nullptr, offersAllGenres(client_, artist));
    const int id = showMenuAt(menu, at);
    CommandTarget target;
    target.pane = NotifyPane::Artists;
    target.artist = &artist;
    runMenuChoice(menu, id, std::move(target));
}

void MainWindow::showAlbumMenu(int row, QPoint at)
{
    const auto& albums = client_.panes().albumRows();
    // Rows are numbered as in the artist pane: row 0 is refused and row 1 is the first album.
    if (row < 1 || static_cast<size_t>(row) > albums.size())
        return;
    Album& album = *albums[static_cast<size_t>(row - 1)];
    const bool selectAll = album.anyRejected(PaneSelectionFilter(client_));
    // The test for songs comes first, so an album without songs is never asked whether its genres
    // or artists are mixed.
    const bool mixedGenres = !album.songs().empty() && album.hasMixedGenres();
    const bool mixedArtists = !album.songs().empty() && album.hasMixedArtists();
    const MenuDescription menu =
        buildAlbumMenu(album.profile() != nullptr, selectAll, mixedGenres, mixedArtists,
                       static_cast<int>(client_.settings.library.artistViewMode.load()));
    const int id = showMenuAt(menu, at);
    CommandTarget target;
    target.pane = NotifyPane::Albums;
    target.album = &album;
    runMenuChoice(menu, id, std::move(target));
}

void MainWindow::showSongMenu(QPoint at)
{
    CommandTarget target;
    target.pane = NotifyPane::Songs;
    // The songs are gathered before the menu opens, so the chosen command gets the selection the
    // menu was built for. With nothing selected there is no menu.
    target.songs = client_.songList().collectSelectedSongs();
    if (target.songs.empty())
        return;
    const SongMenuState state = songMenuState(client_, target.songs, layout_.albumListShown,
                                              layout_.genreListShown, target.genres);
    const MenuDescription menu = buildSongMenu(state);
    runMenuChoice(menu, showMenuAt(menu, at), std::move(target));
}

void MainWindow::showArtistViewMenu(QPoint at)
{
    const int current = static_cast<int>(client_.settings.library.artistViewMode.load());
    const MenuDescription menu = buildArtistViewMenu(current);
    const int id = showMenuAt(menu, at);
    // choosing the view that is shown changes nothing
    const bool known = current == 1 || (current >= 14 && current <= 17);
    // A command that is no view gives 0 and is dropped here. With 15 current, choosing 15 again
    // does nothing and choosing 16 runs; if the current value is outside the known ones, it is
    // compared as -1, so choosing any view runs.
    const int view = artistViewOfCommand(id);
    if (view != 0 && view != (known ? current : -1))
        runMenuChoice(menu, id);
}

// The target keeps a pointer to the picture, so the caller's picture must stay alive until the
// command has finished.
void MainWindow::showPictureMenu(const SongPicture& picture, QPoint at)
{
    const MenuDescription menu =
        buildPictureMenu(picture.fromFile, !picture.empty() && !pictureExtension(picture).empty());
    const int id = showMenuAt(menu, at);
    CommandTarget target;
    target.pane = NotifyPane::Songs;
    target.picture = &picture;
    runMenuChoice(menu, id, std::move(target));
}

} // namespace sonavix
