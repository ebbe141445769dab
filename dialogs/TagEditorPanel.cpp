/*
 * Shows the tags of a set of songs for editing, with the TagEditorModel holding the state and the
 * widgets mirroring it. An edit, a tab or a selection goes to the model first, and sync() then
 * writes the model back into the widgets where more than the Apply button may change. While sync()
 * runs, syncing_ keeps the signals it causes from being taken for the user's input. show() opens
 * the panel and waits in loop_ until finish() ends the loop; open_ is true between the two, and
 * the button commands do nothing outside that time.
 */
#include "dialogs/TagEditorPanel.h"

#include "dialogs/QtText.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace sonavix {

namespace {

// The index is the tab number that setTab() and the layout use.
const LocalizedText kTabCaptions[3] = {LocalizedText(40425), LocalizedText(40426),
                                       LocalizedText(40424)};
// Far past what Qt's line edit holds by default: a box never cuts a value it shows.
constexpr int kBoxMaxLength = 1 << 24;

// The right and bottom edges of a TagRect are exclusive: left 10 and right 110 give a width of
// 100.
QRect qRect(const TagRect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

// The file names of the panel's songs; the view asks for the visible rows only.
class SongFileListModel : public QAbstractTableModel {
public:
    explicit SongFileListModel(const TagEditorModel& model) : model_(model) {}
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(model_.songCount());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() ||
            static_cast<size_t>(index.row()) >= model_.songCount())
            return {};
        return qText(model_.entries()[static_cast<size_t>(index.row())].fileName);
    }
    // The row count is read live from the model, so nothing changes between the two calls; they
    // make the view drop its old rows and ask again. Has to be called after the model gets other
    // songs, as open() does.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const TagEditorModel& model_;
};

TagEditorPanel::TagEditorPanel(Skin& skin, MessageDialog& messages, TagEditorModel& model)
    : SkinnedWindow(skin, false, false), model_(model)
{
    setWindowModality(Qt::ApplicationModal);
    setMouseTracking(true);
    build();
    ButtonBoard& board = buttons();
    board.setAction(TagEditorAdvancedButton, [this] { openAdvanced(); });
    board.setAction(TagEditorOkButton, [this] { applyAndClose(); });
    board.setAction(TagEditorCancelButton, [this] { cancel(); });
    board.setAction(TagEditorApplyButton, [this] { applyChanges(); });
    // Ten or more files not written: the message dialog with the paths in a scrolling box.
    if (!model_.hooks.showLongReport)
        model_.hooks.showLongReport = [this, &messages](std::u16string_view heading,
                                                        std::u16string_view text) {
            // The hook is stored in the model, so this panel and the message dialog have to exist
            // for as long as the model may call it. The views are copied into strings for the
            // dialog.
            messages.showText(parentWidget(), std::u16string(heading), std::u16string(text),
                              LocalizedText(40013).text(), u"", false);
        };
}

TagEditorPanel::~TagEditorPanel() = default;

// Creates the widgets once; open() fills and places them for each set of songs. boxes_ is indexed
// by field and holds a combo box for the genre, a plain text edit for the lyrics and line edits
// for the rest, which sync() tells apart by type.
void TagEditorPanel::build()
{
    const Skin& skin = this->skin();
    listModel_ = new SongFileListModel(model_);
    listModel_->setParent(this);
    list_ = new QTableView(this);
    list_->setModel(listModel_);
    list_->horizontalHeader()->hide();
    list_->verticalHeader()->hide();
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFont(skin.guiFont);
    list_->installEventFilter(this);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    for (int t = 0; t < 3; ++t) {
        auto* tab = new QPushButton(qText(kTabCaptions[t].text()), this);
        tab->setFlat(true);
        tab->setFont(skin.guiFont);
        connect(tab, &QPushButton::clicked, this, [this, t] {
            model_.setTab(t);
            sync();
            // The frames and labels of the fields are painted by paintContents() and aren't
            // widgets, so a change of tab needs a repaint as well as the sync.
            update();
        });
        tabs_[static_cast<size_t>(t)] = tab;
    }
    for (int f = 0; f < kTagFieldCount; ++f) {
        QWidget* box = nullptr;
        if (f == kTagGenre) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->lineEdit()->setMaxLength(kBoxMaxLength);
            // textEdited and activated come from the user only, so the text that sync() sets
            // doesn't come back here as an edit.
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
                model_.typeText(kTagGenre, wideText(text));
                sync();
            });
            connect(combo, &QComboBox::activated, this, [this, combo](int) {
                model_.typeText(kTagGenre, wideText(combo->currentText()));
                sync();
            });
            box = combo;
        } else if (f == kTagLyrics) {
            auto* edit = new QPlainTextEdit(this);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
                // textChanged fires for setPlainText() too. Without this test, text written by
                // sync() would be typed into the model as if the user had entered it.
                if (!syncing_) {
                    model_.typeText(kTagLyrics, wideText(edit->toPlainText()));
                    buttons().setEnabled(TagEditorApplyButton, model_.applyEnabled());
                }
            });
            box = edit;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(kBoxMaxLength);
            edit->setFrame(false);
            connect(edit, &QLineEdit::textEdited, this, [this, f](const QString& text) {
                model_.typeText(f, wideText(text));
                // A full sync() isn't needed for each key: the box already shows the text, and
                // only the Apply button is brought up to date.
                buttons().setEnabled(TagEditorApplyButton, model_.applyEnabled());
            });
            box = edit;
        }
        box->setFont(skin.guiFont);
        boxes_[static_cast<size_t>(f)] = box;
        if (tagFieldHasCheckBox(f)) {
            auto* check = new QCheckBox(this);
            connect(check, &QCheckBox::clicked, this, [this, f] {
                model_.toggleCheck(f);
                sync();
                // Asked after sync(), which enables the box according to the model; a disabled
                // widget can't take the focus.
                if (model_.box(f).check == TagEditorModel::Check::Ticked)
                    boxes_[static_cast<size_t>(f)]->setFocus();
            });
            checks_[static_cast<size_t>(f)] = check;
        }
    }
    info_ = new QPlainTextEdit(this);
    info_->setReadOnly(true);
    info_->setFont(skin.guiFont);
}

bool TagEditorPanel::open(QWidget* owner, const std::vector<Song*>& songs, bool advanced)
{
    // If the model turns the songs down, the method ends before any widget is touched, and show()
    // doesn't enter its loop.
    if (!model_.open(songs, advanced))
        return false;
    const Skin& skin = this->skin();
    const QFontMetrics metrics(skin.guiFont);
    int widest = 0;
    // Lyrics have no label beside them, so the loop stops there. This relies on the fields with a
    // label having numbers below kTagLyrics.
    for (int f = 0; f < kTagLyrics; ++f)
        widest = std::max(
            widest, metrics.horizontalAdvance(qText(LocalizedText(tagFieldLabelId(f)).text())));
    model_.labelColumn.raise(widest);
    layout_ = model_.labelColumn.layout(skin.settings().margin);
    resize(layout_.width, layout_.height);
    // The layout depends on the font and the skin's margin, so the board gets the new sizes at
    // each opening, before the buttons are created.
    buttons().buttonOwners.tagEditor = {layout_.width, layout_.height};
    const TagRect left = layout_.list();
    const TagRect right = layout_.body();
    buttons().buttonOwners.tagEditorLeftColumn = {left.left, left.top, left.right, left.bottom};
    buttons().buttonOwners.tagEditorRightColumn = {right.left, right.top, right.right,
                                                   right.bottom};
    for (const int index : {TagEditorAdvancedButton, TagEditorOkButton, TagEditorCancelButton,
                            TagEditorApplyButton}) {
        // Buttons left from an earlier opening are deleted, so that a second set doesn't pile up
        // on the panel.
        if (QWidget* old = buttons().button(index))
            delete old;
        buttons().create(index, this);
    }
    if (auto* genre = static_cast<QComboBox*>(boxes_[kTagGenre])) {
        // Filling an empty combo box can make its first entry the current text; the sync() further
        // down puts the model's genre back.
        genre->clear();
        for (const std::u16string& name : model_.genreNames())
            genre->addItem(qText(name));
    }
    listModel_->reset();
    place();
    // Set before openAdvanced() is called below, which does nothing while this is false.
    open_ = true;
    const QRect over = owner ? owner->geometry()
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    // Centres the panel on the owner, or else on the screen. An owner at 100, 100 of 800 by 600
    // has its centre at 499, 399, so a layout of 600 by 400 goes to 199, 199.
    move(over.center() - QPoint(layout_.width / 2, layout_.height / 2));
    QWidget::show();
    sync();
    if (model_.openAdvancedAtStart())
        openAdvanced();
    return true;
}

void TagEditorPanel::show(QWidget* owner, const std::vector<Song*>& songs, bool advanced)
{
    // open() may already have run the advanced step, and the panel may have been finished during
    // it. Its loop_.exit() would then have come before exec(), which starts afresh and would wait
    // with no panel on screen, so open_ is asked again.
    if (open(owner, songs, advanced) && open_)
        loop_.exec();
}

void TagEditorPanel::place()
{
    const Skin& skin = this->skin();
    const auto& s = skin.settings();
    list_->setGeometry(qRect(layout_.list()));
    // Leaves 4 pixels of the list free, but never goes below 100: a list 200 wide gets a column of
    // 196.
    list_->setColumnWidth(0, std::max(100, layout_.list().right - layout_.list().left - 4));
    for (int t = 0; t < 3; ++t)
        tabs_[static_cast<size_t>(t)]->setGeometry(qRect(layout_.tab(t)));
    for (int f = 0; f < kTagFieldCount; ++f) {
        const TagRect frame = f == kTagLyrics ? layout_.lyrics() : layout_.valueBox(tagFieldRow(f));
        QRect r = qRect(frame);
        // The first two insets move the corner, and the last two are taken off the width and
        // height as totals for both sides. With insets 2, 2, 4, 4, a frame from 100 to 300 gives a
        // box from 102 with width 196, ending at 298. The lyrics box fills its area without an
        // inset.
        if (f != kTagLyrics)
            r = QRect(frame.left + s.paneInset[0], frame.top + s.paneInset[1],
                      frame.right - frame.left - s.paneInset[2],
                      frame.bottom - frame.top - s.paneInset[3]);
        boxes_[static_cast<size_t>(f)]->setGeometry(r);
        if (QCheckBox* check = checks_[static_cast<size_t>(f)])
            check->setGeometry(qRect(layout_.checkBox(tagFieldRow(f))));
    }
    info_->setGeometry(qRect(layout_.info()));
}

void TagEditorPanel::sync()
{
    syncing_ = true;
    const Skin& skin = this->skin();
    for (int f = 0; f < kTagFieldCount; ++f) {
        const TagEditorModel::Box& box = model_.box(f);
        QWidget* widget = boxes_[static_cast<size_t>(f)];
        const QString text = qText(box.text);
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            // Written only when it differs, because setText() moves the cursor to the end and
            // would disturb someone typing. The other two kinds of box are compared for the same
            // reason.
            if (line->text() != text)
                line->setText(text);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (combo->currentText() != text)
                combo->setEditText(text);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            if (plain->toPlainText() != text)
                plain->setPlainText(text);
        }
        widget->setEnabled(box.enabled);
        widget->setVisible(model_.boxVisible(f));
        if (f != kTagGenre) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Base, toQColor(skin.settings().listColour));
            palette.setColor(QPalette::Text, toQColor(skin.settings().listTextColour));
            widget->setPalette(palette);
        }
        if (QCheckBox* check = checks_[static_cast<size_t>(f)]) {
            // Hidden is a third state beside ticked and not ticked: the field then shows no check
            // box at all.
            check->setVisible(box.check != TagEditorModel::Check::Hidden);
            check->setChecked(box.check == TagEditorModel::Check::Ticked);
        }
    }
    // The list shows the model's selection (a command or a reload may have changed it).
    QItemSelection selection;
    for (const int row : model_.selectedRows())
        selection.select(listModel_->index(row, 0), listModel_->index(row, 0));
    // An equal selection is left alone. Otherwise the whole selection is replaced in one step, and
    // syncing_ keeps selectionChanged() from sending it back to the model.
    if (selection != list_->selectionModel()->selection())
        list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    info_->setPlainText(qText(model_.infoLine()));
    info_->setVisible(model_.currentTab() != 2);
    buttons().setEnabled(TagEditorApplyButton, model_.applyEnabled());
    // The button is of use only if the model has a hook for it.
    buttons().setEnabled(TagEditorAdvancedButton, static_cast<bool>(model_.hooks.openAdvanced));
    syncing_ = false;
}

void TagEditorPanel::selectionChanged()
{
    if (syncing_)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows() needn't follow the list's order, so the model is given the rows sorted.
    std::sort(rows.begin(), rows.end());
    model_.selectRows(rows);
    // Another selection can change the values, check boxes and caption state held by the model, so
    // the widgets are brought up to date at once.
    sync();
}

void TagEditorPanel::applyChanges()
{
    if (!open_)
        return;
    // Disabled while the model works, so that events handled meanwhile, such as during a report,
    // can't bring in an edit. The sync() at the end shows what the model holds afterwards.
    setEnabled(false);
    model_.applyChanges();
    setEnabled(true);
    sync();
}

void TagEditorPanel::applyAndClose()
{
    if (!open_)
        return;
    applyChanges();
    // The panel closes without asking for an outcome; applyChanges() returns none.
    finish();
}

void TagEditorPanel::cancel()
{
    // The test keeps finish() to one run for each opening.
    if (open_)
        finish();
}

void TagEditorPanel::openAdvanced()
{
    if (open_)
        model_.openAdvanced();
}

void TagEditorPanel::finish()
{
    // Cleared before the loop is told to end, so show() can tell a finished panel even if its loop
    // hasn't started.
    open_ = false;
    hide();
    if (parentWidget())
        parentWidget()->update();
    loop_.exit(0);
}

void TagEditorPanel::closeBoxClicked()
{
    cancel();
}

void TagEditorPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

bool TagEditorPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in the song list deselects every song (elsewhere it cancels the panel).
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        list_->clearSelection();
        return true;
    }
    return SkinnedWindow::eventFilter(watched, event);
}

void TagEditorPanel::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const TagRect list = layout_.list();
    const QFontMetrics metrics(skin.guiFont);
    // The caption sits 4 pixels above the list: with the list's top at 40 and a text height of 16,
    // it runs from 20 to 36.
    painter.drawText(
        QRect(list.left, list.top - 4 - metrics.height(), list.right - list.left, metrics.height()),
        Qt::AlignLeft | Qt::TextSingleLine, qText(model_.listCaption()));
    drawPaneFrame(painter, skin, Rect{list.left, list.top, list.right, list.bottom});
    // The tab body is a page of the dialog: on the dialog's background, so that the value
    // boxes, each filled with the list colour inside its own frame, stand out from it.
    const TagRect body = layout_.body();
    const Rect bodyRect{body.left, body.top, body.right, body.bottom};
    // The page is filled first, since its frame and the frames of the fields are drawn on top of
    // it.
    painter.fillRect(QRect(body.left, body.top, body.right - body.left, body.bottom - body.top),
                     skin.backgroundBrush);
    drawFrame(painter, skin, bodyRect, paneFramePictures(2));
    for (int f = 0; f < kTagFieldCount; ++f) {
        // Asks the same question as sync(), so a frame is painted only where its box is shown.
        if (!model_.boxVisible(f))
            continue;
        const TagRect frame = f == kTagLyrics ? layout_.lyrics() : layout_.valueBox(tagFieldRow(f));
        drawPaneFrame(painter, skin, Rect{frame.left, frame.top, frame.right, frame.bottom});
        if (f == kTagLyrics)
            continue;
        // Set again for each label, since drawing the frame uses the same painter and may leave
        // another pen.
        painter.setPen(toQColor(skin.settings().textColour));
        // The label ends 5 pixels before its frame: with the frame at 200 and a column of 80, it
        // runs from 120 to 195.
        painter.drawText(QRect(frame.left - layout_.labelColumn, frame.top, layout_.labelColumn - 5,
                               frame.bottom - frame.top),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         qText(LocalizedText(tagFieldLabelId(f)).text()));
    }
}

} // namespace sonavix
