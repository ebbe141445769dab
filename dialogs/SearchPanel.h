#pragma once

#include "dialogs/QtClientDialogs.h"
#include "dialogs/models/SearchPanelModel.h"
#include "skin/SkinnedWindow.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class QButtonGroup;
class QFont;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTableView;

namespace sonavix {

class ProfileMeasure;
class SearchResultsTable;

// The width of the widest text in the font (0 for none).
int widestText(const QFont& font, const std::vector<std::u16string>& texts);

// The modeless search panel beside the main window: a search box, the kind (artists, albums,
// songs), "Restrict search to selected genres", the results and the buttons Search (14), Add
// (15) and Replace (16). It only shows and collects; the searches are the controller's
// (actions). Closing hides it; the results and the typed text stay for the next opening.
class SearchPanel : public SkinnedWindow, public SearchPanelSide {
public:
    struct Actions {
        std::function<void(bool restrict)> runSearch;
        std::function<void()> showSelection;     // Add
        std::function<void()> showSelectionOnly; // Replace, double-click
        std::function<void(ProfileMeasure&)> similarArtists;
        std::function<void(ProfileMeasure&)> similarAlbums;
    };
    Actions actions;
    // Whether Ctrl is held at a click on Add or Replace (the keyboard's state by default).
    std::function<bool()> ctrlHeld;
    // The main window's inner rectangle on the screen (the owner's geometry by default) and
    // the primary screen's size (the platform's by default).
    std::function<Rect()> mainInnerRect;
    std::function<Size()> screenSize;
    bool multiscreen = false;

    // Remembered between showings and runs (the preferences keep them): the size when last
    // closed (-1: never) and the offset of the top-left from the main window's.
    int rememberedWidth = -1;
    int rememberedHeight = -1;
    int rememberedDx = 0;
    int rememberedDy = 0;
    // Called when the remembered values or the restrict switch changed.
    std::function<void()> onRemembered;

    explicit SearchPanel(Skin& skin, QWidget* mainWindow = nullptr);
    ~SearchPanel() override;

    // Shows the panel with the kind selected (a new kind clears the results, and with
    // clearText the box), placed by the rules, the box's text selected and focused.
    void open(SearchKind kind, QWidget* owner, bool clearText);
    // Remembers offset and size, hides the panel.
    void close(int result);
    int lastResult() const { return lastResult_; }
    void showResults(const SearchResults& results, bool clearText);
    void clearResults();
    void showResultsForCurrentKind(const SearchResults& results);
    std::u16string getSearchText() const;
    SearchKind getSearchKind() const;
    SearchResults getSelectedResults() const;
    void setGenreChoiceVisible(bool shown) override;
    void setAlbumChoiceVisible(bool shown) override;
    void applyColours();
    int getWidth() const;
    int getHeight() const;
    void layout();
    bool restrictToGenres() const { return restrict_.load(); }
    void setRestrictToGenres(bool restrict);

    // The main window moved: a docked panel follows it.
    void followMainWindow(const Rect& mainInner);
    // The main window's client size changed: a panel docked right or below keeps to that edge.
    void mainWindowResized(int clientWidth, int clientHeight);
    // Shown and docked: the panel's rectangle on the screen; none while free or hidden.
    std::optional<Rect> dockedRect() const;
    // A change of place (and of size with sizeChanges) through the rules.
    void placeAt(const Rect& proposed, bool sizeChanges);
    const PanelDock& dock() const { return dock_; }

    // The buttons and the commands of the list, as the user gives them.
    void search();
    void takeOver(bool only);
    void selectRows(const std::vector<int>& rows);
    // More Like This (more) or Less Like This for the row, then the refined search.
    void likeThis(int row, bool more);
    // A radio button chosen or the check box toggled.
    void chooseKind(SearchKind kind);
    void toggleRestrict();

    // SearchPanelSide: the controller's calls.
    void showSearchResults(const SearchResults& results) override;
    void removeSearchResult(const Song* song) override;
    void removeSearchResult(const Album* album) override;
    void removeSearchResult(const Artist* artist) override;
    std::u16string searchText() const override;
    SearchKind searchKind() const override { return getSearchKind(); }
    bool restrictSearchToGenres() const override { return restrictToGenres(); }
    SearchResults selectedSearchResults() const override { return getSelectedResults(); }
    void openPanel(SearchKind kind, bool clearText) override { open(kind, mainWindow_, clearText); }

    const SearchPanelModel& model() const { return model_; }
    QTableView* resultsView() const { return view_; }
    QLineEdit* searchBox() const { return box_; }
    QRadioButton* radio(SearchKind kind) const { return radios_[static_cast<int>(kind)]; }
    QCheckBox* checkBox() const { return check_; }
    bool addEnabled() const;
    bool replaceEnabled() const;
    // Refills the list from the results (the column fitted to the widest row).
    void refill();

protected:
    void skinChanged() override;
    void paintContents(QPainter& painter) override;
    Rect adjustDragRect(const Rect& proposed, DragMode mode) override;
    void closeBoxClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    SearchPanelMetrics metrics() const;
    PanelSurroundings surroundings() const;
    Rect mainRect() const;
    void updateButtons();
    void postRefill();
    void showContextMenu(const QPoint& at);

    QPointer<QWidget> mainWindow_;
    SearchPanelModel model_;
    SearchResultsTable* table_ = nullptr;
    QTableView* view_ = nullptr;
    QLineEdit* box_ = nullptr;
    QRadioButton* radios_[3] = {};
    QButtonGroup* radioGroup_ = nullptr;
    QCheckBox* check_ = nullptr;
    SearchKind requestedKind_ = SearchKind::Artists;
    std::atomic<bool> restrict_{false};
    bool albumsShown_ = true;
    bool checkShown_ = true;
    int labelWidth_ = 0;
    int checkWidth_ = 0;
    int radioWidth_ = 0;
    PanelDock dock_;
    int lastResult_ = 0;
    // What the controller's next results are: a search of the panel keeps the text, a
    // refinement keeps the context and its marks.
    bool searching_ = false;
    bool refining_ = false;
    std::atomic<bool> refillPosted_{false};
    mutable std::mutex textMutex_;
    std::u16string text_;
    // the own sizing loop of the edges
    PanelZone sizing_ = PanelZone::None;
    QPoint pressPoint_;
    Rect pressRect_;
};

} // namespace sonavix
