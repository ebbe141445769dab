#pragma once

#include "controller/ClientView.h"
#include "controller/CommandHost.h"
#include "controller/Commands.h"
#include "skin/SkinnedWindow.h"
#include "skin/rules/MenuDescription.h"
#include "tags/SongPictures.h"
#include "ui/DragDrop.h"
#include "ui/MainWindowLists.h"
#include "ui/SongPictureReader.h"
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

class MessageDialog;
class MusicClient;
class SearchPanel;
class SongFilter;
class TagEditorModel;

// The mix information pane (the song list's title and summary) and the status pane: texts
// the controller keeps, painted in the skin's colours. A press on either is left to the main
// window, which starts its move.
class InfoPane : public QWidget {
public:
    enum class Kind { MixInfo, Status };
    InfoPane(const Skin& skin, Kind kind, QWidget* parent);
    void setTexts(std::u16string title, std::u16string summary);
    const std::u16string& title() const { return title_; }
    const std::u16string& summary() const { return summary_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const Skin& skin_;
    Kind kind_;
    std::u16string title_;
    std::u16string summary_;
};

// A Qt key as a virtual-key code (Backtab counts as Tab, the menu key as Apps); 0 for keys
// without one.
int virtualKeyOf(int qtKey);

// The questions asked before the main window closes: unsaved playlists (saved on Yes; false
// when one could not be saved), then analysis still running or waiting. False keeps the
// window open.
bool canClose(MusicClient& client);

// The program's one main window: a frameless skinned top-level that lays out and paints the
// browse lists, the song list, the source tree, the song picture, the mix information and
// status panes and the fourteen main buttons, and mirrors the controller's model for them
// (it is the controller's ClientView). Its layout record (mainWindowLayout) places the panes
// and the buttons. User-interface thread only.
class MainWindow : public SkinnedWindow, public ClientView, public CommandHost {
public:
    struct Options {
        bool minimized = false;      // "-minimized"
        bool multiScreen = false;    // "-multiscreen": the window may stand off the screen
        bool flatScrollBars = false; // "-flatsb"
        bool audioTron = false;      // the AudioTron button is shown
    };

    // The layout record is the window's settings, made at start-up; it, the skin and the
    // message dialog (the window's questions) must outlive the window.
    MainWindow(Skin& skin, MessageDialog& messages, MusicClient& client, MainWindowLayout& layout,
               Options options);
    ~MainWindow() override;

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

    // Closes the window as its close box does: the questions (canClose), then the closing
    // sequence (saveAllOnExit), then the window closes and the event loop ends with 0. Does
    // nothing when a question keeps the window open. User-interface thread; other threads
    // post it.
    void requestClose();
    // Off: the close request closes (and saves) without its questions, as a run that no one
    // attends needs.
    bool closeQuestions = true;
    // The client position of the last mouse press in a pane (pane menus open there).
    QPoint lastClick() const { return lastClick_; }

    // The search panel that the search commands open; docked to the window it moves and
    // snaps with it (a panel docked right or below keeps to that edge when the window is
    // sized). None: the search commands open nothing.
    void setSearchPanel(SearchPanel* panel);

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
    // Runs a key's command in a pane (on its focused row; the tree: its selected node) or,
    // without a pane, in the window; a main button's key presses that button.
    void runKeyCommand(std::optional<NotifyPane> pane, Command command, int key = 0);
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
    // The picture pane, while it is shown, takes the picture of the selected songs, read off
    // the user-interface thread.
    void followSongSelection();
    // The Crateful button shown while the recommendations offer it, the window laid out again
    // when that changed from wasOffered.
    void offerCratefulButton(bool wasOffered);
    // The search panel offers its genre choice and its Albums choice while the genre and the
    // album panes are shown.
    void searchChoicesFollowPanes();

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
    void cratefulSourceChanged() override;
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
    // The message dialog that asks the window's questions.
    MessageDialog& messages() const { return messages_; }
    // Drag and drop over the window and from it (DragDrop.h).
    DragState& dragState() { return dragState_; }
    const DragState& dragState() const { return dragState_; }

    void skinChanged() override;

    // ---- the commands (MainWindowCommands.cpp) ----
    // Every command runs through the command table with this window as its host.
    void runCommand(Command command, CommandTarget target = {});
    // The command of the menu's item that a shown menu answered with its id, with the id in
    // the target (0, an unknown id and an item without a command do nothing).
    void runMenuChoice(const MenuDescription& menu, int id, CommandTarget target = {});
    // A choice of a tool button's option menu.
    void runOptionChoice(MainButton toolButton, int choice);
    // The right button went down at (x, y) on a tool button: its option menu opens there and
    // the choice runs. Disabled buttons are ignored.
    void showButtonOptionsMenu(MainButton toolButton, int x, int y);
    // The commands' state snapshot as the window and the controller stand now.
    CommandState commandState();
    // The custom filter that the library menu lists (kept for the program's run).
    SongFilter& customFilter() { return *customFilter_; }

    // CommandHost.
    WindowState windowState() const override;
    void showDropDownMenu(MainButton menuButton) override;
    void showPaneMenu(NotifyPane pane, int row) override;
    void setButtonEnabled(MainButton button, bool enabled) override;
    void showPane(WindowPane pane, bool shown) override;
    void showTipOfTheDay() override;
    void closeWindow() override;
    void chooseSkin() override;
    void chooseLanguage() override;
    void typeAhead(NotifyPane pane, TypeAheadStep step) override;
    void moveFocus(NotifyPane from, bool backwards) override;
    void selectRows(NotifyPane pane, RowSelection which) override;
    void showAbout() override;
    void openOptions() override;
    void openSearchPanel(SearchKind kind) override;
    bool editFilter(SongFilter& filter, FilterEdit mode) override;
    void listCustomFilter() override;
    void editTags(const std::vector<Song*>& songs, bool advanced) override;
    void organiseFiles(const std::vector<Song*>& songs) override;
    void editDeviceProperties(Library& library) override;

    // ---- the source tree and the panes' popup menus (MainWindowTree.cpp) ----
    // Puts the tree over the controller's nodes (SourceTreeModel) and connects its selection,
    // clicks and playlist drags. Called once, after the panes exist.
    void installSourceTree();
    // The menus, opened at a point of the client area; the chosen item runs.
    // node: the position in MusicClient::sourceNodes the menu is for; -1 for empty space.
    void showTreeMenu(int nodeIndex, QPoint at);
    void showArtistMenu(int row, QPoint at);
    void showAlbumMenu(int row, QPoint at);
    void showSongMenu(QPoint at);
    void showArtistViewMenu(QPoint at);
    void showPictureMenu(const SongPicture& picture, QPoint at);
    // The tree's clicks at a point of the client area (the last click): the node whose text
    // rectangle holds it (-1 none); the right click's menu; the double click's action.
    int treeHitTest(QPoint at) const;
    void treeRightClick(QPoint at);
    void treeDoubleClick(QPoint at);
    // A double click on a list row plays what the row stands for.
    void listDoubleClicked(NotifyPane pane, int row);

protected:
    // Shows a popup menu at a point of the client area and returns the chosen id, 0 for none.
    // Tests answer in its place.
    virtual int showPopupMenu(const MenuDescription& menu, QPoint at);
    // A right click on a list's row (-1 none) at a point of the client area: the pane's menu.
    virtual void paneRightClicked(NotifyPane pane, int row, QPoint at);
    // A right click on a free spot of the window: over the artist caption (the artist view
    // menu) or over the song picture (the picture menu).
    virtual void windowRightClicked(MainPane pane, QPoint at);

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

    MessageDialog& messages_;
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
    std::unique_ptr<SongPictureReader> pictureReader_;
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
    void paneDragStarted(NotifyPane pane);
    void installButtons();
    CommandContext commandContext(CommandTarget target);
    // A pane's menu in the current language at a point of the client area; the chosen id or 0.
    int showMenuAt(const MenuDescription& menu, QPoint at);
    // The pane's menu for a list's row (the tree: its selected node) at a point.
    void showPaneMenuAt(NotifyPane pane, int row, QPoint at);
    // kept for the program's run: the custom filter, and the tag editor (its label column only
    // grows)
    std::unique_ptr<SongFilter> customFilter_;
    std::unique_ptr<TagEditorModel> tagEditor_;
    SearchPanel* searchPanel_ = nullptr;
    DragState dragState_;
};

// The state file's lines of an open popup menu ("menu ...", openMenuStateLines) and of the
// open skinned message dialog: "dialog message X Y W H", then "dline I TEXT" per line and
// "radio I SEL TEXT" per radio button shown.
std::vector<std::string> commandStateLines(const MessageDialog& messages);

// When SONAVIX_UI_STATE names a file, SIGUSR1 makes the user-interface thread write the
// window's state lines there (the signal reaches the event loop through a pipe). Does
// nothing without the variable.
void watchUiStateSignal(MainWindow& window);

// The caption over the artist list for an artist view (1 artists, 14 composers, 15
// conductors, 16 orchestras, 17 lyricists, any other contributors).
std::u16string artistCaption(int artistView);

} // namespace sonavix
