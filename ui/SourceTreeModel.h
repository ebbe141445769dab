#pragma once

#include <QStandardItemModel>

namespace sonavix {

class MusicClient;
class Skin;
class SourceNode;
struct DragState;

// The source tree's model over the controller's nodes. The window fills its items (each
// carries the controller's item id in Qt::UserRole); this model answers the texts, the
// pictures by node kind, the text colour and the drop highlight from the nodes themselves, so
// that a drawing never shows a stale name or picture. The colours are the skin's, the highlight
// the window's drag state's; both must outlive the model.
class SourceTreeModel : public QStandardItemModel {
public:
    SourceTreeModel(MusicClient& client, const Skin& skin, const DragState& drag, QObject* parent);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The node of a model index and its position in the controller's node list; -1 / none.
    int nodeIndexOf(const QModelIndex& index) const;
    SourceNode* nodeOf(const QModelIndex& index) const;
    // The model index of the node at a position of the controller's node list.
    QModelIndex indexOfNode(int nodeIndex) const;

private:
    MusicClient& client_;
    const Skin& skin_;
    const DragState& drag_;
};

} // namespace sonavix
