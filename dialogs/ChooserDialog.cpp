/*
 * Runs a modal dialog that picks one text from a list. open() resets the result, fills the list
 * and shows the window; choose() does the same and then waits in an event loop until finish() ends
 * it. OK, a double click, Cancel, the close box and the keys lead to accept() or cancel(), which
 * both close through finish(). Each text has the same index in items_ and in the model's rows, so
 * a selected row number is enough to find it. The result stays readable after closing, until the
 * next open().
 */
#include "dialogs/ChooserDialog.h"

#include "dialogs/QtText.h"
#include "dialogs/models/ListDialogsLayout.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

namespace sonavix {

ChooserDialog::ChooserDialog(Skin& skin) : SkinnedWindow(skin, false, false)
{
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("chooser_panel"));
    resize(kWidth, kHeight);
    rows_ = new QStandardItemModel(this);
    list_ = new QTableView(this);
    list_->setModel(rows_);
    list_->horizontalHeader()->hide();
    list_->verticalHeader()->hide();
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // open() gives the list the focus, so key presses arrive there first; the filter lets
    // handleKey() see them before the table view does.
    list_->installEventFilter(this);
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept();
    });
    buttons().setAction(ChooserOkButton, [this] { accept(); });
    buttons().setAction(ChooserCancelButton, [this] { cancel(); });
}

ChooserDialog::~ChooserDialog() = default;

void ChooserDialog::open(QWidget* parent, const std::vector<std::u16string>& items,
                         const std::u16string& current, const std::u16string& prompt)
{
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    chosen_ = false;
    items_ = items;
    // The current text is the result from the start, so cancelling or accepting without a row
    // needs no further assignment.
    choice_ = current;
    prompt_ = prompt;
    open_ = true;

    buttons().buttonOwners.chooser = {kWidth, kHeight};
    buttons().place(ChooserOkButton, this, true);
    buttons().place(ChooserCancelButton, this, true);
    list_->setFont(skin.guiFont);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, toQColor(skin.settings().listColour));
    palette.setColor(QPalette::Text, toQColor(skin.settings().listTextColour));
    // Both groups get the same colours, so the selected row looks the same when the window is not
    // the active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, toQColor(skin.settings().selectionColour));
        palette.setColor(group, QPalette::HighlightedText,
                         toQColor(skin.settings().listTextColour));
    }
    list_->setPalette(palette);
    // The list is inset within the same rectangle that paintContents() frames, which keeps it from
    // covering the frame.
    list_->setGeometry(toQRect(insetRect(chooserPanelRect(margin), skin.settings().paneInset)));
    const QFontMetrics metrics(skin.guiFont);
    // Rows are the font height plus two pixels, so a 14 pixel font gives 16 pixel rows.
    list_->verticalHeader()->setDefaultSectionSize(metrics.height() + 2);

    // Clearing the model removes its column as well as its rows, so the column is added again here
    // and its width is set only after the rows are in.
    rows_->clear();
    rows_->setColumnCount(1);
    int widest = 0;
    int preselect = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        rows_->appendRow(new QStandardItem(qText(items_[i])));
        widest = std::max(widest, metrics.horizontalAdvance(qText(items_[i])));
        // The first match wins when a text occurs twice: with items A, B, B and current B,
        // preselect becomes 1 and stays there.
        if (preselect < 0 && items_[i] == current)
            preselect = static_cast<int>(i);
    }
    list_->setColumnWidth(0, chooserColumnWidth(widest));
    list_->clearSelection();
    if (preselect >= 0)
        selectRow(preselect);

    move(centredPosition(parent, kWidth, kHeight));
    QWidget::show();
    raise();
    activateWindow();
    list_->setFocus();
    update();
}

bool ChooserDialog::choose(QWidget* parent, const std::vector<std::u16string>& items,
                           const std::u16string& current, const std::u16string& prompt)
{
    open(parent, items, current, prompt);
    // Exiting a loop that is not running has no lasting effect, so entering it after the dialog
    // has already closed would wait with nothing left to end it.
    if (open_)
        loop_.exec();
    return chosen_;
}

int ChooserDialog::selectedRow() const
{
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ChooserDialog::selectRow(int row)
{
    // Row numbers outside the model are ignored and leave the selection as it was.
    if (row < 0 || row >= rows_->rowCount())
        return;
    list_->setCurrentIndex(rows_->index(row, 0));
    list_->selectRow(row);
}

void ChooserDialog::accept()
{
    if (!open_)
        return;
    const int row = selectedRow();
    // Without a selected row the value is -1 and the block is skipped, so chosen_ stays false and
    // choice_ keeps the text set by open().
    if (row >= 0 && static_cast<size_t>(row) < items_.size()) {
        chosen_ = true;
        choice_ = items_[static_cast<size_t>(row)];
    }
    finish();
}

void ChooserDialog::cancel()
{
    if (open_)
        finish();
}

// Common end of accept() and cancel(). Clearing open_ first turns later calls of either into
// no-ops. The exit code is not read by choose(), which returns chosen_; after a plain open() no
// loop is running and the exit does nothing.
void ChooserDialog::finish()
{
    open_ = false;
    hide();
    if (parentWidget())
        parentWidget()->update();
    loop_.exit(chosen_ ? 1 : 0);
}

void ChooserDialog::closeBoxClicked()
{
    cancel();
}

bool ChooserDialog::handleKey(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    // Alt must be the only modifier, so Alt+Shift+O is left to the normal key handling.
    if (event->modifiers() == Qt::AltModifier &&
        (event->key() == Qt::Key_O || event->key() == Qt::Key_C)) {
        const int index = event->key() == Qt::Key_O ? ChooserOkButton : ChooserCancelButton;
        // An existing button is pressed through its hot key; without one the command of the same
        // index is run directly.
        if (CustomButton* button = buttons().button(index))
            button->hotKey();
        else
            buttons().buttonCommand(index);
        return true;
    }
    return false;
}

bool ChooserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return SkinnedWindow::eventFilter(watched, event);
}

void ChooserDialog::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        SkinnedWindow::keyPressEvent(event);
}

void ChooserDialog::mouseMoveEvent(QMouseEvent* event)
{
    buttons().resetHover(-1);
    SkinnedWindow::mouseMoveEvent(event);
}

void ChooserDialog::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    drawPaneFrame(painter, skin, chooserPanelRect(margin));
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const int h = QFontMetrics(skin.guiFont).height();
    painter.drawText(toQRect(chooserPromptRect(margin, h)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qText(prompt_));
}

} // namespace sonavix
