#pragma once

#include "client/ClientView.h"
#include "ui/MainWindowLists.h"
#include "ui/SkinnedWindow.h"
#include "ui/core/MainLayout.h"

#include <QPixmap>
#include <QPointer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QStandardItemModel;
class QTreeView;

namespace sonavix {

class MusicClient;
struct CustomButtonRecord;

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

// The tip of the day: the one shown next and whether tips stay off at start-up (saved with
// the preferences).
extern int tipIndex;
extern bool tipsOff;

// The program's one main window: a frameless skinned top-level that lays out and paints the
// browse lists, the song list, the source tree, the song picture, the mix information and
// status panes and the fourteen main buttons, and mirrors the controller's model for them
// (it is the controller's ClientView). The layout record is the one the buttons share
// (mainWindowLayout). User-interface thread only.
class MainWindow : public SkinnedWindow, public ClientView {
public:
    struct Options {
        bool minimized = false;      // "-minimized"
        bool multiScreen = false;    // "-multiscreen": the window may stand off the screen
        bool flatScrollBars = false; // "-flatsb"
        bool audioTron = false;      // the AudioTron button is shown
    };

    MainWindow(MusicClient& client, Options options);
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
    // The song picture pane's picture (encoded bytes; empty: the skin's default).
    void setSongPictureBytes(std::vector<uint8_t> bytes);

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

    void skinChanged() override;

    // Drag and drop (ui/DragDrop.h) reaches the controller through it.
    MusicClient& musicClient() const { return client_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    Rect adjustDragRect(const Rect& proposed, DragMode mode) override;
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
    std::vector<uint8_t> songPicture_;
    bool columnsMirroring_ = false;
};

// When SONAVIX_UI_STATE names a file, SIGUSR1 makes the user-interface thread write the
// window's state lines there (the signal reaches the event loop through a pipe). Does
// nothing without the variable.
void watchUiStateSignal(MainWindow& window);

// The index of a button record in customButtons; -1 for an address that is not one of them.
int getButtonIndex(const CustomButtonRecord* record);

// The caption over the artist list for an artist view (1 artists, 14 composers, 15
// conductors, 16 orchestras, 17 lyricists, any other contributors).
std::u16string artistCaption(int artistView);

} // namespace sonavix
