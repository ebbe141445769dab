/*
 * Shows proposed tag or file changes in a resizable skinned window and passes the user's input to
 * an AutoTagsModel. The model holds proposals, patterns and settings; the controls write into it
 * as they change, and the list reads it cell by cell without a copy. After a change in the model
 * the table must be told: by reset() when rows, their order or the columns may differ, by
 * refreshCells() when just the contents do. The input controls are built once, while open()
 * recreates the buttons and adapts the rest to the mode. show() then waits in its own event loop
 * until finish() ends it.
 */
#include "dialogs/AutoTagsPanel.h"

#include "dialogs/QtText.h"
#include "dialogs/TagEditorPanel.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"
#include "skin/rules/SkinElements.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>

namespace sonavix {

namespace {

const LocalizedText kPatternLabel(40525);
const LocalizedText kSourceLabel(40529);
const LocalizedText kCopyFiles(40530);
const LocalizedText kMoveFiles(40531);
const LocalizedText kRemoveEmpty(40534);
const LocalizedText kIgnoreCase(40548);
const LocalizedText kIgnoreWhitespace(40549);
const LocalizedText kOpenLocation(40045);
const LocalizedText kSongInformation(40090);
const LocalizedText kSelectAll(40042);
const LocalizedText kClearAll(40043);

// Height of a line of controls and of the buttons, and the horizontal distance kept from the
// margins and between the top controls.
constexpr int kRow = 30;
constexpr int kGap = 20;
// The longest pattern the boxes take.
constexpr int kPatternMaxLength = 4096;

int textWidth(const QFont& font, const std::u16string& text)
{
    return QFontMetrics(font).horizontalAdvance(qText(text));
}

} // namespace

// The proposals as the list shows them; the view asks for the visible rows only.
class ProposalTableModel : public QAbstractTableModel {
public:
    // Keeps a reference, so the AutoTagsModel must outlive this object.
    explicit ProposalTableModel(AutoTagsModel& model) : model_(model) {}
    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent means the view asks for children of a cell; a flat table has none.
        return parent.isValid() ? 0 : static_cast<int>(model_.proposals().size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : autoTagsColumnCount(model_.mode());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is checked against the current proposals, since the view may still ask for an
        // old row after the list has become shorter.
        if (!index.isValid() || static_cast<size_t>(index.row()) >= model_.proposals().size())
            return {};
        if (role == Qt::CheckStateRole && hasCheck(index))
            return model_.proposals()[static_cast<size_t>(index.row())].checked ? Qt::Checked
                                                                                : Qt::Unchecked;
        // The edit role gives the same text as the display, so an editor opens with what the cell
        // shows.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return qText(model_.cellText(index.row(), index.column()));
        return {};
    }
    // Handles two kinds of input: the check mark, and a new text in the one editable column of the
    // mode. Returning false tells the view that nothing was stored, and then neither dataChanged
    // nor the callback is raised.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        if (role == Qt::CheckStateRole && hasCheck(index)) {
            model_.setMark(index.row(), value.toInt() == Qt::Checked);
        } else if (role == Qt::EditRole &&
                   index.column() == autoTagsEditableColumn(model_.mode())) {
            if (!model_.editNewValue(index.row(), wideText(value.toString())))
                return false;
        } else {
            return false;
        }
        emit dataChanged(index, index);
        // Calling an empty std::function would throw, and the callback is set after construction.
        if (changed)
            changed();
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (hasCheck(index))
            f |= Qt::ItemIsUserCheckable;
        if (index.column() == autoTagsEditableColumn(model_.mode()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return qText(autoTagsColumnCaption(model_.mode(), section));
    }
    // The proposals have already changed when this is called, so nothing stands between begin and
    // end. The view drops its selection and current cell, so a caller that wants to keep them must
    // save them first, as sortByColumn() does.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The cells changed, the rows stay: the selection is kept.
    void refreshCells()
    {
        const int rows = rowCount({}), columns = columnCount({});
        // An empty table has no valid corner cells to name in the signal.
        if (rows > 0 && columns > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    }
    // Called after an accepted edit in a cell; the panel uses it to bring its buttons up to date.
    std::function<void()> changed;

private:
    // Check marks exist in Tags mode alone, in the apply column. data(), setData() and flags() all
    // ask here, so that they agree on which cells have one.
    bool hasCheck(const QModelIndex& index) const
    {
        return model_.mode() == AutoTagsMode::Tags && index.column() == kColumnApply;
    }
    AutoTagsModel& model_;
};

namespace {

// The list's header in the skin's colours, captions centred, the sort column with the skin's
// arrow at its right end.
class SkinnedHeader : public QHeaderView {
public:
    SkinnedHeader(const Skin& skin, const AutoTagsModel& model, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), skin_(skin), model_(model)
    {
        // A QHeaderView created by hand is not clickable by default, and sectionClicked, which
        // drives the sorting, would not be emitted.
        setSectionsClickable(true);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        if (!rect.isValid())
            return;
        const Skin& skin = skin_;
        // The painter is shared with the other sections, so its font and pen are put back at the
        // end.
        painter->save();
        painter->fillRect(rect, toQColor(skin.settings().headerColour));
        painter->setPen(toQColor(skin.settings().edgeShadowColour));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setFont(skin.guiFont);
        painter->setPen(toQColor(skin.settings().textColour));
        painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                          qText(autoTagsColumnCaption(model_.mode(), section)));
        if (section == model_.sortColumn()) {
            const QImage& arrow =
                skin.picture(skinElement(model_.sortAscending() ? "sort_up" : "sort_down"));
            // A skin without this picture gives a null image; the sort column is then left without
            // an arrow.
            if (!arrow.isNull())
                painter->drawImage(rect.right() - arrow.width() - 4,
                                   rect.top() + (rect.height() - arrow.height()) / 2, arrow);
        }
        painter->restore();
    }

private:
    const Skin& skin_;
    const AutoTagsModel& model_;
};

} // namespace

AutoTagsPanel::AutoTagsPanel(Skin& skin, MessageDialog& messages, AutoTagsModel& model)
    : SkinnedWindow(skin, false, true), model_(model)
{
    setWindowModality(Qt::ApplicationModal);
    // Without tracking, Qt reports moves only while a button is held, and the resize cursor would
    // not appear on hovering.
    setMouseTracking(true);
    build();
    ButtonBoard& board = buttons();
    // Actions belong to the button numbers and are set once, while the buttons themselves are
    // deleted and created again at every opening.
    board.setAction(AutoTagsSelectAllButton, [this] { selectAll(); });
    board.setAction(AutoTagsClearAllButton, [this] { clearAll(); });
    board.setAction(AutoTagsOkButton, [this] { applyAndClose(); });
    board.setAction(AutoTagsCancelButton, [this] { cancel(); });
    board.setAction(AutoTagsApplyButton, [this] { applyChanges(); });
    board.setAction(AutoTagsApplyPatternButton, [this] { applyPattern(); });
    board.setAction(AutoTagsHelpButton, [this] { openHelp(); });
    // Gives the button board the place of a button, but just while the panel is open and for its
    // own range of numbers without the lookup button.
    board.buttonOwners.askDialog = [this](int index) -> std::optional<Rect> {
        if (open_ && index >= FirstAutoTagsButton && index <= LastAutoTagsButton &&
            index != AutoTagsLookupButton)
            return buttonRect(index);
        return std::nullopt;
    };
    // The two hooks are filled only when nobody has set them before. They capture this panel and
    // the message dialog by reference, so the model must not call them after either is gone.
    if (!model_.hooks.showLongReport)
        model_.hooks.showLongReport = [this, &messages](std::u16string_view heading,
                                                        std::u16string_view text) {
            messages.showText(owner_, std::u16string(heading), std::u16string(text),
                              LocalizedText(40013).text(), u"", false);
        };
    if (!model_.hooks.reopen)
        model_.hooks.reopen = [this](const std::vector<Song*>& songs,
                                     const std::vector<TagProposal>& proposals) {
            show(owner_, songs, proposals, AutoTagsMode::Files);
        };
}

AutoTagsPanel::~AutoTagsPanel() = default;

// Runs once, from the constructor. Nothing here depends on the mode; open() and place() decide
// what is visible and where.
void AutoTagsPanel::build()
{
    const Skin& skin = this->skin();
    auto makeBox = [this, &skin] {
        auto* box = new QComboBox(this);
        box->setEditable(true);
        // Typed text must not enter the drop-down list by itself, because fillBoxes() fills that
        // list from the histories in the settings.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setMaxLength(kPatternMaxLength);
        box->setFont(skin.guiFont);
        // the box holds the focus and hands its keys to its line edit past any filter there:
        // Enter is seen on the box
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
        return box;
    };
    pattern_ = makeBox();
    source_ = makeBox();
    // Fires for typing as well as for a choice from the list, so the model has the current pattern
    // and the button follows at once.
    connect(pattern_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        model_.patternText = wideText(text);
        buttons().setEnabled(AutoTagsApplyPatternButton, model_.applyPatternEnabled());
    });
    connect(source_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { model_.sourceText = wideText(text); });
    patternLabel_ = new QLabel(qText(kPatternLabel.text()), this);
    sourceLabel_ = new QLabel(qText(kSourceLabel.text()), this);
    copy_ = new QRadioButton(qText(kCopyFiles.text()), this);
    move_ = new QRadioButton(qText(kMoveFiles.text()), this);
    removeEmpty_ = new QCheckBox(qText(kRemoveEmpty.text()), this);
    ignoreCase_ = new QCheckBox(qText(kIgnoreCase.text()), this);
    ignoreWhitespace_ = new QCheckBox(qText(kIgnoreWhitespace.text()), this);
    for (QWidget* w : std::initializer_list<QWidget*>{patternLabel_, sourceLabel_, copy_, move_,
                                                      removeEmpty_, ignoreCase_, ignoreWhitespace_})
        w->setFont(skin.guiFont);
    // Listening to one of the two radio buttons is enough. They share a parent and exclude each
    // other, so choosing "move" switches this one off and stores false.
    connect(copy_, &QRadioButton::toggled, this,
            [this](bool on) { model_.settings().copyFiles = on; });
    connect(removeEmpty_, &QCheckBox::toggled, this,
            [this](bool on) { model_.settings().removeEmptyDirectories = on; });
    connect(ignoreCase_, &QCheckBox::toggled, this,
            [this](bool on) { model_.settings().ignoreCase = on; });
    connect(ignoreWhitespace_, &QCheckBox::toggled, this,
            [this](bool on) { model_.settings().ignoreWhitespace = on; });

    container_ = new QWidget(this);
    container_->setObjectName("auto_tags_panel");
    tableModel_ = new ProposalTableModel(model_);
    // The panel becomes the owner and deletes the table model.
    tableModel_->setParent(this);
    tableModel_->changed = [this] { updateButtons(); };
    list_ = new QTableView(container_);
    list_->setModel(tableModel_);
    auto* header = new SkinnedHeader(skin, model_, list_);
    list_->setHorizontalHeader(header);
    list_->verticalHeader()->hide();
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setFont(skin.guiFont);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click is the one way to start editing in a cell, which leaves the keyboard to the
    // shortcuts in eventFilter().
    list_->setEditTriggers(QAbstractItemView::DoubleClicked);
    // Needed for the customContextMenuRequested signal connected below.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, toQColor(skin.settings().listColour));
    palette.setColor(QPalette::Text, toQColor(skin.settings().listTextColour));
    palette.setColor(QPalette::Highlight, toQColor(skin.settings().selectionColour));
    palette.setColor(QPalette::HighlightedText, toQColor(skin.settings().listTextColour));
    list_->setPalette(palette);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { sortByColumn(section); });
    // A double-click in the file column plays the song; in the editable column the view opens an
    // editor by itself.
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == kColumnFile)
            model_.playRow(index.row());
    });
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { contextMenuAt(at); });
}

// The skin's width is a minimum: with 75 from the skin, a caption of 90 pixels makes the button
// 102 wide, and one of 40 leaves it at 75.
int AutoTagsPanel::buttonWidth(int index) const
{
    const Skin& skin = this->skin();
    return std::max(skin.settings().buttonWidth,
                    textWidth(skin.buttonFont, buttons().captionText(index)) + 12);
}

// Computes a button's place from the current window size and mode. The pattern button sits at the
// top right, the others in the bottom row. A button that the mode does not use gets no rectangle,
// which place() takes as a reason to skip it.
std::optional<Rect> AutoTagsPanel::buttonRect(int index) const
{
    const int m = skin().settings().margin;
    const int w = width(), h = height();
    const bool tags = model_.mode() == AutoTagsMode::Tags;
    if (index == AutoTagsApplyPatternButton) {
        const int right = w - m - kGap;
        return Rect{right - buttonWidth(AutoTagsApplyPatternButton), m, right, m + kRow};
    }
    const int top = h - m - kRow, bottom = h - m;
    if (tags && (index == AutoTagsSelectAllButton || index == AutoTagsClearAllButton)) {
        const int left =
            m + kGap + (index == AutoTagsClearAllButton ? buttonWidth(AutoTagsSelectAllButton) : 0);
        return Rect{left, top, left + buttonWidth(index), bottom};
    }
    // The order in this list is the order on screen from left to right.
    const std::vector<int> group =
        tags ? std::vector<int>{AutoTagsOkButton, AutoTagsCancelButton, AutoTagsApplyButton,
                                AutoTagsHelpButton}
             : std::vector<int>{AutoTagsOkButton, AutoTagsCancelButton, AutoTagsHelpButton};
    int total = 0;
    for (const int i : group)
        total += buttonWidth(i);
    // Tags mode aligns the group to the right, Files mode centres it. In an 800 pixel window three
    // buttons of 80 start at (800 - 240) / 2 = 280, so the second is at 360.
    int left = tags ? w - m - kGap - total : (w - total) / 2;
    for (const int i : group) {
        if (i == index)
            return Rect{left, top, left + buttonWidth(i), bottom};
        left += buttonWidth(i);
    }
    return std::nullopt;
}

// Prepares and shows the window without waiting. The model is opened first, because the button
// set, the boxes, the visible options and the layout are all chosen by its mode and settings.
void AutoTagsPanel::open(QWidget* owner, const std::vector<Song*>& songs,
                         std::vector<TagProposal> proposals, AutoTagsMode mode)
{
    owner_ = owner;
    open_ = true;
    model_.open(songs, std::move(proposals), mode);
    const bool tags = mode == AutoTagsMode::Tags;
    // The first showing opens at the full size; later ones keep the user's size.
    if (!sized_ || width() < kAutoTagsMinWidth || height() < kAutoTagsMinHeight)
        resize(kAutoTagsOpenWidth, kAutoTagsOpenHeight);
    sized_ = true;
    for (const int index :
         {AutoTagsSelectAllButton, AutoTagsClearAllButton, AutoTagsOkButton, AutoTagsCancelButton,
          AutoTagsApplyButton, AutoTagsApplyPatternButton, AutoTagsHelpButton}) {
        // Buttons of both modes are removed, since the previous showing may have been in the other
        // mode and left some that this one lacks.
        if (QWidget* old = buttons().button(index))
            delete old;
    }
    for (const int index :
         tags ? std::vector<int>{AutoTagsSelectAllButton, AutoTagsClearAllButton, AutoTagsOkButton,
                                 AutoTagsCancelButton, AutoTagsApplyButton,
                                 AutoTagsApplyPatternButton, AutoTagsHelpButton}
              : std::vector<int>{AutoTagsOkButton, AutoTagsCancelButton, AutoTagsApplyPatternButton,
                                 AutoTagsHelpButton})
        buttons().create(index, this);
    fillBoxes();
    const AutoTagsSettings& s = model_.settings();
    copy_->setChecked(s.copyFiles);
    // Qt ignores an attempt to uncheck the checked button of an exclusive pair. When the setting
    // is false, it is this line that moves the choice from "copy" to "move".
    move_->setChecked(!s.copyFiles);
    removeEmpty_->setChecked(s.removeEmptyDirectories);
    ignoreCase_->setChecked(s.ignoreCase);
    ignoreWhitespace_->setChecked(s.ignoreWhitespace);
    for (QWidget* w : {static_cast<QWidget*>(copy_), static_cast<QWidget*>(move_),
                       static_cast<QWidget*>(removeEmpty_)})
        w->setVisible(!tags);
    ignoreCase_->setVisible(tags);
    ignoreWhitespace_->setVisible(tags);
    list_->setColumnHidden(0, false);
    // The layout is done a second time by refreshList(), once the table knows the columns of this
    // mode.
    place();
    refreshList();
    // Centres over the owner, or on the screen without one; the fixed rectangle serves when no
    // screen is known either.
    const QRect over = owner ? owner->geometry()
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(over.center() - QPoint(width() / 2, height() / 2));
    // The class name is needed because the panel's own show() hides the one of QWidget.
    QWidget::show();
    pattern_->setFocus();
}

void AutoTagsPanel::show(QWidget* owner, const std::vector<Song*>& songs,
                         std::vector<TagProposal> proposals, AutoTagsMode mode)
{
    open(owner, songs, std::move(proposals), mode);
    // finish() is what ends the loop. If the panel is already closed again here, waiting would
    // have nothing to end it.
    if (open_)
        loop_.exec();
}

void AutoTagsPanel::fillBoxes()
{
    const AutoTagsSettings& s = model_.settings();
    const bool tags = model_.mode() == AutoTagsMode::Tags;
    const std::u16string pattern = model_.patternText, source = model_.sourceText;
    auto fill = [](QComboBox* box, const std::vector<std::u16string>& history,
                   const std::u16string& text) {
        // clear() changes the current text, and without the blocker the handlers from build()
        // would write an empty pattern into the model.
        const QSignalBlocker block(box);
        box->clear();
        for (const std::u16string& entry : history)
            box->addItem(qText(entry));
        box->setEditText(qText(text));
    };
    // Each mode has its own pattern history, while the source history is used in Tags mode, where
    // the source box can be shown.
    fill(pattern_, tags ? s.tagPatternHistory : s.filePatternHistory, pattern);
    fill(source_, s.sourcePatternHistory, source);
    // With the signals blocked, the text handler has not run, so the button's state is set here.
    buttons().setEnabled(AutoTagsApplyPatternButton, model_.applyPatternEnabled());
}

// Lays out every control for the current size, mode and source setting. It can be called
// repeatedly; open(), refreshList(), toggleSource() and resizeEvent() all rely on it.
void AutoTagsPanel::place()
{
    const Skin& skin = this->skin();
    const int m = skin.settings().margin;
    const int w = width(), h = height();
    const bool tags = model_.mode() == AutoTagsMode::Tags;
    const bool sourceShown = tags && model_.settings().showSource;
    // buttonRect() has a rectangle for this button in both modes, so the optional can be read
    // without a test.
    const int applyLeft = buttonRect(AutoTagsApplyPatternButton)->left;
    auto labelWidth = [&](QLabel* label) {
        return textWidth(skin.guiFont, wideText(label->text())) + 10;
    };
    int x = tags ? m + 10 : m;
    const int end = applyLeft - kGap;
    sourceLabel_->setVisible(sourceShown);
    source_->setVisible(sourceShown);
    if (sourceShown) {
        // With the source shown, the two boxes share the line. For x = 20 and end = 600 the middle
        // is 310; a label of 70 puts the source box at 90 with 310 - 20 - 70 - 10 = 210 pixels,
        // and the pattern label starts at 310.
        const int mid = (x + end) / 2;
        const int lw = labelWidth(sourceLabel_);
        sourceLabel_->setGeometry(x, m, lw, kRow);
        source_->setGeometry(x + lw, m + 3, std::max(40, mid - x - lw - 10), kRow - 6);
        x = mid;
    }
    const int lw = labelWidth(patternLabel_);
    patternLabel_->setGeometry(x, m, lw, kRow);
    // The lower limit of 40 keeps the width from turning negative in a narrow window or with a
    // long label.
    pattern_->setGeometry(x + lw, m + 3, std::max(40, end - x - lw), kRow - 6);

    auto captionWidth = [&](QAbstractButton* b) {
        return textWidth(skin.guiFont, wideText(b->text())) + 40;
    };
    const int optionTop = m + kRow;
    if (tags) {
        const int a = captionWidth(ignoreCase_), b = captionWidth(ignoreWhitespace_);
        const int left = (w - a - b) / 2;
        ignoreCase_->setGeometry(left, optionTop, a, kRow);
        ignoreWhitespace_->setGeometry(left + a, optionTop, b, kRow);
    } else {
        const int a = captionWidth(copy_), b = captionWidth(move_), c = captionWidth(removeEmpty_);
        copy_->setGeometry(m + kGap, optionTop, a, kRow);
        move_->setGeometry(m + kGap + a, optionTop, b, kRow);
        removeEmpty_->setGeometry(w - m - kGap - c, optionTop, c, kRow);
    }
    // The list ends where the bottom button row begins. With a margin of 10 and a height of 600 it
    // starts at 100 and is 600 - 30 - 10 - 100 = 460 high, so it reaches 560, the top of the
    // buttons.
    container_->setGeometry(m, m + 90, w - 2 * m, std::max(10, h - kRow - m - (m + 90)));
    list_->setGeometry(0, 0, container_->width(), container_->height());
    // Column widths: a fixed first column, the others sharing the rest.
    const int first = tags ? 60 : 0;
    const int columns = autoTagsColumnCount(model_.mode());
    // The 4 pixels are held back from the columns. A list 764 wide with a first column of 60 and 8
    // columns gives 700 / 7 = 100 for each of the rest. The division needs a table of at least two
    // columns.
    const int share = std::max(20, (container_->width() - first - 4) / (columns - 1));
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    list_->setColumnWidth(0, first);
    for (int c = 1; c < columns; ++c)
        list_->setColumnWidth(c, share);
    for (const int index :
         {AutoTagsSelectAllButton, AutoTagsClearAllButton, AutoTagsOkButton, AutoTagsCancelButton,
          AutoTagsApplyButton, AutoTagsApplyPatternButton, AutoTagsHelpButton})
        if (QWidget* button = buttons().button(index))
            if (const std::optional<Rect> r = buttonRect(index))
                button->setGeometry(r->left, r->top, r->width(), r->height());
    update();
}

void AutoTagsPanel::refreshList()
{
    tableModel_->reset();
    // The reset must come first: the header learns the column count of the mode from it, and the
    // widths are set per column.
    place();
    updateButtons();
}

void AutoTagsPanel::updateButtons()
{
    // These three buttons are created in Tags mode only, so the other mode has nothing to enable.
    if (model_.mode() == AutoTagsMode::Tags) {
        buttons().setEnabled(AutoTagsApplyButton, model_.applyEnabled());
        buttons().setEnabled(AutoTagsSelectAllButton, model_.selectAllEnabled());
        buttons().setEnabled(AutoTagsClearAllButton, model_.clearAllEnabled());
    }
    // Repaints the status text as well, which paintContents() takes from the model.
    update();
}

std::vector<int> AutoTagsPanel::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt promises no order for the selected rows, so they are sorted for the callers.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Sorts and keeps the same proposals selected. The model returns for every old row its new one:
// with {2, 0, 1}, the selected rows 0 and 2 become 2 and 1. The selection has to be read before
// sorting, since the reset clears it.
void AutoTagsPanel::sortByColumn(int column)
{
    const std::vector<int> selected = selectedRows();
    const std::vector<int> newRows = model_.sortByColumn(column);
    tableModel_->reset();
    QItemSelection selection;
    for (const int row : selected)
        if (static_cast<size_t>(row) < newRows.size()) {
            const int to = newRows[static_cast<size_t>(row)];
            // The range covers all columns, because selectedRows() reports a row only when it is
            // selected over its full width.
            selection.select(tableModel_->index(to, 0),
                             tableModel_->index(to, tableModel_->columnCount({}) - 1));
        }
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The header draws the sort arrow from the model's state, so it needs a repaint of its own.
    list_->horizontalHeader()->viewport()->update();
    updateButtons();
}

// Reached by the button and by Enter in either box. Afterwards the boxes are filled again from the
// model and the table is reset, since the new proposals may differ in any cell.
void AutoTagsPanel::applyPattern()
{
    if (!open_)
        return;
    model_.patternText = wideText(pattern_->currentText());
    model_.sourceText = wideText(source_->currentText());
    model_.applyPattern();
    fillBoxes();
    refreshList();
}

void AutoTagsPanel::applyChanges()
{
    if (!open_)
        return;
    // While the model works, the disabled window accepts no keys or clicks, so a second run cannot
    // be started from it. The list is rebuilt after that, because the proposals may have changed.
    setEnabled(false);
    model_.applyChanges();
    setEnabled(true);
    refreshList();
}

void AutoTagsPanel::applyAndClose()
{
    if (!open_)
        return;
    applyChanges();
    finish();
}

// Closes without applying the proposals. Options such as copy or ignore case were stored when they
// were switched, so they are not taken back here.
void AutoTagsPanel::cancel()
{
    if (open_)
        finish();
}

// Sets the marks in the apply column, not the selection of rows, for which Ctrl+A is used. The row
// selection survives because only the cells are refreshed.
void AutoTagsPanel::selectAll()
{
    model_.selectAll();
    tableModel_->refreshCells();
    updateButtons();
}

void AutoTagsPanel::clearAll()
{
    model_.clearAll();
    tableModel_->refreshCells();
    updateButtons();
}

void AutoTagsPanel::openHelp()
{
    model_.openHelp();
}

void AutoTagsPanel::toggleSource()
{
    if (model_.mode() != AutoTagsMode::Tags)
        return;
    // The rows do not change, so a new layout is enough and the table needs no reset.
    model_.setShowSource(!model_.settings().showSource);
    place();
}

// The single way to close, used by both OK and Cancel. The open flag falls first, so that later
// events find the panel closed; leaving the loop lets show() return to its caller.
void AutoTagsPanel::finish()
{
    open_ = false;
    hide();
    if (owner_)
        owner_->update();
    loop_.exit(0);
}

void AutoTagsPanel::contextMenuAt(const QPoint& at)
{
    // A click below the last row gives -1, which is handed on to the model like any other row
    // number.
    const int clicked = list_->indexAt(at).row();
    const std::vector<int> selected = selectedRows();
    const std::vector<AutoTagsModel::MenuEntry> entries = model_.contextMenu(selected, clicked);
    if (entries.empty())
        return;
    QMenu menu(this);
    for (const AutoTagsModel::MenuEntry entry : entries) {
        const LocalizedText& caption =
            entry == AutoTagsModel::MenuEntry::OpenFileLocation  ? kOpenLocation
            : entry == AutoTagsModel::MenuEntry::SongInformation ? kSongInformation
            : entry == AutoTagsModel::MenuEntry::SelectAll       ? kSelectAll
                                                                 : kClearAll;
        QAction* action = menu.addAction(qText(caption.text()));
        // Entry, selection and row are captured by value, so the action works on the state from
        // when the menu was opened.
        connect(action, &QAction::triggered, this, [this, entry, selected, clicked] {
            model_.runMenuEntry(entry, selected, clicked);
            tableModel_->refreshCells();
            updateButtons();
        });
    }
    // The position is relative to the viewport, which excludes the header, so it must be converted
    // from there and not from the list.
    menu.exec(list_->viewport()->mapToGlobal(at));
}

void AutoTagsPanel::closeBoxClicked()
{
    cancel();
}

void AutoTagsPanel::keyPressEvent(QKeyEvent* event)
{
    // This window is not a QDialog, so Esc has no built-in meaning and is handled here.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

// Sees key presses before the boxes and the list do. Returning true consumes a key; anything not
// handled goes on to the base class and then to the control.
bool AutoTagsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return SkinnedWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The filter is installed on the box and on its line edit, so both have to be recognised.
    // Consuming Enter keeps the box from acting on it too.
    if ((watched == pattern_ || watched == pattern_->lineEdit()) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        applyPattern();
        return true;
    }
    if (watched != list_)
        return SkinnedWindow::eventFilter(watched, event);
    // Toggles the marks of all selected rows at once, in place of the view's own use of the space
    // bar.
    if (key->key() == Qt::Key_Space && model_.mode() == AutoTagsMode::Tags) {
        model_.toggleMarks(selectedRows());
        tableModel_->refreshCells();
        updateButtons();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        model_.deleteRows(selectedRows());
        // Row numbers are no longer valid after the deletion, so the selection is dropped before
        // the table is reset.
        list_->clearSelection();
        tableModel_->reset();
        updateButtons();
        return true;
    }
    if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
        list_->selectAll();
        return true;
    }
    // The song entries of the menu have their keys: Ctrl+O and Ctrl+I on the current row.
    if ((key->key() == Qt::Key_O || key->key() == Qt::Key_I) &&
        (key->modifiers() & Qt::ControlModifier)) {
        const auto entry = key->key() == Qt::Key_O ? AutoTagsModel::MenuEntry::OpenFileLocation
                                                   : AutoTagsModel::MenuEntry::SongInformation;
        // Without a current cell the row is -1.
        model_.runMenuEntry(entry, selectedRows(), list_->currentIndex().row());
        return true;
    }
    return SkinnedWindow::eventFilter(watched, event);
}

void AutoTagsPanel::resizeEvent(QResizeEvent* event)
{
    SkinnedWindow::resizeEvent(event);
    // While closed there is nothing to lay out, as open() does it itself.
    if (open_)
        place();
}

void AutoTagsPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int m = skin().settings().margin;
    // The hit area covers both forms of the triangle: with a margin of 10 it is x from 5 to 10 and
    // y from 21 to 30. It is tested before the resize zones, so a click there does not start a
    // drag.
    if (event->button() == Qt::LeftButton && model_.mode() == AutoTagsMode::Tags &&
        at.x() >= m - 5 && at.x() <= m && at.y() >= m + 11 && at.y() <= m + 20) {
        toggleSource();
        return;
    }
    const PanelZone zone = panelZone(at.x(), at.y(), width(), height(), m);
    if (event->button() == Qt::LeftButton && zone != PanelZone::None) {
        sizing_ = zone;
        // Global coordinates, so that the distance moved does not depend on the window being
        // resized.
        sizingPress_ = event->globalPosition().toPoint();
        sizingStart_ = size();
        // The grab brings moves and the release here even when the pointer leaves the window;
        // mouseReleaseEvent() must give it back.
        grabMouse();
        return;
    }
    SkinnedWindow::mousePressEvent(event);
}

void AutoTagsPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (sizing_ == PanelZone::None) {
        const PanelZone zone =
            panelZone(at.x(), at.y(), width(), height(), skin().settings().margin);
        setCursor(zone == PanelZone::Corner       ? Qt::SizeFDiagCursor
                  : zone == PanelZone::RightEdge  ? Qt::SizeHorCursor
                  : zone == PanelZone::BottomEdge ? Qt::SizeVerCursor
                                                  : Qt::ArrowCursor);
        SkinnedWindow::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - sizingPress_;
    // The size is worked out from the start of the drag and not from the last move, so limits hit
    // on the way leave no offset. A start width of 800 and a move of 50 to the right give 850. The
    // bottom edge leaves the width alone, the right edge the height, and the corner changes both.
    int w = sizingStart_.width() + (sizing_ != PanelZone::BottomEdge ? delta.x() : 0);
    int h = sizingStart_.height() + (sizing_ != PanelZone::RightEdge ? delta.y() : 0);
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Adjusts both values in place to the permitted range before they are used.
    clampAutoTagsSize(w, h, screenRect.width(), screenRect.height());
    resize(w, h);
}

void AutoTagsPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (sizing_ != PanelZone::None && event->button() == Qt::LeftButton) {
        sizing_ = PanelZone::None;
        releaseMouse();
        return;
    }
    SkinnedWindow::mouseReleaseEvent(event);
}

void AutoTagsPanel::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    const int m = skin.settings().margin;
    if (model_.mode() == AutoTagsMode::Tags) {
        // The triangle: down while the Source box is shown, else right.
        QPolygon triangle;
        if (model_.settings().showSource)
            triangle << QPoint(m - 5, m + 13) << QPoint(m, m + 13) << QPoint(m - 3, m + 18);
        else
            triangle << QPoint(m - 4, m + 11) << QPoint(m, m + 15) << QPoint(m - 4, m + 20);
        painter.setBrush(toQColor(skin.settings().textColour));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(triangle);
    }
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const QFontMetrics metrics(skin.guiFont);
    // The status line is centred on m + 75, halfway between the option row, which ends at m + 60,
    // and the list at m + 90. A font height of 16 puts its top at m + 67.
    painter.drawText(QRect(m, m + 75 - metrics.height() / 2, width() - 2 * m, metrics.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, qText(model_.statusText()));
    const QRect r = container_->geometry();
    // QRect counts its last pixel as right and bottom, while Rect takes the edge behind it: a
    // width of 780 from 10 gives 789, so 1 is added.
    drawPaneFrame(painter, skin, Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

// Joins the two panels in both directions. The hooks hold references, so both panels must live as
// long as either hook can be called.
void connectTagEditor(TagEditorPanel& editor, AutoTagsPanel& panel)
{
    editor.model().hooks.openAdvanced = [&editor, &panel](const std::vector<Song*>& songs) {
        // No proposals are passed in. The call returns only after the panel has been closed.
        panel.show(&editor, songs, {}, AutoTagsMode::Tags);
    };
    panel.model().hooks.reloadTagEditor = [&editor](const std::vector<Song*>& songs) {
        if (!editor.isOpen())
            return;
        // The model is reloaded first, as sync() is there to bring the editor in line with it.
        editor.model().reload(songs);
        editor.sync();
    };
}

} // namespace sonavix
