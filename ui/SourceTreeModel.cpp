// The source tree's model: the window's items name the controller's nodes, and everything
// drawn comes from the node.
#include "ui/SourceTreeModel.h"

#include "controller/MusicClient.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "library/records/DeviceThunk.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "ui/DragDrop.h"
#include "ui/rules/PaneMenus.h"

#include <QIcon>
#include <QPixmap>
#include <array>

namespace sonavix {

namespace {

// Each icon is built on first use and kept for the life of the process, so repeated drawing costs
// no new pixmap. image indexes both the cache and treeIconNumbers without a check and must lie in
// 0 to 6.
const QIcon& treeIcon(int image)
{
    static std::array<QIcon, 7> icons;
    QIcon& icon = icons[static_cast<size_t>(image)];
    if (icon.isNull())
        icon = QIcon(QPixmap::fromImage(Skin::icon(treeIconNumbers[image])));
    return icon;
}

} // namespace

SourceTreeModel::SourceTreeModel(MusicClient& client, const Skin& skin, const DragState& drag,
                                 QObject* parent)
    : QStandardItemModel(parent), client_(client), skin_(skin), drag_(drag)
{
}

int SourceTreeModel::nodeIndexOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // The base class is asked directly because this class's data() itself calls nodeIndexOf() for
    // every role; going through it would recurse without end. An item without a stored id reads as
    // 0, which the loop below treats as no node.
    const int item = QStandardItemModel::data(index, Qt::UserRole).toInt();
    const auto& nodes = client_.sourceTree().sourceNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (item != 0 && nodes[i]->item == item)
            return static_cast<int>(i);
    }
    return -1;
}

// The node stays owned by the controller's list, so the pointer is good only while the node
// remains there.
SourceNode* SourceTreeModel::nodeOf(const QModelIndex& index) const
{
    const int i = nodeIndexOf(index);
    return i < 0 ? nullptr : client_.sourceTree().sourceNodes()[static_cast<size_t>(i)].get();
}

QModelIndex SourceTreeModel::indexOfNode(int nodeIndex) const
{
    const auto& nodes = client_.sourceTree().sourceNodes();
    if (nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= nodes.size())
        return {};
    // Goes from the node's item id back to the window's item. The search starts at the first
    // top-level row and descends into children, as a node may be nested, and stops at the first
    // hit.
    const QModelIndexList found =
        match(index(0, 0), Qt::UserRole, nodes[static_cast<size_t>(nodeIndex)]->item, 1,
              Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.front();
}

QVariant SourceTreeModel::data(const QModelIndex& index, int role) const
{
    const SourceNode* node = nodeOf(index);
    // An item that matches no node still shows what was stored in it.
    if (!node)
        return QStandardItemModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
        return toQString(node->name(client_));
    case Qt::DecorationRole: {
        const DeviceThunk* device = node->device();
        // Only the watch list can look pending: while a folder scan runs or while found changes
        // still wait.
        const bool pending =
            node->isWatchList(client_) &&
            (client_.watching().folderScanRunning() || client_.watching().hasPendingChanges());
        return treeIcon(treeImage(node->isLibraryNode(), node->filter() != nullptr,
                                  device ? device->typeName() : std::string(), pending));
    }
    case Qt::ForegroundRole:
        return toQColor(skin_.settings().listTextColour);
    case Qt::BackgroundRole:
        // The highlight compares positions in the node list, not rows of the model. Without a
        // highlight the empty value leaves the background to the view.
        if (isDropHighlighted(drag_, nodeIndexOf(index)))
            return toQColor(skin_.settings().selectionColour);
        return {};
    default:
        return QStandardItemModel::data(index, role);
    }
}

Qt::ItemFlags SourceTreeModel::flags(const QModelIndex& index) const
{
    // Editing is off because the shown text comes from the node, so text typed into an item would
    // not appear.
    Qt::ItemFlags f = QStandardItemModel::flags(index) & ~Qt::ItemIsEditable;
    // Only a playlist leaves the tree by a drag; the drag itself is started by the tree's
    // pointer handling, not by the view.
    f &= ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    return f;
}

} // namespace sonavix
