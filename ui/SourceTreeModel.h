#pragma once

#include <QStandardItemModel>
#include <functional>
#include <string>

class QTreeView;

namespace sonavix {

class DeviceThunk;
class MusicClient;
class SourceNode;

// The source tree's model over the controller's nodes. The window fills its items (each
// carries the controller's item id in Qt::UserRole); this model answers the texts, the
// pictures by node kind, the text colour and the drop highlight from the nodes themselves, so
// that a drawing never shows a stale name or picture.
class SourceTreeModel : public QStandardItemModel {
public:
    SourceTreeModel(MusicClient& client, QObject* parent);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The node of a model index and its position in the controller's node list; -1 / none.
    int nodeIndexOf(const QModelIndex& index) const;
    SourceNode* nodeOf(const QModelIndex& index) const;
    // The model index of the node at a position of the controller's node list.
    QModelIndex indexOfNode(int nodeIndex) const;

    // The node drawn with the selection colour while something is dragged over it; -1 for
    // none. Setting it repaints the old and the new node.
    void setDropHighlight(int nodeIndex);
    int dropHighlight() const { return dropHighlight_; }

private:
    MusicClient& client_;
    int dropHighlight_ = -1;
};

// Starts the drag of a playlist node (its position in the controller's node list, the
// device the playlist belongs to or none). Drag and drop fills it; without it a playlist node
// cannot be dragged.
extern std::function<void(int nodeIndex, DeviceThunk* device)> startPlaylistNodeDrag;

// The state file's line of the drop highlight: "highlight NODE" (-1 for none).
std::string treeHighlightLine(const QTreeView& tree);

} // namespace sonavix
