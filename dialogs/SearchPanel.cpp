/*
 * Connects the search panel's widgets to callbacks in actions and shows the results that come
 * back. A search goes out through actions.runSearch; the results return through showSearchResults
 * into model_, and refill() then hands the new row count to the table and fits the column. The
 * flags searching_ and refining_ are set only while such a callback runs, so results delivered
 * inside the call are taken as its answer. Opening, sizing and dragging pass through
 * placeSearchPanel, which also yields the dock that later lets the panel follow the main window.
 * Caption widths have to be measured before the panel is placed or laid out.
 */
#include "dialogs/SearchPanel.h"

#include "dialogs/QtText.h"
#include "dialogs/models/SearchPanelModel.h"
#include "library/text/LocalizedText.h"
#include "mix/Measures.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>

namespace sonavix {

namespace {

const LocalizedText kArtistsText(40138);
const LocalizedText kAlbumsText(40139);
const LocalizedText kSongsText(40140);
const LocalizedText kRestrictText(40141);
const LocalizedText kNameText(40142);
const LocalizedText kLessLikeThis(40085);
const LocalizedText kMoreLikeThis(40086);

// The results that close() stores: 0 after Add, Replace or a double-click, 1 from the close box,
// and this one for Escape.
constexpr int kEscapeResult = 2;

// The right and bottom edges are exclusive here, while QRect::right() is left + width - 1. A QRect
// at 10 with width 100 gives right = 110, where right() would give 109.
Rect rectOf(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A flat Qt list colour from the skin.
void setListColours(QWidget* widget, const Skin& skin)
{
    QPalette palette = widget->palette();
    const QColor base = toQColor(skin.settings().listColour);
    const QColor text = toQColor(skin.settings().listTextColour);
    const QColor selection = toQColor(skin.settings().selectionColour);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    // Both groups get the same colours, so the selection looks alike whether or not the window is
    // active.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    widget->setPalette(palette);
}

} // namespace

// Cost grows with the number of different characters rather than with the number of texts. An
// empty list, or one of empty texts only, gives 0, which refill() takes as a sign to leave the
// column alone.
int widestText(const QFont& font, const std::vector<std::u16string>& texts)
{
    // Shaping every text is slow for long lists: each text's width is first estimated from
    // the advances of its characters (each measured once), and only the texts that may be
    // the widest are measured whole.
    const QFontMetrics metrics(font);
    // One slot for each UTF-16 unit. -1 marks a unit not measured yet, because 0 can be a real
    // advance, as with combining marks.
    std::vector<int> advance(0x10000, -1);
    std::vector<int> estimates(texts.size());
    int best = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        int sum = 0;
        for (const char16_t c : texts[i]) {
            int& a = advance[c];
            if (a < 0)
                a = metrics.horizontalAdvance(QChar(c));
            sum += a;
        }
        estimates[i] = sum;
        best = std::max(best, sum);
    }
    // Kerning and shaping make the sum differ from the real width, so near misses are measured
    // too. With best = 400 the slack is 20 and texts estimated at 380 or more are measured; with
    // best = 100 the floor of 8 applies and the limit is 92.
    const int slack = std::max(8, best / 20);
    int widest = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        if (estimates[i] + slack >= best)
            widest = std::max(widest, metrics.horizontalAdvance(qText(texts[i])));
    return widest;
}

// The results as the list asks for them, a row at a time; the row count is the one of the
// last refill, and a row the results no longer hold reads as empty.
class SearchResultsTable : public QAbstractTableModel {
public:
    explicit SearchResultsTable(const SearchPanelModel& model, QObject* parent)
        : QAbstractTableModel(parent), model_(model)
    {
    }
    // The count changes only between the two calls, as Qt requires. When a result is removed,
    // model_ shrinks at once but rows_ keeps the count the view was told, until the posted refill
    // comes here.
    void reset()
    {
        beginResetModel();
        rows_ = model_.rowCount();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Rows have no children, so a valid parent has to report 0; otherwise Qt would take the
        // table for a tree.
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return qText(model_.rowText(index.row()));
    }

private:
    const SearchPanelModel& model_;
    int rows_ = 0;
};

SearchPanel::SearchPanel(Skin& skin, QWidget* mainWindow)
    : SkinnedWindow(skin, false, true), mainWindow_(mainWindow)
{
    setWindowFlag(Qt::Tool, true);
    setObjectName(QStringLiteral("search_panel"));
    setWindowTitle(QStringLiteral("Search"));
    // The three functions set here are defaults that can be replaced. Their callers also accept an
    // empty one: Ctrl then counts as not held, and the rectangle or size stays at its default.
    ctrlHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    screenSize = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? Size{s->size().width(), s->size().height()} : Size{1024, 768};
    };
    // mainWindow_ is a QPointer and turns null when the widget is destroyed, which gives an empty
    // rectangle. window() climbs to the top-level window, so the owner may be a widget inside it.
    mainInnerRect = [this] {
        return mainWindow_ ? rectOf(mainWindow_->window()->geometry()) : Rect{};
    };

    table_ = new SearchResultsTable(model_, this);
    view_ = new QTableView(this);
    view_->setModel(table_);
    view_->horizontalHeader()->hide();
    view_->verticalHeader()->hide();
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(skin.guiFont).height() + 2);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setDefaultSectionSize(75);
    view_->setFont(skin.guiFont);
    view_->installEventFilter(this);
    // setModel() creates the selection model, so this connection has to come after it. Another
    // setModel() would bring a new selection model and need a new connection.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    // Works like Replace, but closes without asking ctrlHeld.
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        if (actions.showSelectionOnly)
            actions.showSelectionOnly();
        close(0);
    });
    connect(view_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { showContextMenu(at); });

    box_ = new QLineEdit(this);
    box_->setFrame(false);
    box_->setFont(skin.guiFont);
    box_->setMaxLength(1023);
    box_->installEventFilter(this);
    // text_ mirrors the box under a lock, so getSearchText() needn't touch the widget, which Qt
    // allows on the GUI thread only. textChanged, unlike textEdited, also fires for clear(), which
    // keeps the copy in step.
    connect(box_, &QLineEdit::textChanged, this, [this](const QString& text) {
        std::lock_guard lock(textMutex_);
        text_ = wideText(text);
    });

    radioGroup_ = new QButtonGroup(this);
    const LocalizedText* captions[3] = {&kArtistsText, &kAlbumsText, &kSongsText};
    // The array index, the group id and the numeric value of SearchKind are the same number.
    // radio() and the idClicked handler cast between them, so the order of the captions has to
    // match the enum.
    for (int kind = 0; kind < 3; ++kind) {
        radios_[kind] = new QRadioButton(qText(captions[kind]->text()), this);
        styleChoiceBox(radios_[kind], skin);
        radios_[kind]->setAutoFillBackground(false);
        radioGroup_->addButton(radios_[kind], kind);
    }
    radios_[0]->setChecked(true);
    // idClicked comes from clicks only. setChecked() calls elsewhere don't reach chooseKind(), so
    // code that switches the kind has to clear the results itself.
    connect(radioGroup_, &QButtonGroup::idClicked, this,
            [this](int kind) { chooseKind(static_cast<SearchKind>(kind)); });
    check_ = new QCheckBox(qText(kRestrictText.text()), this);
    styleChoiceBox(check_, skin);
    check_->setAutoFillBackground(false);
    connect(check_, &QCheckBox::clicked, this, [this] { toggleRestrict(); });

    buttons().setAction(SearchButton, [this] { search(); });
    buttons().setAction(SearchAddButton, [this] { takeOver(false); });
    buttons().setAction(SearchReplaceButton, [this] { takeOver(true); });

    const QFontMetrics metrics(skin.guiFont);
    const Rect start = searchPanelTemplateRect(metrics.averageCharWidth(), metrics.height());
    // The first size is set after the children exist, because a resize leads to layout(), which
    // uses them all.
    setGeometry(start.left, start.top, start.width(), start.height());
    applyColours();
}

SearchPanel::~SearchPanel() = default;

// Has to run again when the font or the captions change. The radio buttons share one width:
// captions of 40, 55 and 48 pixels give 55 + 30 = 85.
void SearchPanel::measure()
{
    const QFontMetrics metrics(skin().guiFont);
    const auto width = [&](const LocalizedText& text) {
        return metrics.horizontalAdvance(qText(text.text()));
    };
    labelWidth_ = width(kNameText) + 10;
    checkWidth_ = width(kRestrictText) + 30;
    radioWidth_ = std::max({width(kArtistsText), width(kAlbumsText), width(kSongsText)}) + 30;
}

// layout() and paintContents() both give these values to searchPanelLayout, so the painted frames
// and the widgets inside them come from the same numbers.
SearchPanelMetrics SearchPanel::metrics() const
{
    const SkinSettings& s = skin().settings();
    SearchPanelMetrics m;
    m.width = width();
    m.height = height();
    m.margin = s.margin;
    m.minButtonWidth = s.buttonWidth;
    m.labelWidth = labelWidth_;
    m.checkWidth = checkWidth_;
    m.radioWidth = radioWidth_;
    m.albumsShown = albumsShown_;
    m.checkShown = checkShown_;
    return m;
}

Rect SearchPanel::mainRect() const
{
    return mainInnerRect ? mainInnerRect() : Rect{};
}

PanelSurroundings SearchPanel::surroundings() const
{
    PanelSurroundings around;
    around.mainInner = mainRect();
    if (screenSize)
        around.screen = screenSize();
    around.multiscreen = multiscreen;
    // Rests on radioWidth_, which is 0 until measure() has run, so measuring has to come before
    // placing.
    around.minWidth = searchPanelMinWidth(radioWidth_, skin().settings().margin);
    return around;
}

void SearchPanel::placeAt(const Rect& proposed, bool sizeChanges)
{
    // The present dock goes in and the new one comes out, so a series of calls during a drag
    // carries the dock state along.
    const PanelPlace place = placeSearchPanel(proposed, sizeChanges, dock_, surroundings());
    dock_ = place.dock;
    setGeometry(place.rect.left, place.rect.top, std::max(place.rect.width(), 1),
                std::max(place.rect.height(), 1));
}

// The counterpart of placeAt() for a drag: it updates dock_ but only returns the rectangle and
// leaves the geometry to the caller.
Rect SearchPanel::adjustDragRect(const Rect& proposed, DragMode mode)
{
    const PanelPlace place =
        placeSearchPanel(proposed, mode == DragMode::Size, dock_, surroundings());
    dock_ = place.dock;
    return place.rect;
}

// Only the position is taken from the docked rectangle; the size stays. A free panel isn't moved,
// and dock_ doesn't change.
void SearchPanel::followMainWindow(const Rect& mainInner)
{
    if (dock_.side == DockSide::None)
        return;
    const Rect r = dockedPanelRect(rectOf(geometry()), dock_, mainInner);
    move(r.left, r.top);
}

// Recomputes the stored offsets for the new size, then moves the panel by them. A client area of
// 800 by 600 is passed on as 799 and 599.
void SearchPanel::mainWindowResized(int clientWidth, int clientHeight)
{
    if (dock_.side != DockSide::Right && dock_.side != DockSide::Below)
        return;
    // docked, the panel covers the window's last column (row), as placeSearchPanel puts it
    const DockedPanel moved =
        redockPanel(DockedPanel{static_cast<int>(dock_.side), dock_.dx, dock_.dy}, clientWidth - 1,
                    clientHeight - 1);
    dock_.dx = moved.offsetX;
    dock_.dy = moved.offsetY;
    followMainWindow(mainRect());
}

std::optional<Rect> SearchPanel::dockedRect() const
{
    // dock_ outlives hiding, so visibility has to be asked as well.
    if (dock_.side == DockSide::None || !isVisible())
        return std::nullopt;
    return rectOf(geometry());
}

void SearchPanel::open(SearchKind kind, QWidget* owner, bool clearText)
{
    if (owner)
        mainWindow_ = owner;
    // With the same kind as last time, results and text both stay, and clearText has no effect.
    if (kind != requestedKind_) {
        clearResults();
        requestedKind_ = kind;
        // The three radio buttons stand for artists, albums and songs. Last has none, so the
        // checked one stays.
        if (kind != SearchKind::Last)
            radio(kind)->setChecked(true);
        if (clearText)
            box_->clear();
    }
    // Comes before placeAt(), whose minimum width is computed from the radio captions.
    measure();
    // A visible panel stays where the user has put it. A hidden one returns to its offset from the
    // main window's present place: with the window at 100, 50 and an offset of 300, 20, the
    // proposed corner is 400, 70, which placeAt() may still adjust.
    if (rememberedWidth > 0 && rememberedHeight > 0 && !isVisible()) {
        const Rect m = mainRect();
        const int left = m.left + rememberedDx;
        const int top = m.top + rememberedDy;
        placeAt({left, top, left + rememberedWidth, top + rememberedHeight}, true);
    }
    show();
    raise();
    layout();
    // With the old text selected, the next typed character replaces it.
    box_->selectAll();
    box_->setFocus();
}

void SearchPanel::close(int result)
{
    const Rect m = mainRect();
    rememberedDx = x() - m.left;
    rememberedDy = y() - m.top;
    rememberedWidth = width();
    rememberedHeight = height();
    lastResult_ = result;
    hide();
    // Called once all four values are stored, so the callback can read them together.
    if (onRemembered)
        onRemembered();
    if (mainWindow_)
        mainWindow_->update();
}

void SearchPanel::closeBoxClicked()
{
    close(1);
}

void SearchPanel::showResults(const SearchResults& results, bool clearText)
{
    // open() may clear the results on a change of kind, so the new ones are set after it. It gets
    // false for clearText because it would clear the box only on such a change; here the box is
    // cleared whatever the kind.
    open(results.kind, mainWindow_, false);
    if (clearText)
        box_->clear();
    model_.setResults(results);
    refill();
}

void SearchPanel::clearResults()
{
    model_.clear(requestedKind_);
    refill();
}

void SearchPanel::showResultsForCurrentKind(const SearchResults& results)
{
    const SearchKind kind = model_.kind();
    // Refining exists for artists and albums only, as in likeThis(); with another kind the results
    // are dropped and the panel isn't opened.
    if (kind != SearchKind::Artists && kind != SearchKind::Albums)
        return;
    open(kind, mainWindow_, false);
    box_->clear();
    model_.setResultsForCurrentKind(results);
    refill();
}

std::u16string SearchPanel::getSearchText() const
{
    std::lock_guard lock(textMutex_);
    return text_;
}

std::u16string SearchPanel::searchText() const
{
    return getSearchText();
}

// Artists is also the answer when no button is checked.
SearchKind SearchPanel::getSearchKind() const
{
    if (radio(SearchKind::Songs)->isChecked())
        return SearchKind::Songs;
    return radio(SearchKind::Albums)->isChecked() ? SearchKind::Albums : SearchKind::Artists;
}

SearchResults SearchPanel::getSelectedResults() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows() needn't follow the list's order, so the rows are sorted to hand the results
    // over as they are shown.
    std::sort(rows.begin(), rows.end());
    return model_.resultsAt(rows);
}

// setChecked() doesn't emit clicked, so this neither starts a search nor calls onRemembered,
// unlike toggleRestrict().
void SearchPanel::setRestrictToGenres(bool restrict)
{
    restrict_.store(restrict);
    check_->setChecked(restrict);
}

void SearchPanel::setGenreChoiceVisible(bool shown)
{
    checkShown_ = shown;
    layout();
    update();
}

void SearchPanel::setAlbumChoiceVisible(bool shown)
{
    // The chosen kind is about to lose its button, so the panel falls back to artists.
    // requestedKind_ is set before clearResults(), which passes it to the model.
    if (!shown && radio(SearchKind::Albums)->isChecked()) {
        radio(SearchKind::Artists)->setChecked(true);
        requestedKind_ = SearchKind::Artists;
        box_->clear();
        clearResults();
    }
    albumsShown_ = shown;
    layout();
    update();
}

void SearchPanel::applyColours()
{
    const Skin& skin = this->skin();
    setListColours(view_, skin);
    setListColours(box_, skin);
    view_->setFont(skin.guiFont);
    box_->setFont(skin.guiFont);
    update();
}

void SearchPanel::skinChanged()
{
    SkinnedWindow::skinChanged();
    applyColours();
    // The widths belong to the old font until this runs. layout() wouldn't do it, since it
    // measures only while labelWidth_ is 0.
    measure();
    layout();
}

// While hidden, gives the width kept for the next opening; while visible, or if none was ever
// kept, the widget's own.
int SearchPanel::getWidth() const
{
    return isVisible() || rememberedWidth <= 0 ? width() : rememberedWidth;
}

int SearchPanel::getHeight() const
{
    return isVisible() || rememberedHeight <= 0 ? height() : rememberedHeight;
}

void SearchPanel::layout()
{
    // measure() adds 10 to the label's width, so 0 can only mean that nothing has been measured
    // yet.
    if (labelWidth_ == 0)
        measure();
    const SearchPanelLayout l = searchPanelLayout(metrics());
    const auto& inset = skin().settings().paneInset;
    box_->setGeometry(toQRect(insetRect(l.searchArea, inset)));
    view_->setGeometry(toQRect(insetRect(l.resultsArea, inset)));
    for (int kind = 0; kind < 3; ++kind) {
        radios_[kind]->setGeometry(toQRect(l.radios[kind]));
        // Index 1 is Albums, the one kind that can be hidden.
        radios_[kind]->setVisible(kind != 1 || albumsShown_);
    }
    check_->setGeometry(toQRect(l.checkBox));
    check_->setVisible(checkShown_);
    buttons().buttonOwners.searchPanel = {width(), height()};
    for (const int index : {SearchButton, SearchAddButton, SearchReplaceButton})
        buttons().place(index, this, true);
    updateButtons();
}

void SearchPanel::resizeEvent(QResizeEvent* event)
{
    SkinnedWindow::resizeEvent(event);
    layout();
}

void SearchPanel::refill()
{
    // Cleared before the list is read, so a removal that comes in during the refill posts another
    // one instead of being lost.
    refillPosted_.store(false);
    table_->reset();
    // An empty list gives 0 and keeps the old column width. Otherwise 8 pixels are added: a widest
    // text of 210 gives a column of 218.
    const int widest = widestText(view_->font(), model_.rowTexts());
    if (widest > 0)
        view_->setColumnWidth(0, widest + 8);
    // A model reset drops the selection without emitting selectionChanged, so the buttons have to
    // be updated by hand.
    updateButtons();
}

// Gathers removals into one refill. The first call sets the flag and queues the work on the
// panel's thread; later calls find the flag set and return. A hundred songs removed before the
// event loop runs again cost one refill.
void SearchPanel::postRefill()
{
    if (refillPosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { refill(); }, Qt::QueuedConnection);
}

bool SearchPanel::addEnabled() const
{
    return buttons().isEnabled(SearchAddButton);
}

bool SearchPanel::replaceEnabled() const
{
    return buttons().isEnabled(SearchReplaceButton);
}

void SearchPanel::updateButtons()
{
    const bool enabled =
        searchTakeOverEnabled(static_cast<int>(view_->selectionModel()->selectedRows().size()));
    for (const int index : {SearchAddButton, SearchReplaceButton}) {
        // layout() can run before a button has been created; its state then goes straight into the
        // board's entry.
        if (buttons().button(index))
            buttons().setEnabled(index, enabled);
        else
            buttons().customButtons[static_cast<size_t>(index)].enabled = enabled;
    }
}

void SearchPanel::search()
{
    if (!actions.runSearch)
        return;
    // Results that showSearchResults() gets during the call keep the typed text, so the user can
    // go on refining it; results that come at other times clear the box.
    searching_ = true;
    actions.runSearch(restrict_.load());
    searching_ = false;
}

void SearchPanel::takeOver(bool only)
{
    // Read before the action runs, since the user may let go of Ctrl while it works.
    const bool keepOpen = ctrlHeld && ctrlHeld();
    const auto& action = only ? actions.showSelectionOnly : actions.showSelection;
    if (action)
        action();
    if (!keepOpen)
        close(0);
}

// Replaces the selection. Rows outside the table are skipped: with 5 rows shown, -1 and 5 are
// ignored and 4 is taken. The ranges are collected first, so the view gets one change rather than
// one for each row.
void SearchPanel::selectRows(const std::vector<int>& rows)
{
    view_->clearSelection();
    QItemSelection selection;
    for (const int row : rows)
        if (row >= 0 && row < table_->rowCount())
            selection.select(table_->index(row, 0), table_->index(row, 0));
    view_->selectionModel()->select(selection,
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    updateButtons();
}

// The mark is stored first and the measure filled after it, so the new search takes the mark into
// account. The measure lives on the stack, so an action mustn't keep the reference after it
// returns.
void SearchPanel::likeThis(int row, bool more)
{
    if (!model_.hasContext())
        return;
    if (more)
        model_.markMore(row);
    else
        model_.markLess(row);
    NearestProfileMeasure measure;
    model_.fillMeasure(measure);
    // For songs this is an empty function, and the method ends with the mark alone. That last
    // operand also makes the whole expression a temporary, so action is a copy kept alive by the
    // reference.
    const auto& action = model_.kind() == SearchKind::Artists  ? actions.similarArtists
                         : model_.kind() == SearchKind::Albums ? actions.similarAlbums
                                                               : decltype(actions.similarArtists)();
    if (!action)
        return;
    refining_ = true;
    action(measure);
    refining_ = false;
}

void SearchPanel::showContextMenu(const QPoint& at)
{
    const QModelIndex index = view_->indexAt(at);
    // A row can still be listed though its result is gone, until the posted refill runs, so the
    // row is checked against the model too.
    if (!model_.hasContext() || !index.isValid() || index.row() >= model_.rowCount())
        return;
    const int row = index.row();
    QMenu menu(this);
    QAction* less = menu.addAction(qText(kLessLikeThis.text()));
    QAction* more = menu.addAction(qText(kMoreLikeThis.text()));
    more->setEnabled(model_.canMarkMore(row));
    // The position is in the viewport's coordinates, as indexAt() expects. exec() returns null
    // when the menu is dismissed, which matches neither command.
    QAction* chosen = menu.exec(view_->viewport()->mapToGlobal(at));
    if (chosen == more)
        likeThis(row, true);
    else if (chosen == less)
        likeThis(row, false);
}

// A click on the button already checked comes here as well and clears the results. requestedKind_
// is set first because clearResults() reads it.
void SearchPanel::chooseKind(SearchKind kind)
{
    if (kind == SearchKind::Last || (kind == SearchKind::Albums && !albumsShown_))
        return;
    radio(kind)->setChecked(true);
    requestedKind_ = kind;
    clearResults();
    box_->setFocus();
}

void SearchPanel::toggleRestrict()
{
    // restrict_ decides and the check box follows. After a click the box has already flipped
    // itself, so setting it matters when this is called from code.
    const bool restrict = !restrict_.load();
    restrict_.store(restrict);
    check_->setChecked(restrict);
    if (onRemembered)
        onRemembered();
    clearResults();
    search();
}

void SearchPanel::showSearchResults(const SearchResults& results)
{
    // A refinement goes first, because it has to keep the context and marks that a plain
    // showResults() would replace.
    if (refining_) {
        showResultsForCurrentKind(results);
        return;
    }
    showResults(results, !searching_);
}

void SearchPanel::removeSearchResult(const Song* song)
{
    // The model changes at once and the list later. The refill is posted only if the model held
    // the song; the overloads below do the same.
    if (model_.remove(song))
        postRefill();
}

void SearchPanel::removeSearchResult(const Album* album)
{
    if (model_.remove(album))
        postRefill();
}

void SearchPanel::removeSearchResult(const Artist* artist)
{
    if (model_.remove(artist))
        postRefill();
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_) {
        // Searching on release, with auto-repeat ignored, runs one search however long the key is
        // held.
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !key->isAutoRepeat()) {
                search();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close(kEscapeResult);
            return true;
        }
    } else if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // In the list, Escape only drops the selection; it closes the panel from the box and
            // from the panel itself.
            view_->clearSelection();
            return true;
        }
        if (key->key() == Qt::Key_A && key->modifiers().testFlag(Qt::ControlModifier)) {
            view_->selectAll();
            return true;
        }
    }
    return SkinnedWindow::eventFilter(watched, event);
}

void SearchPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close(kEscapeResult);
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

void SearchPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const PanelZone zone = panelZone(at.x(), at.y(), width(), height(), skin().settings().margin);
    // The close box may lie within the edge zone, so a press on it is left to the base class.
    if (event->button() == Qt::LeftButton && zone != PanelZone::None &&
        !inBox(getCloseBoxRect(width(), skin().settings().closeBoxMetrics), at.x(), at.y())) {
        sizing_ = zone;
        // Global coordinates, because local ones would shift if the panel moved under the pointer.
        pressPoint_ = event->globalPosition().toPoint();
        pressRect_ = rectOf(geometry());
        // Keeps the moves and the release coming here when the pointer leaves the panel.
        grabMouse();
        return;
    }
    SkinnedWindow::mousePressEvent(event);
}

void SearchPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (sizing_ != PanelZone::None) {
        const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
        // Each move starts from the rectangle at the press, so adjustments by placeAt() don't add
        // up. A press at x = 500 and a pointer now at 530 put the right edge 30 past its first
        // place; the corner changes both edges.
        Rect r = pressRect_;
        if (sizing_ != PanelZone::BottomEdge)
            r.right += delta.x();
        if (sizing_ != PanelZone::RightEdge)
            r.bottom += delta.y();
        placeAt(r, true);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPoint at = event->position().toPoint();
        switch (panelZone(at.x(), at.y(), width(), height(), skin().settings().margin)) {
        case PanelZone::Corner:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case PanelZone::RightEdge:
            setCursor(Qt::SizeHorCursor);
            break;
        case PanelZone::BottomEdge:
            setCursor(Qt::SizeVerCursor);
            break;
        case PanelZone::None:
            setCursor(Qt::ArrowCursor);
            break;
        }
    }
    SkinnedWindow::mouseMoveEvent(event);
}

void SearchPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (sizing_ != PanelZone::None && event->button() == Qt::LeftButton) {
        sizing_ = PanelZone::None;
        releaseMouse();
        layout();
        update();
        return;
    }
    SkinnedWindow::mouseReleaseEvent(event);
}

void SearchPanel::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    const SearchPanelLayout l = searchPanelLayout(metrics());
    // The frames take the full areas, while layout() insets the box and the list, so the frames
    // stay visible around them.
    drawPaneFrame(painter, skin, l.searchArea);
    drawPaneFrame(painter, skin, l.resultsArea);
    const int m = skin.settings().margin;
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const int h = QFontMetrics(skin.guiFont).height();
    // Centres the caption 20 pixels below the margin: with m = 10 and h = 16 it runs from 22 to
    // 38, around 30.
    painter.drawText(QRect(m, m + 20 - h / 2, labelWidth_, h), Qt::AlignCenter | Qt::TextSingleLine,
                     qText(kNameText.text()));
}

} // namespace sonavix
