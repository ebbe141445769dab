#pragma once

#include "skin/ButtonBoard.h"
#include "skin/rules/FrameGeometry.h"
#include "skin/rules/SkinSettings.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

namespace sonavix {

class MusicClient;
class Skin;
class Song;

// Where an owner-data list gets its cells: asked for the rows on screen only.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::u16string cellText(int row, int column) const = 0;
    // The colour the row's text is drawn in.
    virtual ColorRef rowTextColour(int row) const = 0;
    virtual bool rightAligned(int /*column*/) const { return false; }
};

// A list model that holds only a row and a column count; every cell comes from its source
// when the view paints it. Colours come through the item roles: the text colour from the
// source, the background from the skin's list colour (the delegate puts the selection colour
// on selected rows).
class OwnerDataModel : public QAbstractTableModel {
public:
    OwnerDataModel(const Skin& skin, const RowSource& source, QObject* parent = nullptr)
        : QAbstractTableModel(parent), skin_(skin), source_(source)
    {
    }

    // Takes a new row count (and column count) and drops everything the view knew.
    void reset(int rows, int columns);
    // Every row repaints.
    void redraw();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Cells the view asked for since the last reset of the counter (tests).
    mutable long long cellRequests = 0;
    mutable int lowestRowAsked = -1;
    mutable int highestRowAsked = -1;
    void resetCounters();

private:
    const Skin& skin_;
    const RowSource& source_;
    int rows_ = 0;
    int columns_ = 1;
};

// Selected rows take the skin's selection colour whether or not the list has the focus, keep
// their own text colour, and show no focus rectangle.
class OwnerDataDelegate : public QStyledItemDelegate {
public:
    OwnerDataDelegate(const Skin& skin, QObject* parent) : QStyledItemDelegate(parent), skin_(skin)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const Skin& skin_;
};

// A skinned list: no frame, grid, row header or focus rectangle; type-ahead is the window's
// own, so the view's keyboard search is off.
class OwnerDataView : public QTableView {
public:
    explicit OwnerDataView(const Skin& skin, QWidget* parent = nullptr);
    void keyboardSearch(const QString&) override {}
    // Takes the skin's font and colours again.
    void applySkinColours(bool flatScrollBars);
    int uniformRowHeight() const;

private:
    const Skin& skin_;
};

// The one constructor of skinned lists: at the pane's rectangle less the skin's inset, over
// the source, with the song list's header or none.
OwnerDataView* createListView(const Skin& skin, const Rect& pane, QWidget* parent,
                              OwnerDataModel* model, bool withHeader, bool flatScrollBars);

// The song list's header painted in the skin's colours: each item raised with the edge
// colours, the sort marker ("sort_down" ascending, "sort_up" descending) at the sorted column's
// right end, the caption centred in the rest.
class SongListHeader : public QHeaderView {
public:
    // The buttons of the header's window lose their hover look when the pointer crosses it;
    // the header draws with their skin.
    SongListHeader(MusicClient& client, ButtonBoard& buttons, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    MusicClient& client_;
    ButtonBoard& buttons_;
};

// The text colour of a song-list row: a recommended song not in the library, else an
// analysed one, else an unanalyzable one, else one still to be analysed; a row past the end
// (no song) is drawn as unanalyzable.
ColorRef songRowColour(const Song* song, const SkinSettings& skin);

// Whether the selected songs (or, with none selected, every listed song) have one album or
// one artist; songs gets those songs and usedSelection whether they were the selection.
bool selectionHasOneAlbum(const MusicClient& client, std::vector<Song*>& songs,
                          bool& usedSelection);
bool selectionHasOneArtist(const MusicClient& client, std::vector<Song*>& songs,
                           bool& usedSelection);

} // namespace sonavix
