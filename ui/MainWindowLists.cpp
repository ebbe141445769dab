/*
 * Shows the pane lists without copying their contents: the model holds only row and column counts
 * and asks its source for text, colour and alignment as the view paints. A change in the counts
 * has to go through reset, while redraw is enough when only the contents changed. The view and its
 * delegate take font, row height and colours from the skin, and the song list's header paints
 * itself from the controller's columns and sort state. The functions at the end choose a song's
 * row colour and test whether the selected songs, or the whole list when none is selected, share
 * an album or artist.
 */
#include "ui/MainWindowLists.h"

#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "tags/SongPictures.h"

#include <QPainter>
#include <QScrollBar>

namespace sonavix {

namespace {

// Gives the #rrggbb form that a style sheet accepts.
QString colourName(ColorRef colour)
{
    return toQColor(colour).name();
}

} // namespace

// Negative row counts become 0 and the column count is at least 1. The counts may change only
// between the begin and end calls, and attached views lose their selection and current row.
void OwnerDataModel::reset(int rows, int columns)
{
    beginResetModel();
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 1);
    endResetModel();
}

void OwnerDataModel::redraw()
{
    // Unlike reset, this keeps the selection. An empty model has no valid corner indexes to
    // report, hence the test.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

int OwnerDataModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : rows_;
}

int OwnerDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant OwnerDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // The counters cover text requests only, and show how much the view really asked for:
        // painting rows 40 to 59 after a reset of the counters leaves 40 as the lowest and 59 as
        // the highest.
        ++cellRequests;
        if (lowestRowAsked < 0 || row < lowestRowAsked)
            lowestRowAsked = row;
        highestRowAsked = std::max(highestRowAsked, row);
        return toQString(source_.cellText(row, index.column()));
    case Qt::ForegroundRole:
        return QBrush(toQColor(source_.rowTextColour(row)));
    case Qt::BackgroundRole:
        return skin_.listBrush;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            (source_.rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant OwnerDataModel::headerData(int, Qt::Orientation, int) const
{
    // the header paints itself from the controller's columns
    return {};
}

void OwnerDataModel::resetCounters()
{
    cellRequests = 0;
    // Here -1 means that no row was asked for yet; data tests the lowest for it, and the highest
    // works because a real row is larger.
    lowestRowAsked = -1;
    highestRowAsked = -1;
}

void OwnerDataDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const
{
    // Has to come first, since it fills the option from the model and would overwrite the changes
    // below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->state & QStyle::State_Selected) {
        // The style would paint its own highlight (and the highlighted text colour) over
        // ours; the row keeps its text colour on the selection colour, focused or not.
        option->backgroundBrush = toQColor(skin_.settings().selectionColour);
        option->state &= ~QStyle::State_Selected;
    }
    // Keeps the style from drawing a focus rectangle around the current cell.
    option->state &= ~QStyle::State_HasFocus;
}

OwnerDataView::OwnerDataView(const Skin& skin, QWidget* parent) : QTableView(parent), skin_(skin)
{
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    // Leaves Tab to move the focus between widgets instead of stepping through the cells.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed rows keep the default size, which is what lets uniformRowHeight answer for the whole
    // list.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegate(new OwnerDataDelegate(skin_, this));
    setMouseTracking(true);
}

int OwnerDataView::uniformRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

// Can be run again when the skin's values change. Passing false for the scroll bars leaves a sheet
// set earlier in place.
void OwnerDataView::applySkinColours(bool flatScrollBars)
{
    const Skin& skin = skin_;
    const SkinSettings& s = skin.settings();
    setFont(skin.guiFont);
    QPalette p = palette();
    // The three groups get the same colours so that the list looks alike when its window is
    // inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, toQColor(s.listColour));
        p.setColor(group, QPalette::Window, toQColor(s.listColour));
        p.setColor(group, QPalette::Text, toQColor(s.listTextColour));
        p.setColor(group, QPalette::Highlight, toQColor(s.selectionColour));
        p.setColor(group, QPalette::HighlightedText, toQColor(s.listTextColour));
    }
    setPalette(p);
    verticalHeader()->setMinimumSectionSize(1);
    // The row height follows the font: a height of 14 makes rows of 16.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(skin.guiFont).height() + 2);
    if (flatScrollBars) {
        const QString sheet = QStringLiteral("QScrollBar { background: %1; border: none; }")
                                  .arg(colourName(s.backgroundColour));
        verticalScrollBar()->setStyleSheet(sheet);
        horizontalScrollBar()->setStyleSheet(sheet);
    }
}

OwnerDataView* createListView(const Skin& skin, const Rect& pane, QWidget* parent,
                              OwnerDataModel* model, bool withHeader, bool flatScrollBars)
{
    auto* view = new OwnerDataView(skin, parent);
    // The view does not take ownership of the model, so the model must live as long as the view
    // uses it.
    view->setModel(model);
    if (!withHeader)
        view->horizontalHeader()->hide();
    view->applySkinColours(flatScrollBars);
    const std::array<int, 4>& inset = skin.settings().paneInset;
    // The last two insets are taken off the size as they are, not added to the first two: insets
    // 2, 3, 4, 6 in a 200 by 100 pane at 10, 20 place the view at 12, 23 with a size of 196 by 94.
    view->setGeometry(pane.left + inset[0], pane.top + inset[1], pane.width() - inset[2],
                      pane.height() - inset[3]);
    return view;
}

SongListHeader::SongListHeader(MusicClient& client, ButtonBoard& buttons, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), client_(client), buttons_(buttons)
{
    setMouseTracking(true);
    // A QHeaderView created directly does not react to clicks until this is set.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void SongListHeader::mouseMoveEvent(QMouseEvent* event)
{
    buttons_.resetHover(-1);
    QHeaderView::mouseMoveEvent(event);
}

// Replaces the base painting completely. Sections are visited in visual order, but titles and the
// sort column go by logical index, so moved columns keep their own title.
void SongListHeader::paintEvent(QPaintEvent*)
{
    const Skin& skin = buttons_.skin();
    const SkinSettings& s = skin.settings();
    QPainter painter(viewport());
    // Covers the space to the right of the last column, which the loop does not paint.
    painter.fillRect(viewport()->rect(), skin.listBrush);
    painter.setFont(skin.guiFont);
    const int sorted = client_.songList().sortColumn();
    const int marker = skinElement(client_.songList().sortAscending() ? "sort_down" : "sort_up");
    const QImage& markerPicture = skin.picture(marker);
    const Size markerSize = skin.getBitmapSize(marker);
    const int h = viewport()->height();
    for (int i = 0; i < count(); ++i) {
        const int logical = logicalIndex(i);
        if (isSectionHidden(logical))
            continue;
        const int left = sectionViewportPosition(logical);
        const int right = left + sectionSize(logical);
        // Leaves out columns scrolled fully out of view; one that is partly visible is painted
        // with its true, possibly negative, left edge.
        if (right <= 0 || left >= viewport()->width())
            continue;
        painter.fillRect(left, 0, right - left, h, skin.headerBrush);
        // light edge along the top and the left, dark along the bottom and the right
        painter.fillRect(left, 0, right - left - 1, 1, skin.edgeHighlightBrush);
        painter.fillRect(left, 0, 1, h, skin.edgeHighlightBrush);
        // Starting one pixel in leaves the bottom left corner light, just as the top edge stops
        // short so that the top right corner is dark.
        painter.fillRect(left + 1, h - 1, right - left - 1, 1, skin.edgeShadowBrush);
        painter.fillRect(right - 1, 0, 1, h, skin.edgeShadowBrush);
        int markerWidth = 0;
        if (logical == sorted) {
            markerWidth = markerSize.width;
            if (!markerPicture.isNull())
                painter.drawImage(right - 2 - markerSize.width, (h - markerSize.height) / 2,
                                  markerPicture);
        }
        painter.setPen(toQColor(s.textColour));
        // The title is centred in what the marker leaves free: from 100 to 180 with a marker 8
        // wide, the text runs from 102 to 170, where the marker begins.
        const QRect text(left + 2, 0, right - 2 - markerWidth - (left + 2), h);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         toQString(client_.songList().columnTitle(logical)));
    }
}

// The first match decides: a recommended song shows that colour even when it is not analysed, and
// an analysed one ignores the unanalyzable flag. A null song gets the unanalyzable colour.
ColorRef songRowColour(const Song* song, const SkinSettings& skin)
{
    if (!song)
        return skin.unanalyzableSongColour;
    if (song->flags & SongFlag::kRecommended)
        return skin.recommendedSongColour;
    if (song->isAnalysed())
        return skin.analysedSongColour;
    if (song->flags & SongFlag::kUnanalyzable)
        return skin.unanalyzableSongColour;
    return skin.pendingSongColour;
}

namespace {

// Falls back to the whole list when nothing is selected; usedSelection tells the caller which of
// the two it got.
std::vector<Song*> selectionOrAll(const MusicClient& client, bool& usedSelection)
{
    std::vector<Song*> songs = client.songList().collectSelectedSongs();
    usedSelection = !songs.empty();
    if (!usedSelection)
        songs = client.songList().songRows();
    return songs;
}

} // namespace

// Appends to songs without clearing it, and does so even when the answer is false. Only the newly
// found songs are compared, so earlier entries in the vector do not affect the result.
bool selectionHasOneAlbum(const MusicClient& client, std::vector<Song*>& songs, bool& usedSelection)
{
    std::vector<Song*> found = selectionOrAll(client, usedSelection);
    songs.insert(songs.end(), found.begin(), found.end());
    return songsShareAlbum(found);
}

// Works like selectionHasOneAlbum, including the appending, but compares artists.
bool selectionHasOneArtist(const MusicClient& client, std::vector<Song*>& songs,
                           bool& usedSelection)
{
    std::vector<Song*> found = selectionOrAll(client, usedSelection);
    songs.insert(songs.end(), found.begin(), found.end());
    return songsShareArtist(found);
}

} // namespace sonavix
