#pragma once

#include "controller/ClientView.h"
#include "skin/SkinnedWindow.h"
#include "tags/SongPictures.h"
#include "ui/MainWindowLists.h"
#include "ui/rules/KeyTable.h"
#include "ui/rules/MainLayout.h"
#include "ui/rules/MainWindowRules.h"
#include "ui/rules/TypeAhead.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QStandardItemModel;
class QTreeView;

namespace sonavix {

class MusicClient;

// The mix information pane (the song list's title and summary) and the status pane: texts
// the controller keeps, painted in the skin's colours. A press on either is left to the main
// window, which starts its move.
class InfoPane : public QWidget {
public:
    enum class Kind { MixInfo, Status };
    InfoPane(Kind kind, QWidget* parent);
    void setTexts(std::u16string title, std::u16string summary);
    const std::u16string& title() const { return title_; }
    const std::u16string& summary() const { return summary_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    std::u16string title_;
    std::u16string summary_;
};

// What the panes report beyond their selections, filled by the modules that answer it (the
// pane menus, drag and drop, the dialogs). Points are in the main window's client
// coordinates. A hook that is not set does nothing (a double click in a list then does what
// the window does by itself).
struct PaneHooks {
    // A double click; row: the focused row of a list (-1 none), the selected node's item in
    // the tree (0 none).
    std::function<void(NotifyPane pane, int row)> doubleClicked;
    // A right click; row as for doubleClicked, the row under the press in a list (-1 none);
    // at: where the last press was, where menus open.
    std::function<void(NotifyPane pane, int row, QPoint at)> rightClicked;
    // The menu key: the pane's menu for the focused row (the selected node in the tree), 5
    // pixels right of and below the pane's top-left corner.
    std::function<void(NotifyPane pane, int row, QPoint at)> menuKey;
    // A right click on a free spot of the window: over the artist caption (the artist view
    // menu) or over the song picture (the picture menu); the pane says which.
    std::function<void(MainPane pane, QPoint at)> windowRightClicked;
    // A drag begins in the pane with its selection (the tree: its selected node).
    std::function<void(NotifyPane pane)> dragStarted;
};

// What the keys of the panes open elsewhere (the dialogs' and other programs' owners fill
// them in; unset: the key does nothing).
struct KeyHooks {
    // The search panel: kind 0 artists, 1 albums, 2 songs, -1 the kind it had last.
    std::function<void(int kind)> openSearchPanel;
    // The tag editor on the selected songs (advanced with Alt).
    std::function<void(bool advanced)> editTags;
    // The file-organising panel on the selected songs.
    std::function<void()> organiseFiles;
    // The online manual.
    std::function<void()> showManual;
    // The file manager showing a file (the focused song's, the selected playlist's).
    std::function<void(const std::u16string& path)> showInFolder;
    // A key pressed with Alt (the buttons' accelerators); key is a virtual-key code.
    std::function<void(int key)> altKey;
    // Delete in the song list: the selected songs leave the shown list.
    std::function<void()> removeFromList;
    // Ctrl+D in the song list: the selected songs leave the library.
    std::function<void()> deleteSongs;
};

// A Qt key as a virtual-key code (Backtab counts as Tab, the menu key as Apps); 0 for keys
// without one.
int virtualKeyOf(int qtKey);

// The questions asked before the main window closes: unsaved playlists (saved on Yes; false
// when one could not be saved), then analysis still running or waiting. False keeps the
// window open.
bool canClose(MusicClient& client);

// The tip of the day: the one shown next and whether tips stay off at start-up (saved with
// the preferences).
extern int tipIndex;
extern bool tipsOff;

// The program's one main window: a frameless skinned top-level that lays out and paints the
// browse lists, the song list, the source tree, the song picture, the mix information and
// status panes and the fourteen main buttons, and mirrors the controller's model for them
// (it is the controller's ClientView). Its layout record (mainWindowLayout) places the panes
// and the buttons. User-interface thread only.
class MainWindow : public SkinnedWindow, public ClientView {
public:
    struct Options {
        bool minimized = false;      // "-minimized"
        bool multiScreen = false;    // "-multiscreen": the window may stand off the screen
        bool flatScrollBars = false; // "-flatsb"
        bool audioTron = false;      // the AudioTron button is shown
    };

    // The layout record is the window's settings, made at start-up; it must outlive the window.
    MainWindow(MusicClient& client, MainWindowLayout& layout, Options options);
    ~MainWindow() override;
    // The one that was created last; null before.
    static MainWindow* instance();

    // The window and everything in it, placed and shown; the skin named by SONAVIX_SKIN (when
    // set) takes the place of the stored choice.
    void create(const std::optional<std::u16string>& skinName);

    // Saved with the preferences; the window's outer place.
    int windowX = 0;
    int windowY = 0;
    int windowWidth = 550;
    int windowHeight = 650;

    // The window's layout (mainWindowLayout): its switches, metrics and the divider.
    MainWindowLayout& layout() const { return layout_; }
    Rect getPaneRect(MainPane pane) const;
    int getClientWidth() const;
    int getClientHeight() const;
    int getMinimumWidth() const;
    void layoutChildren();
    void applyRegion();

    void showSourceTree(bool on);
    void showBrowseLists(bool on);
    void showGenreList(bool on);
    void showAlbumList(bool on);
    void showSongPicture(bool on);
    void showTipOfTheDay();

    // Closes the window as its close box does: the questions (canClose), then the closing
    // sequence (saveAllOnExit), then the window closes and the event loop ends with 0. Does
    // nothing when a question keeps the window open. User-interface thread; other threads
    // post it.
    void requestClose();
    // Off: the close request closes (and saves) without its questions, as a run that no one
    // attends needs.
    bool closeQuestions = true;
    PaneHooks paneHooks;
    KeyHooks keyHooks;
    // The client position of the last mouse press in a pane (pane menus open there).
    QPoint lastClick() const { return lastClick_; }

    // A visible search panel docked to the window: its rectangle on the screen, none while
    // it is free or hidden (the window and the panel then snap as one); and the panel's
    // answer to a new client size (a panel docked right or below keeps to that edge).
    std::function<std::optional<Rect>()> dockedPanelRect;
    std::function<void(int clientWidth, int clientHeight)> dockedPanelResized;

    // The divider drag (y 0 while none) and the size drag, for painting and checks.
    bool draggingDivider() const { return draggingDivider_; }
    int dividerDragPosition() const { return dividerDragY_; }
    bool sizingInProgress() const { return sizingInProgress_; }
    // The end of a move or size drag: the divider follows a taller window, and after a size
    // the frame, the layout and the song list's columns come back.
    void exitSizeMove();

    // The type-ahead search of the lists.
    TypeAhead& typeAhead() { return typeAhead_; }
    // Repaints the strip over a pane's list in which its typed text is shown.
    void invalidateTypeAheadStrip(int target);
    // A key pressed in a pane, as its virtual-key code with the modifiers: true when the
    // window took it (the pane's own handling does not run then).
    bool paneKey(NotifyPane pane, int key, KeyModifiers modifiers);
    // Runs a key's action in a pane.
    void runKeyAction(NotifyPane pane, KeyAction action);
    // The pane that has the keyboard focus; none while another widget has it.
    std::optional<NotifyPane> focusedPane() const;

    // The whole client area as the skin draws it; withFrame false while the window is sized.
    void paint(QPainter& painter, bool withFrame);
    void discardPaintCache();
    bool hasPaintCache() const { return !paintCache_.isNull(); }
    // How many paints rebuilt the cache and how many copied it (tests).
    int paintCacheBuilds() const { return cacheBuilds_; }
    int paintCacheCopies() const { return cacheCopies_; }
    void setSizingInProgress(bool on) { sizingInProgress_ = on; }

    // The type-ahead text and its pane (4 genres, 2 artists, 3 albums, 0 songs).
    void setTypeAhead(int target, std::u16string text);
    // The song picture pane's picture (empty: the skin's default); kept whole, with its file
    // and type, for the picture menu's commands.
    void setSongPicture(SongPicture picture);
    const SongPicture& songPicture() const { return songPicture_; }

    OwnerDataView* listView(ViewList list) const { return lists_[static_cast<size_t>(list)]; }
    OwnerDataModel* listModel(ViewList list) const { return models_[static_cast<size_t>(list)]; }
    QTreeView* treeView() const { return tree_; }
    InfoPane* mixInfoPane() const { return mixInfo_; }
    InfoPane* statusPane() const { return status_; }

    // A pane's caption as painted (with the typed text); empty for a pane without one.
    std::u16string captionText(MainPane pane) const;

    // The state lines for checks (see writeUiState).
    std::vector<std::string> uiStateLines() const;
    // Writes them to path atomically; false when it could not.
    bool writeUiState(const std::string& path) const;

    // ClientView.
    void listReset(ViewList list, int rowCount) override;
    void listRedraw(ViewList list) override;
    void listSelectionChanged(ViewList list, int scrollTo) override;
    void songColumnsChanged() override;
    void songColumnWidthChanged(int column, int width) override;
    void captionChanged(std::u16string_view title, std::u16string_view summary) override;
    void statusChanged(std::u16string_view text) override;
    void treeChanged() override;
    void treeItemsChanged(const std::vector<TreeItemInfo>& items, int selected) override;
    void commandStatesChanged() override;
    void setPanesShown(bool shown) override;
    void setTreeShown(bool shown) override;
    int textWidth(ViewFont font, std::u16string_view text) const override;
    int averageCharWidth(ViewFont font) const override;
    int sortMarkerWidth() const override;
    int songListOuterWidth() const override;
    bool treeShown() const override;
    bool panesShown() const override;
    bool pictureShown() const override;

    // The controller the window shows; the button and menu commands run on it.
    MusicClient& client() const { return client_; }

    void skinChanged() override;

    // ---- the source tree and the panes' popup menus (MainWindowTree.cpp) ----
    // Puts the tree over the controller's nodes (SourceTreeModel) and connects its selection,
    // clicks and playlist drags. Called once, after the panes exist.
    void installSourceTree();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeBoxClicked() override;

private:
    void createPanes();
    void createInfoPanes();
    void applySkinFields();
    void mirrorSelection(ViewList list, int scrollTo);
    void userSelectionChanged(ViewList list);
    void paintCaptions(QPainter& painter);
    void invalidateAll();

    MusicClient& client_;
    MainWindowLayout& layout_;
    Options options_;
    bool created_ = false;
    bool sizingInProgress_ = false;
    std::array<OwnerDataView*, 4> lists_{};
    std::array<OwnerDataModel*, 4> models_{};
    std::array<std::unique_ptr<RowSource>, 4> sources_;
    std::array<bool, 4> mirroring_{};
    QTreeView* tree_ = nullptr;
    QStandardItemModel* treeModel_ = nullptr;
    bool treeMirroring_ = false;
    InfoPane* mixInfo_ = nullptr;
    InfoPane* status_ = nullptr;
    QPixmap paintCache_;
    int paintCacheWidth_ = 0;
    int paintCacheHeight_ = 0;
    int paintCacheBrowseBottom_ = 0;
    int paintCacheArtistView_ = 0;
    int cacheBuilds_ = 0;
    int cacheCopies_ = 0;
    int typeAheadTarget_ = -1;
    std::u16string typeAheadText_;
    SongPicture songPicture_;
    bool columnsMirroring_ = false;
    QPoint lastClick_;
    bool closing_ = false;
    bool askingToClose_ = false;
    // the window's own move and size loop
    bool windowDragging_ = false;
    MainDrag drag_ = MainDrag::Move;
    QPoint pressPoint_;
    Rect pressRect_;
    bool draggingDivider_ = false;
    int dividerDragY_ = 0;
    TypeAhead typeAhead_;
    // a left press in a pane, for its begin-drag notification
    int pressedPane_ = -1;
    bool dragReported_ = false;
    QPoint panePress_;
    void watchPanes();
    std::optional<NotifyPane> paneOf(QObject* object) const;
    void focusPane(NotifyPane pane);
    void updateCursor(int x, int y);
    void paneRowClicked(NotifyPane pane, const QPoint& at, bool right, bool twice);
};

// When SONAVIX_UI_STATE names a file, SIGUSR1 makes the user-interface thread write the
// window's state lines there (the signal reaches the event loop through a pipe). Does
// nothing without the variable.
void watchUiStateSignal(MainWindow& window);

// The caption over the artist list for an artist view (1 artists, 14 composers, 15
// conductors, 16 orchestras, 17 lyricists, any other contributors).
std::u16string artistCaption(int artistView);

} // namespace sonavix
