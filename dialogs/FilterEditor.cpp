/*
 * Shows a filter's conditions as rows of boxes and writes each change straight into model_. open
 * measures the columns, remakes the controls and shows the window; edit does the same and then
 * waits in loop_ until finish ends it. A change in the number of rows goes through rebuildRows,
 * which throws the row widgets away and makes new ones, while a change of field or operator
 * refreshes just its own row in layoutRow. rows_ must match the model's rows index for index,
 * since layoutRow and paintContents read both with one index.
 */
#include "dialogs/FilterEditor.h"

#include "dialogs/QtText.h"
#include "library/SongField.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace sonavix {

namespace {

const LocalizedText kFilterLabel(40173);
const LocalizedText kMatchLabel(40174);
const LocalizedText kAll(40171);
const LocalizedText kAny(40172);
const LocalizedText kConditions(40175);
const LocalizedText kTo(40176);
const LocalizedText kMixMenu(40513);
const LocalizedText kRemove(40036);

} // namespace

// The model is held by reference and must outlive the editor. The button actions are bound once
// here, while the button widgets are remade by each open.
FilterEditor::FilterEditor(Skin& skin, FilterEditorModel& model)
    : SkinnedWindow(skin, false, false), model_(model)
{
    setWindowModality(Qt::ApplicationModal);
    setMouseTracking(true);
    ButtonBoard& board = buttons();
    board.setAction(FilterAddConditionButton, [this] { addCondition(); });
    board.setAction(FilterClearButton, [this] { clearConditions(); });
    board.setAction(FilterOkButton, [this] { accept(); });
    board.setAction(FilterCancelButton, [this] { cancel(); });
    // Gives the four buttons equal cells of bw in one centred row that ends margin_ above the
    // window's bottom. With width_ 600 and bw 100 the row starts at (600 - 400) / 2 = 100, so the
    // third button gets left 300. The height is asked of the model at each call, so relayout gets
    // places that fit the present rows. A foreign index, or a closed editor, gives no rectangle.
    board.buttonOwners.askDialog = [this](int index) -> std::optional<Rect> {
        if (index < FirstFilterEditorButton || index > LastFilterEditorButton || !open_)
            return std::nullopt;
        const int bw = this->skin().settings().buttonWidth;
        const int h = model_.height(margin_);
        const int left = (width_ - 4 * bw) / 2 + (index - FirstFilterEditorButton) * bw;
        return Rect{left, h - margin_ - 30, left + bw, h - margin_};
    };
}

FilterEditor::~FilterEditor() = default;

// Rows are 30 apart and start at 60, or at 100 below the name line: row 2 of a named filter lies
// at 60 + 40 + 60 = 160.
int FilterEditor::rowTop(int row) const
{
    return 60 + (model_.withName() ? 40 : 0) + 30 * row;
}

void FilterEditor::open(QWidget* owner)
{
    const Skin& skin = this->skin();
    margin_ = skin.settings().margin;
    const QFontMetrics dialogFont(skin.guiFont);
    const QFontMetrics buttonFont(skin.buttonFont);
    // Measured anew at each opening, with one font for the dialog's texts and another for button
    // captions, so width_ follows the fonts the skin has now.
    columns_ = measureFilterEditorColumns(
        [&](std::u16string_view t) {
            return dialogFont.horizontalAdvance(qText(std::u16string(t)));
        },
        [&](std::u16string_view t) {
            return buttonFont.horizontalAdvance(qText(std::u16string(t)));
        });
    width_ = filterEditorWidth(columns_, margin_);

    // The editor can be opened again, so the controls of the last opening go first. The name box
    // and the check box are made just for a model with a name and must read as null otherwise; the
    // match box is made in either case.
    delete nameEdit_;
    delete matchCombo_;
    delete mixMenuCheck_;
    nameEdit_ = nullptr;
    mixMenuCheck_ = nullptr;
    const int t = model_.withName() ? 40 : 0;
    if (model_.withName()) {
        nameEdit_ = new QLineEdit(this);
        // QLineEdit stops at 32767 characters unless told otherwise; this raises the limit to
        // 16777216.
        nameEdit_->setMaxLength(1 << 24);
        nameEdit_->setText(qText(model_.name));
        nameEdit_->setGeometry(columns_.filterLabel + 20, 20,
                               width_ - 20 - (columns_.filterLabel + 20), 30);
        // textEdited fires for typing but not for setText, so filling the box is not reported back
        // to the model.
        connect(nameEdit_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_.name = wideText(text); });
        nameEdit_->show();
        mixMenuCheck_ = new QCheckBox(qText(kMixMenu.text()), this);
        mixMenuCheck_->setChecked(model_.showOnMixMenu);
        mixMenuCheck_->setGeometry(width_ - margin_ - columns_.check, 20 + t, columns_.check, 30);
        connect(mixMenuCheck_, &QCheckBox::toggled, this,
                [this](bool on) { model_.showOnMixMenu = on; });
        mixMenuCheck_->show();
    }
    matchCombo_ = new QComboBox(this);
    matchCombo_->addItem(qText(kAll.text()));
    matchCombo_->addItem(qText(kAny.text()));
    matchCombo_->setCurrentIndex(model_.matchAll ? 0 : 1);
    matchCombo_->setGeometry(20 + columns_.matchLabel, 20 + t, columns_.matchBox, 26);
    // activated comes from the user's choice and not from setCurrentIndex, so the preset above
    // writes nothing back. The handler relies on "all" being entry 0.
    connect(matchCombo_, &QComboBox::activated, this,
            [this](int index) { model_.matchAll = index == 0; });
    matchCombo_->show();

    for (const int index :
         {FilterAddConditionButton, FilterClearButton, FilterOkButton, FilterCancelButton}) {
        if (QWidget* old = buttons().button(index))
            delete old;
    }
    // Must be true before rebuildRows ends in relayout: askDialog gives no rectangle while the
    // editor is closed, and the buttons would then not be placed.
    open_ = true;
    for (const int index :
         {FilterAddConditionButton, FilterClearButton, FilterOkButton, FilterCancelButton})
        buttons().create(index, this);
    rebuildRows();
    // With no owner the window is centred on its screen's free area, and with no screen on an
    // assumed 800 by 600.
    const QRect over = owner ? owner->geometry()
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(over.center() - QPoint(width_ / 2, model_.height(margin_) / 2));
    QWidget::show();
}

int FilterEditor::edit(QWidget* owner)
{
    result_ = 0;
    open(owner);
    // If the editor was closed while it was being opened, loop_.exit has already been called on a
    // loop that was not running, which has no effect; exec would then wait with nothing left to
    // end it.
    if (open_)
        loop_.exec();
    return result_;
}

// Remakes the controls of all rows from the model. The handlers capture their row's index, so
// after a removal the later rows would otherwise speak for the wrong condition.
void FilterEditor::rebuildRows()
{
    for (RowControls& row : rows_) {
        delete row.field;
        delete row.op;
        delete row.value;
        delete row.value2;
        delete row.filterName;
        delete row.remove;
    }
    rows_.clear();
    const Skin& skin = this->skin();
    for (int i = 0; i < model_.rowCount(); ++i) {
        RowControls c;
        c.field = new QComboBox(this);
        c.op = new QComboBox(this);
        c.value = new QLineEdit(this);
        c.value2 = new QLineEdit(this);
        c.filterName = new QComboBox(this);
        c.remove = new QPushButton(qText(kRemove.text()), this);
        c.remove->setFont(skin.buttonFont);
        c.value->setMaxLength(1 << 24);
        c.value2->setMaxLength(1 << 24);
        connect(c.field, &QComboBox::activated, this, [this, i](int position) {
            const auto& offered = model_.offeredFields();
            // layoutRow may add one entry behind the offered fields for a stored field that is not
            // offered. Choosing that entry falls outside this range and leaves the row as it is.
            if (position >= 0 && static_cast<size_t>(position) < offered.size()) {
                model_.setField(i, offered[static_cast<size_t>(position)]);
                layoutRow(i);
            }
        });
        connect(c.op, &QComboBox::activated, this, [this, i](int op) {
            model_.setOperator(i, op);
            layoutRow(i);
        });
        connect(c.value, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { model_.setValue(i, wideText(text)); });
        connect(c.value2, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { model_.setValue2(i, wideText(text)); });
        connect(c.filterName, &QComboBox::activated, this, [this, i](int position) {
            const auto& names = model_.referableFilters();
            if (position >= 0 && static_cast<size_t>(position) < names.size())
                model_.setFilterName(i, names[static_cast<size_t>(position)]);
        });
        connect(c.remove, &QPushButton::clicked, this, [this, i] { removeCondition(i); });
        // Stored before layoutRow, which finds the controls through rows_ by index.
        rows_.push_back(c);
        layoutRow(i);
    }
    relayout();
}

// Fills and places one row from the model. It runs again after a change of field or operator,
// because the operators on offer, the number of values and the choice between text boxes and
// filter names all depend on these. Refilling the boxes does not reach the model, as the handlers
// listen to signals of user actions.
void FilterEditor::layoutRow(int i)
{
    RowControls& c = rows_[static_cast<size_t>(i)];
    const FilterEditorModel::Row& row = model_.rows()[static_cast<size_t>(i)];
    const int y = rowTop(i);
    c.field->clear();
    for (const int field : model_.offeredFields())
        c.field->addItem(qText(filterFieldCaption(field)));
    const auto& offered = model_.offeredFields();
    const auto found = std::find(offered.begin(), offered.end(), row.field);
    if (found != offered.end()) {
        c.field->setCurrentIndex(static_cast<int>(found - offered.begin()));
    } else {
        // A stored field the box does not offer shows as an extra entry.
        c.field->addItem(qText(filterFieldCaption(row.field)));
        c.field->setCurrentIndex(c.field->count() - 1);
    }
    c.op->clear();
    const SongFieldKind kind = songFieldKind(row.field);
    for (int op = 0; op < FilterOperator::count(kind); ++op)
        c.op->addItem(qText(filterOperatorCaption(row.field, op)));
    c.op->setCurrentIndex(row.op);
    c.value->setText(qText(row.value));
    c.value2->setText(qText(row.value2));
    c.filterName->clear();
    for (const std::u16string& name : model_.referableFilters())
        c.filterName->addItem(qText(name));
    // A row that does not refer to another filter gets no selection here, and its box is hidden
    // below.
    c.filterName->setCurrentIndex(model_.isFilterReferenceRow(i) ? model_.filterNameSelection(i)
                                                                 : -1);

    const int fieldLeft = margin_;
    const int opLeft = fieldLeft + columns_.field + 2;
    const int opRight = opLeft + columns_.op;
    const int removeLeft = width_ - columns_.remove - margin_;
    c.field->setGeometry(fieldLeft, y, columns_.field, 26);
    c.op->setGeometry(opLeft, y, columns_.op, 26);
    const bool two = model_.takesTwoValues(i);
    const bool reference = model_.isFilterReferenceRow(i);
    // Two values stand at the two ends of the free space, and paintContents writes the joining
    // word into the gap. With opRight 300, removeLeft 600 and a value width of 120 they cover 300
    // to 420 and 480 to 600, which leaves 60 between them. A single value takes the whole 300.
    if (two) {
        c.value->setGeometry(opRight, y - 3, columns_.value, 30);
        c.value2->setGeometry(removeLeft - columns_.value, y - 3, columns_.value, 30);
    } else {
        c.value->setGeometry(opRight, y - 3, removeLeft - opRight, 30);
    }
    c.filterName->setGeometry(opRight, y, removeLeft - opRight, 26);
    c.value2->setVisible(two && !reference);
    c.value->setVisible(!reference);
    // An operator without a value leaves the box in sight but disabled.
    c.value->setEnabled(!model_.takesNoValue(i));
    c.filterName->setVisible(reference);
    c.remove->setGeometry(removeLeft, y - 4, columns_.remove, 30);
    for (QWidget* w : {static_cast<QWidget*>(c.field), static_cast<QWidget*>(c.op),
                       static_cast<QWidget*>(c.remove)})
        w->show();
    // Asked here as well as in relayout, because the field and operator handlers call layoutRow
    // alone.
    buttons().setEnabled(FilterAddConditionButton, model_.canAdd());
    update();
}

// Fits the window to the model's row count and then moves the four buttons, whose places depend on
// that height. A button that does not exist is passed over.
void FilterEditor::relayout()
{
    resize(width_, model_.height(margin_));
    for (const int index :
         {FilterAddConditionButton, FilterClearButton, FilterOkButton, FilterCancelButton}) {
        if (QWidget* button = buttons().button(index)) {
            if (const auto r = buttons().buttonOwners.askDialog(index))
                button->setGeometry(r->left, r->top, r->right - r->left, r->bottom - r->top);
        }
    }
    buttons().setEnabled(FilterAddConditionButton, model_.canAdd());
    update();
}

void FilterEditor::addCondition()
{
    model_.addCondition();
    rebuildRows();
}

void FilterEditor::clearConditions()
{
    model_.clearConditions();
    rebuildRows();
}

void FilterEditor::removeCondition(int row)
{
    model_.removeCondition(row);
    rebuildRows();
}

// finish hides the window and tells the loop to end, but edit returns after this call has unwound,
// so the model's accept is done before the caller sees the result. A call on a closed editor does
// nothing.
void FilterEditor::accept()
{
    if (!open_)
        return;
    finish(1);
    model_.accept();
}

void FilterEditor::cancel()
{
    if (!open_)
        return;
    model_.cancel();
    finish(2);
}

// The common end of OK, Cancel and the close box. When the window was started by open alone, no
// loop is running and the exit has no effect.
void FilterEditor::finish(int result)
{
    result_ = result;
    open_ = false;
    hide();
    if (parentWidget())
        parentWidget()->update();
    loop_.exit(result);
}

void FilterEditor::closeBoxClicked()
{
    // The close box ends the run as OK would report it, writing nothing.
    if (!open_)
        return;
    model_.cancel();
    finish(1);
}

void FilterEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

void FilterEditor::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const QFontMetrics metrics(skin.guiFont);
    const int h = metrics.height();
    const int t = model_.withName() ? 40 : 0;
    // The label ends 5 short of its box: with filterLabel 80 it spans 20 to 95 and the name box
    // starts at 100.
    if (model_.withName())
        painter.drawText(QRect(20, 24, columns_.filterLabel - 5, h),
                         Qt::AlignRight | Qt::TextSingleLine, qText(kFilterLabel.text()));
    painter.drawText(QRect(20, 24 + t, columns_.matchLabel - 5, h),
                     Qt::AlignRight | Qt::TextSingleLine, qText(kMatchLabel.text()));
    const int after = 20 + columns_.matchLabel + columns_.matchBox + 5;
    painter.drawText(QRect(after, 24 + t, width_ - 20 - after, h),
                     Qt::AlignLeft | Qt::TextSingleLine, qText(kConditions.text()));
    for (int i = 0; i < model_.rowCount(); ++i) {
        if (!model_.takesTwoValues(i) || model_.isFilterReferenceRow(i))
            continue;
        // Taken from the boxes' real geometry, so the word stays centred in the gap that layoutRow
        // left.
        const QRect first = rows_[static_cast<size_t>(i)].value->geometry();
        const QRect second = rows_[static_cast<size_t>(i)].value2->geometry();
        painter.drawText(QRect(first.right(), rowTop(i) + 1, second.left() - first.right(), h),
                         Qt::AlignHCenter | Qt::TextSingleLine, qText(kTo.text()));
    }
}

} // namespace sonavix
