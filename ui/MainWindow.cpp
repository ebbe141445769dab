/*
 * Builds, lays out and paints the main window and links its Qt widgets to the controller as the
 * controller's view. Controller changes arrive through calls such as listReset and
 * treeItemsChanged and are mirrored into the widgets; the user's selections and column drags go
 * back through signal handlers, with flags that keep mirrored changes from returning as user
 * input. Pane places are computed from layout_, so a change there is followed by invalidateAll and
 * layoutChildren. After construction, create must run, and created_ holds layout back until the
 * child panes exist. Closing goes through requestClose, canClose and a final save.
 */
#include "ui/MainWindow.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/FolderWatchStartup.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "dialogs/QtClientDialogs.h"
#include "dialogs/SearchPanel.h"
#include "dialogs/models/TagEditorModel.h"
#include "jobs/JobQueue.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/SongFilter.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"
#include "ui/DragDrop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace sonavix {

namespace {

const LocalizedText genresCaption(46100);
const LocalizedText artistsCaption(46101);
const LocalizedText composersCaption(46102);
const LocalizedText conductorsCaption(46103);
const LocalizedText orchestrasCaption(46104);
const LocalizedText lyricistsCaption(46105);
const LocalizedText contributorsCaption(46106);
const LocalizedText albumsCaption(46107);
const LocalizedText treeCaption(46108);
const LocalizedText mixInfoTip(46109);
const LocalizedText showTipsText(46110);
const LocalizedText nextText(46111);
const LocalizedText previousText(46112);
const LocalizedText closeText(46113);

const LocalizedText savePlaylistsQuestion(46350);
const LocalizedText exitDuringAnalysisQuestion(46351);
const LocalizedText exitBeforeAnalysisQuestion(46352);
constexpr int kDontShowAgain = 40112;

// The tips are the strings 44000 to 44014: kFirstTip plus an index from 0 to 14.
constexpr int kTipCount = 15;
constexpr int kFirstTip = 44000;
// The tree's pictures by node kind (library, filter, playlist, watch list, device, device
// filter, device playlist).
constexpr int kTreeIcons[7] = {104, 103, 102, 105, 106, 107, 108};

// The position in this table is also the index into kListPanes, lists_, models_, sources_ and
// mirroring_. It must equal the ViewList value, because the view calls index those arrays with the
// cast enum, and for 0 to 2 also the BrowsePane value.
constexpr ViewList kLists[4] = {ViewList::Genres, ViewList::Artists, ViewList::Albums,
                                ViewList::Songs};
constexpr MainPane kListPanes[4] = {MainPane::Genre, MainPane::Artist, MainPane::Album,
                                    MainPane::Song};

// A browse pane's rows: row 0 "All", then the pane's records.
class BrowseRows : public RowSource {
public:
    // The pane is 0 for genres, 1 for artists and 2 for albums, the order of BrowsePane. The skin
    // and the client are held by reference and must outlive the rows.
    BrowseRows(const Skin& skin, MusicClient& client, int pane)
        : skin_(skin), client_(client), pane_(pane)
    {
    }
    // Nothing is kept here: the text is fetched from the controller whenever a row is asked for.
    // The view mutex is held for the reading, so a caller must not already hold it unless it can
    // be locked twice by one thread.
    std::u16string cellText(int row, int) const override
    {
        std::lock_guard lock(client_.viewMutex());
        return client_.panes().paneRowText(static_cast<BrowsePane>(pane_), row);
    }
    ColorRef rowTextColour(int) const override { return skin_.settings().listTextColour; }

private:
    const Skin& skin_;
    MusicClient& client_;
    int pane_;
};

// The song list's cells and row colours, read from the controller's song list on demand, so a
// change of song data needs a redraw and no copying into the model.
class SongRows : public RowSource {
public:
    SongRows(const Skin& skin, MusicClient& client) : skin_(skin), client_(client) {}
    std::u16string cellText(int row, int column) const override
    {
        std::lock_guard lock(client_.viewMutex());
        return client_.songList().getField(row, column);
    }
    // The colour depends on the song in the row, so the song is looked up and judged under one
    // lock; between two separate locks the row could come to mean another song.
    ColorRef rowTextColour(int row) const override
    {
        std::lock_guard lock(client_.viewMutex());
        return songRowColour(client_.songList().songAtRow(row), skin_.settings());
    }
    bool rightAligned(int column) const override
    {
        return client_.songList().columnIsRightAligned(column);
    }

private:
    const Skin& skin_;
    MusicClient& client_;
};

// Accepts a null widget, and turns a negative extent into 0: a rectangle from 50 to 40 gives a
// width of 0 instead of -10.
void setGeometryOf(QWidget* widget, const Rect& r)
{
    if (widget)
        widget->setGeometry(r.left, r.top, std::max(r.width(), 0), std::max(r.height(), 0));
}

} // namespace

// Maps the artist view mode to the caption of the artist pane. Modes other than 1 and 14 to 17 get
// the contributors caption, so a new mode needs its own case here to be named differently.
std::u16string artistCaption(int artistView)
{
    switch (artistView) {
    case 1:
        return artistsCaption.text();
    case 14:
        return composersCaption.text();
    case 15:
        return conductorsCaption.text();
    case 16:
        return orchestrasCaption.text();
    case 17:
        return lyricistsCaption.text();
    default:
        return contributorsCaption.text();
    }
}

// ---- the information panes ----

InfoPane::InfoPane(const Skin& skin, Kind kind, QWidget* parent)
    : QWidget(parent), skin_(skin), kind_(kind)
{
    // Qt does not erase the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle before it draws text.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void InfoPane::setTexts(std::u16string title, std::u16string summary)
{
    title_ = std::move(title);
    summary_ = std::move(summary);
    update();
}

// The mix information pane answers the tool tip event itself, with the text loaded at that moment,
// and returns true so that the event ends here. Other events and the status pane take QWidget's
// way.
bool InfoPane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && kind_ == Kind::MixInfo) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(),
                           wrapToolTip(toQString(mixInfoTip.text()), QToolTip::font(), 400), this);
        return true;
    }
    return QWidget::event(event);
}

// The status pane draws its title alone. The mix information pane draws title and summary in two
// halves when the skin asks for two lines, and otherwise the summary alone, centred.
void InfoPane::paintEvent(QPaintEvent*)
{
    const Skin& skin = skin_;
    QPainter painter(this);
    painter.fillRect(rect(), kind_ == Kind::MixInfo ? skin.mixInfoBrush : skin.backgroundBrush);
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const int textHeight = QFontMetrics(skin.guiFont).height();
    if (kind_ == Kind::Status) {
        // Centres the line by height: a pane 30 high with text 14 high starts it at (30 - 14) / 2
        // = 8.
        painter.drawText(QRect(0, (height() - textHeight) / 2, width(), textHeight),
                         Qt::AlignLeft | Qt::TextSingleLine, toQString(title_));
        return;
    }
    if (skin.settings().mixInfoTwoLines) {
        painter.drawText(QRect(5, 0, width() - 5, height() / 2), Qt::AlignLeft | Qt::AlignTop,
                         toQString(title_));
        // The lower half takes the odd pixel: a height of 31 gives 15 above and 16 below.
        painter.drawText(QRect(5, height() / 2, width() - 5, height() - height() / 2),
                         Qt::AlignLeft | Qt::AlignTop, toQString(summary_));
    } else {
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, toQString(summary_));
    }
}

// ---- the window ----

MainWindow::MainWindow(Skin& skin, MessageDialog& messages, MusicClient& client,
                       MainWindowLayout& layout, Options options)
    : SkinnedWindow(skin, true, true), messages_(messages), client_(client), layout_(layout),
      options_(options),
      typeAhead_(
          [this](int target, const std::u16string& text, bool again, int direction) {
              // the controller counts its panes 0 genres, 1 artists, 2 albums
              const int pane = target == 4 ? 0 : target - 1;
              // Type-ahead targets are numbered differently: 4 is the genre pane, 2 the artists
              // and 3 the albums, as in captionText. So 4 becomes 0, 2 becomes 1 and 3 becomes 2.
              return client_.panes().findByText(static_cast<BrowsePane>(pane), text, again,
                                                direction);
          },
          [this](int target) { setTypeAhead(target, typeAhead_.text()); })
{
    // made once, for the program's run, like the editor's other filters
    customFilter_ = std::make_unique<SongFilter>();
    // The buttons are given the address of layout_, not a copy, so the layout object must stay in
    // place as long as they use it.
    buttons().setMainWindowLayout(&layout_);
    setWindowTitle(QStringLiteral("Quorvane Sonavix Mixer"));
    setWindowIcon(QIcon(QPixmap::fromImage(Skin::icon(101))));
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1024, 768);
    // A first, centred place: a window 1000 wide on a screen 1920 wide starts at (1920 - 1000) / 2
    // = 460. create later passes it through clampWindowPlacement, which may change both place and
    // size.
    windowX = (screen.width() - windowWidth) / 2;
    windowY = (screen.height() - windowHeight) / 2;
    layout_.browseBottom = windowHeight / 3 + layout_.margin;
    // The row sources must exist before createPanes runs, because it dereferences them to build
    // the models, and the models refer to them from then on.
    sources_[0] = std::make_unique<BrowseRows>(skin, client_, 0);
    sources_[1] = std::make_unique<BrowseRows>(skin, client_, 1);
    sources_[2] = std::make_unique<BrowseRows>(skin, client_, 2);
    sources_[3] = std::make_unique<SongRows>(skin, client_);
    // a picture read comes back to the window's thread; one that a newer selection overtook
    // meanwhile is dropped there
    pictureReader_ = std::make_unique<SongPictureReader>(
        client_.settings.tags, [this](uint64_t request, SongPicture picture) {
            // The queued call runs in the thread of this window's event loop, where widgets may be
            // touched. Naming the window as the context object also makes Qt drop a call still
            // waiting when the window is destroyed.
            QMetaObject::invokeMethod(
                this,
                [this, request, picture = std::move(picture)]() mutable {
                    // Requests are numbered, and a picture is taken only if its number is still
                    // the latest. If request 5 finishes after request 6 was made, its picture is
                    // dropped and the one of request 6 is shown when it arrives.
                    if (pictureReader_ && request == pictureReader_->latest())
                        setSongPicture(std::move(picture));
                },
                Qt::QueuedConnection);
        });
}

// The reader goes first because its callback captures this window. The controller's view is
// cleared only while it is still this window, so a view set in the meantime is left in place.
MainWindow::~MainWindow()
{
    pictureReader_.reset();
    if (client_.view() == this)
        client_.setView(nullptr);
}

// Copies the skin's measures into the shared layout, from which the pane rectangles are computed.
// It must run after each change of skin, before anything asks for a rectangle.
void MainWindow::applySkinFields()
{
    const SkinSettings& s = skin().settings();
    MainWindowLayout& m = layout_;
    m.margin = s.margin;
    m.captionBandHeight = s.captionBandHeight;
    m.buttonBandHeight = s.buttonBandHeight;
    m.statusBandHeight = s.statusBandHeight;
    m.minPaneHeight = s.minPaneHeight;
    m.paneInset = s.paneInset;
    m.historyButtonsLeft = s.historyButtonsLeft;
    m.audioTron = options_.audioTron;
    measureMenuCaptions(m, skin());
}

// Brings the window up in a fixed order. The skin comes first, since pane rectangles and the
// minimum width use its picture sizes; the controller's view is set before the panes are built, so
// that calls made during the building reach this window; the first layout comes after all the
// child panes exist.
void MainWindow::create(const std::optional<std::u16string>& skinName)
{
    // 1. the skin's pictures (a skin named in the environment wins over the stored choice)
    std::optional<std::u16string> chosen = skinName;
    // An environment variable that is set but empty counts as not set, and the stored choice
    // stays.
    if (const char* forced = std::getenv("SONAVIX_SKIN"); forced && *forced)
        chosen = utf8ToWide(forced);
    skin().applySkin(chosen);
    applySkinFields();
    MainWindowLayout& m = layout_;
    // createPanes asks for pane rectangles before the window has its real size, so the layout gets
    // the intended size here and the clamped one further down.
    m.clientWidth = windowWidth;
    m.clientHeight = windowHeight;
    // the Crateful button as the stored music source (or the recommendation library) offers it
    m.cratefulOffered = client_.recommendations().cratefulOffered();
    m.cratefulSource = client_.recommendations().recommendSourceId();

    // 2.-4. the window, its buttons and panes
    client_.setView(this);
    installButtons();
    for (int i = 0; i < kMainButtonCount; ++i) {
        const auto button = static_cast<MainButton>(i);
        // These buttons start disabled because their commands may have nothing to work on yet.
        // commandStatesChanged, near the end, sets the ones it handles from the controller.
        const bool startsDisabled =
            isToolButton(button) || button == MainButton::Back || button == MainButton::Forward;
        if (startsDisabled)
            buttons().setEnabled(i, false);
    }
    createPanes();

    // 5.-6. size and place
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1024, 768);
    // The rectangle is passed as edges, with right = x + width, and the result is read back the
    // same way. The clamped values replace the window's fields as well as the layout's client
    // size, so that both agree with the geometry set below.
    const Rect placed = clampWindowPlacement(
        {windowX, windowY, windowX + windowWidth, windowY + windowHeight}, screen.width(),
        screen.height(), getMinimumWidth(), mainMinimumHeight, options_.multiScreen);
    windowX = placed.left;
    windowY = placed.top;
    windowWidth = placed.width();
    windowHeight = placed.height();
    m.clientWidth = windowWidth;
    m.clientHeight = windowHeight;
    setGeometry(windowX, windowY, windowWidth, windowHeight);

    // 7.-8. shown, the information panes, the outline and the skin
    createInfoPanes();
    // From here on getClientWidth and getClientHeight report the widget's real size and
    // layoutChildren does its work. Set any earlier, it would allow a layout without the
    // information panes; set after applyRegion, it would make that call's layout return at once.
    created_ = true;
    applyRegion();
    if (options_.minimized)
        showMinimized();
    else
        show();
    commandStatesChanged();
    // Texts sent before the information panes existed were dropped by captionChanged and
    // statusChanged, so the current ones are fetched once here.
    captionChanged(client_.songList().listTitle(), client_.songList().listSummary());
    statusChanged(client_.songList().statusText());
    installDragDrop(*this);
    update();
}

// Makes the four lists, then the source tree, then the song columns. It runs before created_ is
// set, so each widget is placed here from its pane rectangle and not by layoutChildren.
void MainWindow::createPanes()
{
    const MainWindowLayout& m = layout_;
    for (int i = 0; i < 4; ++i) {
        models_[i] = new OwnerDataModel(skin(), *sources_[i], this);
        const bool songs = i == 3;
        lists_[i] = createListView(skin(), getPaneRect(kListPanes[i]), this, models_[i], songs,
                                   options_.flatScrollBars);
        if (songs) {
            // The song list gets its own header before the signals below are connected;
            // connections to a header that is replaced afterwards would be lost.
            auto* header = new SongListHeader(client_, buttons(), lists_[i]);
            lists_[i]->setHorizontalHeader(header);
            header->setFont(skin().guiFont);
            connect(header, &QHeaderView::sectionClicked, this,
                    [this](int column) { client_.songList().onHeaderClick(column); });
            connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
                // Widths that the window itself sets also raise this signal. Without the flag they
                // would be handed back to the controller as if the user had dragged the column.
                if (columnsMirroring_)
                    return;
                // A refused width is undone by setting the section back to the controller's stored
                // width. songColumnWidthChanged raises the flag meanwhile, so this correction does
                // not come back here as a new drag.
                if (client_.songList().isColumnWidthRejected(column, width)) {
                    const std::vector<int>& widths = client_.songList().columnWidths();
                    if (static_cast<size_t>(column) < widths.size())
                        songColumnWidthChanged(column, widths[static_cast<size_t>(column)]);
                    return;
                }
                client_.songList().setColumnWidth(column, width);
            });
        }
        const ViewList list = kLists[i];
        // Qt gives a view its selection model together with its model, so this can be connected
        // only once the list has been made with its model. A later setModel would leave the
        // connection on the old selection model.
        connect(lists_[i]->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, list] { userSelectionChanged(list); });
        if (!songs) {
            // one column over the whole width (a long name is cut with "...")
            lists_[i]->horizontalHeader()->setStretchLastSection(true);
            // The song list is not hidden by these switches; only the three browse lists depend on
            // the layout's flags.
            lists_[i]->setVisible(m.browseListsShown && mainPaneShown(kListPanes[i], m));
        }
    }

    tree_ = new QTreeView(this);
    treeModel_ = new QStandardItemModel(this);
    tree_->setModel(treeModel_);
    tree_->setHeaderHidden(true);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setRootIsDecorated(true);
    tree_->setItemDelegate(new OwnerDataDelegate(skin(), tree_));
    setGeometryOf(tree_, treePlacement(getPaneRect(MainPane::Tree), m.paneInset));
    tree_->setVisible(m.sourceTreeShown);
    tree_->setMouseTracking(true);

    watchPanes();
    installSourceTree();
    client_.sourceTree().buildSourceTree();
    const Rect song = getPaneRect(MainPane::Song);
    // The columns are spread over the pane's width less 10, so a pane 600 wide gives them 590.
    // They are inserted before the stored widths are restored, since a width needs a column to
    // belong to.
    client_.songList().insertSongListColumns(song.width() - 10);
    client_.songList().restoreColumnWidths();
    client_.songList().measureColumnTitles();
    // With created_ still false this sets the layout fields, colours and fonts; the window's
    // outline and the layout of the children wait for create.
    skinChanged();
}

void MainWindow::createInfoPanes()
{
    mixInfo_ = new InfoPane(skin(), InfoPane::Kind::MixInfo, this);
    status_ = new InfoPane(skin(), InfoPane::Kind::Status, this);
    mixInfo_->show();
    status_->show();
}

// The rectangle is worked out anew at each call, so it follows a change in layout_ at once, while
// the widgets stay where they are until layoutChildren runs.
Rect MainWindow::getPaneRect(MainPane pane) const
{
    return mainPaneRect(pane, layout_, skin().pictureSizes());
}

// Before the window is built the widget's own width means nothing yet, so the intended width is
// given.
int MainWindow::getClientWidth() const
{
    return created_ ? width() : windowWidth;
}

int MainWindow::getClientHeight() const
{
    return created_ ? height() : windowHeight;
}

int MainWindow::getMinimumWidth() const
{
    return mainMinimumWidth(layout_, skin().pictureSizes());
}

// Moves the children to the places that layout_ and the current size give. Calls made before
// created_ is set do nothing, so code used during start-up may call it freely.
void MainWindow::layoutChildren()
{
    if (!created_)
        return;
    MainWindowLayout& m = layout_;
    m.clientWidth = width();
    m.clientHeight = height();
    const ButtonGeometry geometry = buttons().geometry();
    for (int i = 0; i < kMainButtonCount; ++i) {
        CustomButton* button = buttons().button(i);
        if (!button)
            continue;
        button->setGeometry(toQRect(getButtonRect(i, geometry)));
        // a button that is not offered (AudioTron, Crateful) is gone, not only painted over
        const bool hidden = isHiddenButton(i, m);
        button->setVisible(!hidden);
        // A hidden button is also disabled so that its command cannot be started by other means.
        // Showing it again does not enable it: commandStatesChanged has to follow, as in
        // offerCratefulButton.
        if (hidden)
            buttons().setEnabled(i, false);
    }
    for (int i = 0; i < 4; ++i) {
        // Browse lists that are switched off keep their old geometry. That does no harm as long as
        // the switch that shows them again calls layoutChildren, as showBrowseLists does.
        if (i == 3 || m.browseListsShown)
            setGeometryOf(lists_[i], listPlacement(getPaneRect(kListPanes[i]), m.paneInset));
    }
    if (m.sourceTreeShown)
        setGeometryOf(tree_, treePlacement(getPaneRect(MainPane::Tree), m.paneInset));
    const PictureSizes pictures = skin().pictureSizes();
    setGeometryOf(mixInfo_, mixInfoPlacement(m, pictures));
    setGeometryOf(status_, statusPlacement(m, pictures));
    update();
}

void MainWindow::applyRegion()
{
    // the rounded outline of the client rectangle (the window has no border or caption)
    SkinnedWindow::skinChanged();
    layoutChildren();
}

// The paint cache is keyed on size, divider and artist view only. After any other change of
// appearance a plain update would copy the old picture back, so the cache is dropped first.
void MainWindow::invalidateAll()
{
    discardPaintCache();
    update();
}

// Shows or hides the source tree and moves or resizes the whole window to suit. Either way the
// browse lists come back, even if they were off before. An unchanged state returns early, so the
// window does not move twice for one switch.
void MainWindow::showSourceTree(bool on)
{
    MainWindowLayout& m = layout_;
    if (m.sourceTreeShown == on)
        return;
    m.sourceTreeShown = on;
    m.browseListsShown = true;
    for (int i = 0; i < 3; ++i)
        lists_[i]->setVisible(mainPaneShown(kListPanes[i], m));
    tree_->setVisible(on);
    const QRect g = geometry();
    // QRect's right() is left + width - 1, so the edges are added up by hand: left 100 and width
    // 800 give 900, where right() would give 899 and the window would lose a pixel at each switch.
    const Rect moved = treeSwitchPlacement(
        {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, m.margin, on);
    setGeometry(moved.left, moved.top, moved.width(), moved.height());
    invalidateAll();
    // A change of position alone brings no resize event, so the children are laid out explicitly.
    layoutChildren();
    // Pictures are not requested while the tree is hidden, so the one for the present selection is
    // asked for when the tree comes back.
    followSongSelection();
    searchChoicesFollowPanes();
}

void MainWindow::showBrowseLists(bool on)
{
    MainWindowLayout& m = layout_;
    if (m.browseListsShown == on)
        return;
    m.browseListsShown = on;
    for (int i = 0; i < 3; ++i)
        lists_[i]->setVisible(mainPaneShown(kListPanes[i], m));
    invalidateAll();
    layoutChildren();
    searchChoicesFollowPanes();
}

// Hiding the genre pane first selects its row 0, "All"; a genre left chosen would go on narrowing
// the other lists with no visible sign of it.
void MainWindow::showGenreList(bool on)
{
    MainWindowLayout& m = layout_;
    if (m.genreListShown == on)
        return;
    if (!on)
        client_.panes().clickPaneRow(BrowsePane::Genres, 0, false, false); // every genre again
    m.genreListShown = on;
    lists_[0]->setVisible(mainPaneShown(MainPane::Genre, m));
    invalidateAll();
    layoutChildren();
    searchChoicesFollowPanes();
}

// Hiding the album pane first empties its selection and then tells the controller that the pane
// changed. The order matters: the notice has to find the selection already empty.
void MainWindow::showAlbumList(bool on)
{
    MainWindowLayout& m = layout_;
    if (m.albumListShown == on)
        return;
    if (!on) {
        client_.panes().selectPaneRows(BrowsePane::Albums, {});
        client_.panes().onAlbumPaneChanged(false, false);
    }
    m.albumListShown = on;
    lists_[2]->setVisible(mainPaneShown(MainPane::Album, m));
    invalidateAll();
    layoutChildren();
    searchChoicesFollowPanes();
}

// When the picture is switched on, the one for the present selection is requested, since
// selections made while it was off were not followed. When it is switched off, that last call
// returns at once.
void MainWindow::showSongPicture(bool on)
{
    MainWindowLayout& m = layout_;
    if (m.songPictureShown == on)
        return;
    m.songPictureShown = on;
    invalidateAll();
    layoutChildren();
    followSongSelection();
}

// Shows tips until the box is closed, stepping by the dialog's answer. The index is a reference
// into the preferences, so each step changes the stored value directly.
void MainWindow::showTipOfTheDay()
{
    // the tip shown next and the start-up switch live with the preferences
    int& tip = client_.preferencesFile().preferences().tipIndex;
    QPoint position;
    for (;;) {
        // The index wraps at both ends: a step of 1 from tip 14 gives 15 and so tip 0, and a step
        // of -1 from tip 0 gives -1 and so tip 14. It also catches a stored index outside the
        // range.
        if (tip >= kTipCount)
            tip = 0;
        if (tip < 0)
            tip = kTipCount - 1;
        MessageDialog::Lines request;
        request.lines = splitLinesPadded(loadString(kFirstTip + tip), 8);
        request.width = 600;
        request.checkText = showTipsText.text();
        request.checkTarget = &client_.preferencesFile().preferences().tipsOff;
        request.captions = {nextText.text(), previousText.text(), closeText.text()};
        request.thirdButton = true;
        request.position = position;
        const int answer = messages_.showLines(this, request);
        if (answer == 0)
            break;
        tip += answer;
        // The next tip opens where the last box stood, so a box the user has moved does not jump
        // back while paging.
        position = messages_.lastPosition();
    }
    // The next showing starts one tip further on. After tip 14 this leaves 15, which the check at
    // the top of the loop turns into 0.
    ++tip;
}

// Called back by the type-ahead search with the text typed so far. captionText adds that text to
// the caption of the matching pane, so the strip is repainted here.
void MainWindow::setTypeAhead(int target, std::u16string text)
{
    typeAheadTarget_ = target;
    typeAheadText_ = std::move(text);
    invalidateTypeAheadStrip(target);
}

// Captions are part of the cached picture, so the cache goes even though only a strip is
// repainted. The song pane, or a window not yet built, gets a full update instead.
void MainWindow::invalidateTypeAheadStrip(int target)
{
    const MainPane pane = typeAheadPane(target);
    discardPaintCache();
    if (pane == MainPane::Song || !created_) {
        update();
        return;
    }
    const Rect r = getPaneRect(pane);
    const MainWindowLayout& m = layout_;
    const int headerBottom = m.margin + m.captionBandHeight;
    const int textHeight = QFontMetrics(skin().guiFont).height();
    // The strip is the lowest text line of the caption band: with margin 8, band 20 and text
    // height 14 it runs from 14 to 28.
    update(QRect(r.left, headerBottom - textHeight, r.width(), textHeight));
}

// The picture is painted over the cached background at each paint event and is not part of it, so
// the cache can stay.
void MainWindow::setSongPicture(SongPicture picture)
{
    songPicture_ = std::move(picture);
    update(toQRect(getPaneRect(MainPane::Picture)));
}

// Passing null detaches the panel, after which resizes and moves are no longer reported to it. A
// new panel is told at once which panes are shown.
void MainWindow::setSearchPanel(SearchPanel* panel)
{
    searchPanel_ = panel;
    searchChoicesFollowPanes();
}

// Keeps the panel from offering genres or albums while their pane is hidden. It has to be called
// wherever a pane is shown or hidden.
void MainWindow::searchChoicesFollowPanes()
{
    if (!searchPanel_)
        return;
    searchPanel_->setGenreChoiceVisible(mainPaneShown(MainPane::Genre, layout_));
    searchPanel_->setAlbumChoiceVisible(mainPaneShown(MainPane::Album, layout_));
}

// Asks for the picture of the current songs, and only while there is a place to show it. The
// answer arrives later through the reader's callback in the constructor, which ends in
// setSongPicture.
void MainWindow::followSongSelection()
{
    if (!pictureReader_ || !layout_.sourceTreeShown || !layout_.songPictureShown)
        return;
    // the selected songs, or with none selected the listed ones: an album's songs just
    // listed show the album's picture
    std::vector<Song*> songs;
    bool usedSelection = false;
    // Only the songs it collects are used here; the two answers about a common album and about the
    // selection are not needed.
    selectionHasOneAlbum(client_, songs, usedSelection);
    pictureReader_->request(pictureSourceOf(songs));
}

// ---- painting ----

void MainWindow::discardPaintCache()
{
    paintCache_ = QPixmap();
}

// Builds a pane's caption, with the typed search text added when the search is in that pane. The
// targets must be the numbers setTypeAhead receives: 4 genres, 2 artists, 3 albums. The tree has
// none and returns before the comparison.
std::u16string MainWindow::captionText(MainPane pane) const
{
    std::u16string text;
    int target = -1;
    switch (pane) {
    case MainPane::Tree:
        return treeCaption.text();
    case MainPane::Genre:
        text = genresCaption.text();
        target = 4;
        break;
    case MainPane::Artist:
        text = artistCaption(static_cast<int>(client_.settings.library.artistViewMode.load()));
        target = 2;
        break;
    case MainPane::Album:
        text = albumsCaption.text();
        target = 3;
        break;
    default:
        return {};
    }
    if (target == typeAheadTarget_)
        text += typeAheadSuffix(typeAheadText_);
    return text;
}

// The tree's caption does not depend on the browse lists being shown; the other three disappear
// together with them.
void MainWindow::paintCaptions(QPainter& painter)
{
    const Skin& skin = this->skin();
    const MainWindowLayout& m = layout_;
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const int textHeight = QFontMetrics(skin.guiFont).height();
    for (MainPane pane : {MainPane::Tree, MainPane::Genre, MainPane::Artist, MainPane::Album}) {
        if (pane != MainPane::Tree && !m.browseListsShown)
            continue;
        if (!mainPaneShown(pane, m))
            continue;
        const Rect r = captionRect(getPaneRect(pane), m, textHeight);
        painter.drawText(toQRect(r), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                         toQString(captionText(pane)));
    }
}

// Paints everything but the song picture, either on the screen or into the cache. Without the
// frame, used while the window is being sized, it leaves out the frame pictures, the mix
// information band and the divider handles, and fills plain colours.
void MainWindow::paint(QPainter& painter, bool withFrame)
{
    const Skin& skin = this->skin();
    MainWindowLayout& m = layout_;
    const int w = width();
    const int h = height();
    m.clientWidth = w;
    m.clientHeight = h;
    // The clamped divider is written back to the layout, not just used for this painting, so the
    // rectangles asked for below and the cache key both rest on the same value.
    m.browseBottom = clampDividerForPaint(m.browseBottom, m);

    if (withFrame)
        drawOuterFrame(painter, skin, w, h, true, true);
    else
        painter.fillRect(0, 0, w, h, skin.backgroundBrush);

    // A skin need not have every picture: one that is missing is passed over.
    const auto copy = [&](std::string_view element, int x, int y) {
        const QImage& picture = skin.picture(skinElement(element));
        if (!picture.isNull())
            painter.drawImage(x, y, picture);
    };
    const auto size = [&](std::string_view element) {
        return skin.getBitmapSize(skinElement(element));
    };
    copy("title", m.margin - 6, m.margin - 6);
    if (!skin.picture(skinElement("cobrand")).isNull()) {
        const Size cobrand = size("cobrand");
        // The picture sits in the lower right corner: with a width of 1000, a margin of 8 and a
        // picture 100 wide, x is 1000 - 8 - 100 - 20 = 872.
        copy("cobrand", w - m.margin - cobrand.width - 20, h - cobrand.height - 6);
    }

    for (MainPane pane : framedPanes(m)) {
        const Rect r = getPaneRect(pane);
        if (withFrame) {
            painter.save();
            // Frame pictures are kept inside their own pane, so that they cannot paint over a
            // neighbour; restore removes the clip again.
            painter.setClipRect(toQRect(r));
            drawFrame(painter, skin, r, paneFramePictures(2));
            painter.restore();
        }
        // The third and fourth insets are totals of both sides, so the left and top parts are
        // taken off again. Insets of 4, 5, 8 and 10 leave a border of 4 at left and right and of 5
        // at top and bottom.
        const Rect inside{r.left + m.paneInset[0], r.top + m.paneInset[1],
                          r.right - (m.paneInset[2] - m.paneInset[0]),
                          r.bottom - (m.paneInset[3] - m.paneInset[1])};
        painter.fillRect(toQRect(inside), skin.listBrush);
    }

    paintCaptions(painter);

    if (withFrame) {
        const Rect band = getMixInfoRect(m, skin.pictureSizes());
        const int c = size("c").width;
        // The middle picture is repeated up to one picture before the right edge. From 0 to 100
        // with a width of 30 it lands at 0, 30 and 60 and covers up to 90; the end piece, drawn
        // afterwards, lies over the right edge. The step is at least 1, because a missing picture
        // has width 0 and the loop would not end.
        for (int x = band.left; x < band.right - c; x += std::max(c, 1))
            copy("c", x, band.top);
        copy("w", band.left, band.top);
        copy("e", band.right - size("e").width, band.top);
        // During a drag the handles are drawn at the pointer while browseBottom, and with it the
        // panes, stays unchanged.
        const int divider = draggingDivider_ && dividerDragY_ > 0 ? dividerDragY_ : m.browseBottom;
        drawDividerHandles(painter, skin, w, divider, m.sourceTreeShown, m.browseListsShown);
    }
}

// Takes one of three ways: a plain painting while the window is sized, a full one while the
// divider is dragged, and otherwise the cached picture if it still fits. The song picture is drawn
// on top in the last two.
void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const MainWindowLayout& m = layout_;
    if (sizingInProgress_) {
        paint(painter, false);
        return;
    }
    if (draggingDivider_) {
        // the handles follow the pointer; the cache keeps the divider where it was
        paint(painter, true);
        paintSongPicture(painter, skin(), getPaneRect(MainPane::Picture), songPicture_.bytes,
                         m.sourceTreeShown, m.songPictureShown);
        return;
    }
    // the artist view names the artist caption: a cache drawn under another one is stale
    if (!paintCache_.isNull() && paintCacheWidth_ == width() && paintCacheHeight_ == height() &&
        paintCacheBrowseBottom_ == m.browseBottom &&
        paintCacheArtistView_ == static_cast<int>(client_.settings.library.artistViewMode.load())) {
        painter.drawPixmap(0, 0, paintCache_);
        ++cacheCopies_;
    } else {
        paint(painter, true);
        // A pixmap without area is null and cannot be painted on, so an empty window builds no
        // cache.
        if (width() > 0 && height() > 0) {
            paintCacheWidth_ = width();
            paintCacheHeight_ = height();
            // The key is stored after the painting above, which may have clamped the divider. The
            // value from before would not match at the next event, and the cache would be built
            // again for nothing.
            paintCacheBrowseBottom_ = m.browseBottom;
            paintCacheArtistView_ =
                static_cast<int>(client_.settings.library.artistViewMode.load());
            paintCache_ = QPixmap(width(), height());
            QPainter cachePainter(&paintCache_);
            // The same painting is done a second time, into the pixmap, so that later events with
            // the same key need only a copy.
            paint(cachePainter, true);
            ++cacheBuilds_;
        }
    }
    paintSongPicture(painter, skin(), getPaneRect(MainPane::Picture), songPicture_.bytes,
                     m.sourceTreeShown, m.songPictureShown);
}

// The children are laid out before the search panel hears of the new size, so the panel meets a
// window already arranged.
void MainWindow::resizeEvent(QResizeEvent* event)
{
    SkinnedWindow::resizeEvent(event);
    layoutChildren();
    if (searchPanel_)
        searchPanel_->mainWindowResized(width(), height());
}

// Settles whether the program may close, asking about changed playlists first and about song
// analysis second. False keeps the window open. Without a main library only the question about
// running jobs can come up.
bool canClose(MusicClient& client)
{
    Library* library = client.mainLibrary();
    std::vector<UserPlaylist*> modified;
    if (library) {
        for (size_t i = 0; i < library->playlistCount(); ++i) {
            UserPlaylist* playlist = library->playlistAt(i);
            // The watch list is left out, so changes to it alone do not raise the question.
            if (playlist->modified && playlist != client.watching().watchList())
                modified.push_back(playlist);
        }
    }
    if (!modified.empty()) {
        const int answer = client.askQuestion(savePlaylistsQuestion.text());
        // Cancel stops the closing, yes saves first, and any other answer goes on without saving.
        if (answer == kAnswerCancel)
            return false;
        if (answer == kAnswerYes) {
            // every playlist is tried; one that could not be saved keeps the window open so
            // that its changes are not lost (the save has told the user why)
            bool allSaved = true;
            // The save stands left of && on purpose: the other way round, the first failure would
            // skip the saving of the playlists after it.
            for (UserPlaylist* playlist : modified)
                allSaved = client.sourceTree().savePlaylistFile(playlist, nullptr) && allSaved;
            if (!allSaved)
                return false;
        }
    }
    Preferences& p = client.preferencesFile().preferences();
    // One preference governs both analysis questions, so ticking the box in either of them
    // silences both.
    if (!p.askExitDuringAnalysis)
        return true;
    // the box shows the negation of the preference: ticking it stops the question
    const auto ask = [&](const LocalizedText& question) {
        return client.askYesNoWithCheck(question.text(), loadString(kDontShowAgain),
                                        p.askExitDuringAnalysis);
    };
    // Work already running is asked about first and its answer is final. Analysis that is only
    // waiting is asked about when there are songs to analyse and the server connection is switched
    // on.
    if (client.jobs().isProcessing())
        return ask(exitDuringAnalysisQuestion);
    if (library && library->analysisPending && library->hasSongsToAnalyse() &&
        client.settings.server.connectToServer.load())
        return ask(exitBeforeAnalysisQuestion);
    return true;
}

// The one way out of the program, used by the close box and by the desktop's close. Once approved,
// it stops the folder watching, saves, closes the window and ends the event loop, in that order.
void MainWindow::requestClose()
{
    if (closing_ || askingToClose_)
        return;
    // A question box runs its own event loop, so another close request can arrive while it is
    // open. The flag turns that one away instead of opening a second question.
    askingToClose_ = true;
    const bool approved = !closeQuestions || canClose(client_);
    askingToClose_ = false;
    if (!approved)
        return;
    // no watched change may reach the library while it is being saved
    stopWatchingAtExit(client_);
    client_.upkeep().saveAllOnExit();
    // This has to be set before close(), because closeEvent accepts only then; otherwise it would
    // refuse the event and start over with requestClose.
    closing_ = true;
    close();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // the desktop's close (a window menu, a key) asks and saves as the close box does
    event->ignore();
    requestClose();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    SkinnedWindow::moveEvent(event);
    // a docked search panel moves with the window
    if (searchPanel_)
        searchPanel_->followMainWindow(getInnerScreenRect());
}

void MainWindow::closeBoxClicked()
{
    requestClose();
}

// Also called from createPanes, before the window is complete, hence the checks for lists and
// tree. The layout fields are renewed first, as the layout at the end is computed from them.
void MainWindow::skinChanged()
{
    applySkinFields();
    for (OwnerDataView* view : lists_) {
        if (view)
            view->applySkinColours(options_.flatScrollBars);
    }
    if (tree_) {
        const SkinSettings& s = skin().settings();
        tree_->setFont(skin().guiFont);
        QPalette p = tree_->palette();
        // A Qt palette holds separate colours for the active, inactive and disabled states.
        // Setting one group alone would change the tree's look whenever the window lost the focus.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Base, toQColor(s.listColour));
            p.setColor(group, QPalette::Text, toQColor(s.listTextColour));
            p.setColor(group, QPalette::Highlight, toQColor(s.selectionColour));
            p.setColor(group, QPalette::HighlightedText, toQColor(s.listTextColour));
        }
        tree_->setPalette(p);
    }
    if (created_)
        SkinnedWindow::skinChanged();
    invalidateAll();
    layoutChildren();
}

// ---- the controller's view ----

void MainWindow::listReset(ViewList list, int rowCount)
{
    const size_t i = static_cast<size_t>(list);
    if (!models_[i])
        return;
    // Selection changes raised by the reset are not the user's. Without the flag
    // userSelectionChanged would send them to the controller and could wipe the selection it
    // holds.
    mirroring_[i] = true;
    const int columns = list == ViewList::Songs ? std::max(client_.songList().columnCount(), 1) : 1;
    models_[i]->reset(rowCount, columns);
    // The model already has its new column count at this point, so this call goes on to the widths
    // without a second reset.
    if (list == ViewList::Songs)
        songColumnsChanged();
    mirroring_[i] = false;
    // The reset has emptied the view's selection, so the controller's is put back; -1 means no
    // scrolling.
    mirrorSelection(list, -1);
    // a new list with nothing selected shows the picture of what it lists
    if (list == ViewList::Songs)
        followSongSelection();
}

void MainWindow::listRedraw(ViewList list)
{
    // Qt's item views draw their rows on the viewport, so that is the widget to update, not the
    // view.
    if (OwnerDataView* view = lists_[static_cast<size_t>(list)])
        view->viewport()->update();
}

void MainWindow::listSelectionChanged(ViewList list, int scrollTo)
{
    mirrorSelection(list, scrollTo);
    if (list == ViewList::Songs)
        followSongSelection();
}

// Copies the controller's selection into a list, along with the focused row for the browse panes.
// A scrollTo that is negative or past the last row leaves the scroll position alone.
void MainWindow::mirrorSelection(ViewList list, int scrollTo)
{
    const size_t i = static_cast<size_t>(list);
    OwnerDataView* view = lists_[i];
    if (!view)
        return;
    std::vector<int> rows;
    int focused = -1;
    if (list == ViewList::Songs) {
        rows = client_.songList().selectedSongRows();
    } else {
        // Rows and focus are read under one lock so that they belong together, and the lock is
        // released before the view is touched, since repainting takes it again for the cell texts.
        std::lock_guard lock(client_.viewMutex());
        const ListViewState& state = client_.panes().paneState(static_cast<BrowsePane>(i));
        rows = state.selectedRows();
        focused = state.focused;
    }
    QItemSelection selection;
    const int columns = models_[i]->columnCount();
    const int count = models_[i]->rowCount();
    for (size_t k = 0; k < rows.size();) {
        size_t end = k + 1;
        // Neighbouring rows are joined into one range, so a large selection stays cheap: rows 2,
        // 3, 4 and 7 become the ranges 2 to 4 and 7 to 7.
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        // A run that reaches outside the model is left out whole, which can happen when the
        // controller is ahead of the rows last given to the model.
        if (rows[k] >= 0 && rows[end - 1] < count)
            selection.select(models_[i]->index(rows[k], 0),
                             models_[i]->index(rows[end - 1], columns - 1));
        k = end;
    }
    mirroring_[i] = true;
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row alone; the selection just made stays as it is.
    if (focused >= 0 && focused < count)
        view->selectionModel()->setCurrentIndex(models_[i]->index(focused, 0),
                                                QItemSelectionModel::NoUpdate);
    if (scrollTo >= 0 && scrollTo < count)
        view->scrollTo(models_[i]->index(scrollTo, 0));
    mirroring_[i] = false;
}

// Takes a change of selection to the controller. Changes made by mirrorSelection or a reset return
// at once, which is what keeps the two sides from calling each other in circles.
void MainWindow::userSelectionChanged(ViewList list)
{
    const size_t i = static_cast<size_t>(list);
    if (mirroring_[i])
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : lists_[i]->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt promises no order for the selected rows, so the controller is given them ascending.
    std::sort(rows.begin(), rows.end());
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (list == ViewList::Songs) {
        if (!client_.panes().typeAheadBusy())
            typeAhead_.clear();
        client_.songList().selectSongRows(rows);
        client_.buttons().updateCommandStates();
        return;
    }
    // the user's change empties the typed text; the search's own move keeps it
    if (!client_.panes().typeAheadBusy())
        typeAhead_.clear();
    const int pane = static_cast<int>(i);
    client_.panes().selectPaneRows(static_cast<BrowsePane>(pane), rows);
    // The selection is stored first and then acted on, with the Ctrl and Shift state read at the
    // moment of the change.
    client_.panes().onPaneChanged(static_cast<BrowsePane>(pane), ctrl, shift);
}

// Brings the header in line with the controller's columns. The flag covers the whole adjustment,
// so the widths set here do not return through sectionResized.
void MainWindow::songColumnsChanged()
{
    OwnerDataView* view = lists_[3];
    if (!view)
        return;
    columnsMirroring_ = true;
    const int columns = std::max(client_.songList().columnCount(), 1);
    // The model is reset only when the number of columns differs, as a reset costs the view its
    // selection. The row count is kept, and a list without columns still gets one.
    if (models_[3]->columnCount() != columns) {
        mirroring_[3] = true;
        models_[3]->reset(models_[3]->rowCount(), columns);
        mirroring_[3] = false;
    }
    const std::vector<int>& widths = client_.songList().columnWidths();
    for (size_t c = 0; c < widths.size(); ++c)
        view->horizontalHeader()->resizeSection(static_cast<int>(c), widths[c]);
    columnsMirroring_ = false;
    view->horizontalHeader()->viewport()->update();
}

void MainWindow::songColumnWidthChanged(int column, int width)
{
    if (!lists_[3])
        return;
    columnsMirroring_ = true;
    lists_[3]->horizontalHeader()->resizeSection(column, width);
    columnsMirroring_ = false;
}

void MainWindow::captionChanged(std::u16string_view title, std::u16string_view summary)
{
    if (mixInfo_)
        mixInfo_->setTexts(std::u16string(title), std::u16string(summary));
}

void MainWindow::statusChanged(std::u16string_view text)
{
    if (status_)
        status_->setTexts(std::u16string(text), {});
}

// Nothing to do here: the tree's rows arrive in full through treeItemsChanged.
void MainWindow::treeChanged() {}

// Rebuilds the whole tree from a flat list. A parent has to come before its children, since an
// item whose parent is not yet known is put at the top level. The rebuilt tree is fully expanded,
// so branches the user had closed open again.
void MainWindow::treeItemsChanged(const std::vector<TreeItemInfo>& items, int selected)
{
    if (!treeModel_)
        return;
    treeMirroring_ = true;
    treeModel_->clear();
    std::unordered_map<int, QStandardItem*> byId;
    QStandardItem* selectedItem = nullptr;
    for (const TreeItemInfo& info : items) {
        auto* item = new QStandardItem(toQString(info.text));
        item->setEditable(false);
        item->setData(info.id, Qt::UserRole);
        const auto image = static_cast<size_t>(info.kind);
        // The kind is the index into the picture table: kind 0 gets picture 104 and kind 2 gets
        // 102. A kind beyond the table gets no picture.
        if (image < std::size(kTreeIcons))
            item->setIcon(QIcon(QPixmap::fromImage(Skin::icon(kTreeIcons[image]))));
        const auto parent = byId.find(info.parent);
        if (parent != byId.end())
            parent->second->appendRow(item);
        else
            treeModel_->appendRow(item);
        byId[info.id] = item;
        if (info.id == selected)
            selectedItem = item;
    }
    tree_->expandAll();
    if (selectedItem)
        tree_->setCurrentIndex(selectedItem->index());
    treeMirroring_ = false;
}

// Refreshes what the layout knows of the button and its source, and rearranges the window only if
// the button appeared or vanished. The caller passes the former state, because the layout's own
// copy is overwritten at once.
void MainWindow::offerCratefulButton(bool wasOffered)
{
    layout_.cratefulOffered = client_.recommendations().cratefulOffered();
    layout_.cratefulSource = client_.recommendations().recommendSourceId();
    if (layout_.cratefulOffered == wasOffered)
        return;
    // the button comes or goes, and the mix information pane beside it moves; a button that
    // comes takes its command's state
    invalidateAll();
    layoutChildren();
    commandStatesChanged();
}

void MainWindow::cratefulSourceChanged()
{
    offerCratefulButton(layout_.cratefulOffered);
}

// Sets these buttons from the controller's command states. Buttons not yet made are skipped, so an
// early call does no harm. It must follow a layout that shows a button again, since layoutChildren
// only ever disables.
void MainWindow::commandStatesChanged()
{
    for (MainButton button :
         {MainButton::Play, MainButton::Shuffle, MainButton::NewMix, MainButton::AudioTron,
          MainButton::Crateful, MainButton::Back, MainButton::Forward}) {
        if (buttons().button(buttonIndex(button)))
            setButtonEnabled(button, client_.buttons().isCommandEnabled(button));
    }
}

void MainWindow::setPanesShown(bool shown)
{
    showBrowseLists(shown);
}

void MainWindow::setTreeShown(bool shown)
{
    showSourceTree(shown);
}

int MainWindow::textWidth(ViewFont, std::u16string_view text) const
{
    // the lists, the tree and the panes share the skin's list font
    return QFontMetrics(skin().guiFont).horizontalAdvance(toQString(std::u16string(text)));
}

int MainWindow::averageCharWidth(ViewFont) const
{
    return QFontMetrics(skin().guiFont).averageCharWidth();
}

int MainWindow::sortMarkerWidth() const
{
    return skin().getBitmapSize(skinElement("sort_down")).width;
}

// The full width of the list widget, or 0 while the list has not been made.
int MainWindow::songListOuterWidth() const
{
    return lists_[3] ? lists_[3]->width() : 0;
}

bool MainWindow::treeShown() const
{
    return layout_.sourceTreeShown;
}

bool MainWindow::panesShown() const
{
    return layout_.browseListsShown;
}

bool MainWindow::pictureShown() const
{
    return layout_.songPictureShown;
}

} // namespace sonavix
