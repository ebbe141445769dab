#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The lists of the main window that the controller fills.
enum class ViewList { Genres = 0, Artists = 1, Albums = 2, Songs = 3 };
// The fonts the controller measures text in.
enum class ViewFont { List = 0, Pane = 1 };

// The image of a source-tree node, in the order of the tree's icons.
enum class TreeImage {
    Library,
    Filter,
    Playlist,
    WatchList,
    Device,
    DeviceFilter,
    DevicePlaylist,
};

// What the source tree shows of one node: ids come from the controller's counter (0 is none);
// a node keeps its id across rebuilds while it stands for the same entry.
struct TreeItemInfo {
    int id = 0;
    int parent = 0;
    std::u16string text;
    int childCount = 0;
    TreeImage kind = TreeImage::Library;
};

// How the controller reaches the main window. The controller owns the model (rows, column
// kinds and widths, selected, focused and top rows, the change guards); the window mirrors it
// and is only told what changed. Every call comes on the UI thread: workers post theirs.
class ClientView {
public:
    virtual ~ClientView() = default;

    // A list's rows were replaced: take the row count again, repaint every row.
    virtual void listReset(ViewList list, int rowCount) = 0;
    // Repaint the rows (texts or states changed, the count did not).
    virtual void listRedraw(ViewList list) = 0;
    // Selected or focused rows of a list changed; scrollTo is a row to bring into view, or -1.
    virtual void listSelectionChanged(ViewList list, int scrollTo) = 0;
    // The song list's columns were rebuilt (kinds, titles, alignment and widths).
    virtual void songColumnsChanged() = 0;
    // One song-list column has a new width.
    virtual void songColumnWidthChanged(int column, int width) = 0;
    // The caption pane's title and summary.
    virtual void captionChanged(std::u16string_view title, std::u16string_view summary) = 0;
    virtual void statusChanged(std::u16string_view text) = 0;
    // The source tree must be rebuilt from the controller's nodes.
    virtual void treeChanged() = 0;
    // The source tree's nodes in tree order and the selected node's id (0 for none).
    virtual void treeItemsChanged(const std::vector<TreeItemInfo>& /*items*/, int /*selected*/)
    {
        treeChanged();
    }
    // Enable or disable the buttons and menu entries that depend on the selection.
    virtual void commandStatesChanged() = 0;
    // The music sources or the chosen one changed: the Crateful button may come or go.
    virtual void cratefulSourceChanged() {}
    // Show or hide the browse panes and the source tree.
    virtual void setPanesShown(bool shown) = 0;
    virtual void setTreeShown(bool shown) = 0;

    // Facts of the window. Widths in pixels.
    virtual int textWidth(ViewFont font, std::u16string_view text) const = 0;
    virtual int averageCharWidth(ViewFont font) const = 0;
    // The width of the sort marker that a sorted column's header shows.
    virtual int sortMarkerWidth() const = 0;
    // The song list's outer width; 0 while it has none.
    virtual int songListOuterWidth() const = 0;
    virtual bool treeShown() const = 0;
    virtual bool panesShown() const = 0;
    virtual bool pictureShown() const = 0;
};

// A window without a screen, for tests and developer tools: fixed font metrics (7 pixels a
// UTF-16 unit, sort marker 12 pixels), an outer width the caller sets, and a count of every
// notification with the last texts it carried.
class HeadlessClientView : public ClientView {
public:
    static constexpr int kCharWidth = 7;
    static constexpr int kSortMarkerWidth = 12;

    int outerWidth = 600;
    bool tree = true;
    bool panes = true;
    bool picture = false;

    int resets[4] = {};
    int rowCounts[4] = {};
    int redraws[4] = {};
    int selectionChanges[4] = {};
    int lastScrollTo = -1;
    int columnRebuilds = 0;
    int widthChanges = 0;
    int captionChanges = 0;
    int statusChanges = 0;
    int treeChanges = 0;
    int commandStateChanges = 0;
    std::vector<TreeItemInfo> treeItems;
    int treeSelected = 0;
    std::u16string title;
    std::u16string summary;
    std::u16string status;

    void listReset(ViewList list, int rowCount) override;
    void listRedraw(ViewList list) override;
    void listSelectionChanged(ViewList list, int scrollTo) override;
    void songColumnsChanged() override;
    void songColumnWidthChanged(int column, int width) override;
    void captionChanged(std::u16string_view newTitle, std::u16string_view newSummary) override;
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
};

} // namespace sonavix
