#pragma once

#include "controller/ClientDialogs.h"
#include "mix/Measures.h"
#include "skin/rules/FrameGeometry.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace sonavix {

// ---- where the panel may stand ----

// Which side of the main window a docked panel keeps to (None: free), and the offset of its
// top-left corner from the main window's inner top-left.
enum class DockSide { None = 0, Right = 1, Below = 2, Left = 3, Above = 4 };
struct PanelDock {
    DockSide side = DockSide::None;
    int dx = 0;
    int dy = 0;
    bool operator==(const PanelDock&) const = default;
};

struct PanelPlace {
    Rect rect;
    PanelDock dock;
    bool operator==(const PanelPlace&) const = default;
};

// What the rules look at besides the proposed rectangle.
struct PanelSurroundings {
    Rect mainInner;           // the main window without border and caption, on the screen
    Size screen{1024, 768};   // the primary screen
    bool multiscreen = false; // "-multiscreen": the panel may leave the primary screen
    int minWidth = 300;       // searchPanelMinWidth
};

inline constexpr int kSearchPanelMinHeight = 220;
inline constexpr int kSnapDistance = 12;

// The larger of 300 and three radio buttons side by side within the margins.
int searchPanelMinWidth(int radioWidth, int margin);

// Every change of the panel's place or size passes here before it takes effect: the size
// limits, the screen limits (unless multiscreen), snapping to the screen's edges (while not
// docked) and to the main window's edges; a change with a new size sets the dock state
// afresh, a move keeps it.
PanelPlace placeSearchPanel(const Rect& proposed, bool sizeChanges, const PanelDock& dock,
                            const PanelSurroundings& around);

// Where a docked panel stands for the main window's inner rectangle; a free panel stays.
Rect dockedPanelRect(const Rect& current, const PanelDock& dock, const Rect& mainInner);

// The empty template's 200 x 160 dialog units at 10, 10 in pixels of the dialog font.
Rect searchPanelTemplateRect(int averageCharWidth, int fontHeight);

// ---- layout ----

struct SearchPanelMetrics {
    int width = 0; // client size
    int height = 0;
    int margin = 12;
    int minButtonWidth = 80;
    int labelWidth = 0; // "Name" + 10
    int checkWidth = 0; // the check box's text + 30
    int radioWidth = 0; // the widest radio text + 30
    bool albumsShown = true;
    bool checkShown = true;
};

struct SearchPanelLayout {
    Rect searchArea;
    Rect radios[3]; // artists, albums, songs (albums empty while hidden)
    Rect resultsArea;
    Rect checkBox;
    Rect label; // where "Name" is centred
};
SearchPanelLayout searchPanelLayout(const SearchPanelMetrics& m);

// ---- rows and marks ----

// A row's text for the results kind: an artist's name; an album's name with its common
// artist ("Various Artists" for none or an empty name); a song's title with its artist's name
// unless that is empty, "Various Artists" or "Miscellaneous" (any case); any other kind
// "-- empty --".
std::u16string searchRowText(const Artist& artist);
std::u16string searchRowText(const Album& album);
std::u16string searchRowText(const Song& song);

// The results, the context record and the two mark lists of the panel. Removal hooks come
// from whatever thread changes the library, so every member sits behind one mutex and no
// pointer to a removed record survives a hook; the widget refills afterwards on its own
// thread, and a row the list still shows beyond the results reads as empty.
class SearchPanelModel {
public:
    // Replaces the results; a context record other than
    // the current one becomes current and empties both mark lists.
    void setResults(const SearchResults& results);
    // Keeps the context and the marks: only the records of the current results kind.
    void setResultsForCurrentKind(const SearchResults& results);
    // No results, no context, no marks.
    void clear(SearchKind kind);

    SearchKind kind() const;
    int rowCount() const;
    std::u16string rowText(int row) const;
    // The texts of every row (for measuring the column).
    std::vector<std::u16string> rowTexts() const;
    bool hasContext() const;
    // The results at the given rows (in the order given), the results kind with them.
    SearchResults resultsAt(const std::vector<int>& rows) const;

    // More Like This is offered while the row's record is not in the more-like list.
    bool canMarkMore(int row) const;
    void markMore(int row);
    // Less Like This also takes the record out of the more-like list.
    void markLess(int row);
    // The measure: the context's profile, then the more-like profiles as targets; the
    // less-like profiles avoided (artists' or albums' by the results kind; none skipped).
    void fillMeasure(NearestProfileMeasure& measure) const;
    std::vector<std::u16string> markTexts(bool more) const;

    // Removal hooks: true when something the panel shows changed.
    bool remove(const Song* song);
    bool remove(const Artist* artist);
    bool remove(const Album* album);

private:
    int rowCountLocked() const;
    const void* recordAt(int row) const;
    std::u16string textOf(const void* record) const;

    mutable std::recursive_mutex mutex_;
    SearchResults results_;
    const void* context_ = nullptr;
    std::vector<const void*> more_;
    std::vector<const void*> less_;
};

// Buttons 15 and 16 work while a row is selected.
inline bool searchTakeOverEnabled(int selectedRows)
{
    return selectedRows > 0;
}

// A visible docked search panel when the window moved to (x, y): it keeps its offsets.
// Docked 1 right, 2 below.
struct DockedPanel {
    int dock = 0; // 0 free
    int offsetX = 0;
    int offsetY = 0;
};
// Where the panel's top-left corner goes after the window moved: its offsets from the window.
std::array<int, 2> dockedPanelPosition(const DockedPanel& panel, int windowX, int windowY);
// After the window's size changed: the panel docked right takes the new width as its x
// offset, one docked below the new height as its y offset.
DockedPanel redockPanel(const DockedPanel& panel, int clientWidth, int clientHeight);

} // namespace sonavix
