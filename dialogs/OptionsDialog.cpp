/*
 * Shows the options pages as widgets over an OptionsModel, which holds the values and decides what
 * is marked, enabled or closed. open lets the model load and lay out its controls, build makes
 * widgets for all pages at once, and sync copies the model's state into them and shows the current
 * page. User actions take the opposite path: a handler tells the model, and most then call sync to
 * show what the model made of it. syncing_ keeps signals caused by sync from being taken for user
 * actions. A nonzero model result closes the window through finishIfClosed, which also ends the
 * wait in exec.
 */
#include "dialogs/OptionsDialog.h"

#include "controller/FolderWatchList.h"
#include "controller/MusicClient.h"
#include "controller/Recommendations.h"
#include "dialogs/QtText.h"
#include "jobs/JobSettings.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace sonavix {

namespace {

// Ids of the slider end captions, beside the controls' own.
constexpr int kLowEnd = 1 << 20;
// Each is a single high bit that is or-ed onto a control's id to form the key of a caption in
// labels_. Control 5 has its own caption under 5, the low end under 1048581 and the high end under
// 2097157. Control ids must stay below 1 << 20, or the keys would run into each other.
constexpr int kHighEnd = 2 << 20;

// A slider whose thumb is the skin's picture on the dialog's background.
class ThumbSlider : public QSlider {
public:
    // Keeps a reference to the skin, which must outlive the slider.
    ThumbSlider(const Skin& skin, QWidget* parent) : QSlider(Qt::Horizontal, parent), skin_(skin) {}

protected:
    // Draws a groove line and the thumb in place of the style's slider. The thumb's left edge runs
    // over the width less the thumb's own, so it stays inside at both ends: in a slider 210 wide
    // with a thumb of 10, value 50 of 0 to 100 gives x = 100. Without a picture a plain block 10
    // wide stands in.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Skin& skin = skin_;
        const int y = height() / 2;
        painter.setPen(toQColor(skin.settings().edgeShadowColour));
        painter.drawLine(4, y, width() - 5, y);
        const QImage& thumb = skin.picture(skinElement("thumb"));
        const int tw = thumb.isNull() ? 10 : thumb.width();
        const int th = thumb.isNull() ? height() - 4 : thumb.height();
        const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), value(),
                                                      std::max(0, width() - tw));
        const QRect at(x, y - th / 2, tw, th);
        // Covers the groove behind the thumb first, so that the line does not show through
        // transparent parts of the picture.
        painter.fillRect(at, skin.backgroundBrush);
        if (thumb.isNull())
            painter.fillRect(at, toQColor(skin.settings().edgeFaceColour));
        else
            painter.drawImage(at.topLeft(), thumb);
    }

private:
    const Skin& skin_;
};

// The folder list's header, painted from the skin: raised sections on the header brush.
class SkinHeader : public QHeaderView {
public:
    SkinHeader(ButtonBoard& board, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), board_(board)
    {
    }

protected:
    // Light lines at the top and left and dark ones at the bottom and right make the section look
    // raised. QRect's right and bottom are the last pixels inside, so the dark lines stay within
    // the section. The painter's state is saved because the header goes on using it for other
    // sections.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        const Skin& skin = board_.skin();
        painter->save();
        painter->fillRect(rect, skin.headerBrush);
        painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), skin.edgeHighlightBrush);
        painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()),
                          skin.edgeHighlightBrush);
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), skin.edgeShadowBrush);
        painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), skin.edgeShadowBrush);
        painter->setFont(skin.guiFont);
        painter->setPen(toQColor(skin.settings().textColour));
        painter->drawText(rect, Qt::AlignCenter,
                          model()->headerData(section, Qt::Horizontal).toString());
        painter->restore();
    }
    // Moves over the header go to the header and not to the dialog, so the button board's hover
    // has to be reset from here.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        board_.resetHover(-1);
        QHeaderView::mouseMoveEvent(event);
    }

private:
    ButtonBoard& board_;
};

// The folder list's Scan and Monitor cells look inactive while their page box is unmarked.
class FolderCellDelegate : public QStyledItemDelegate {
public:
    FolderCellDelegate(const OptionsModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model)
    {
    }

protected:
    // Changes just the state used for drawing, in the two check columns; the path in column 2
    // keeps its look. The items stay enabled, so a click on a dimmed cell still reaches the
    // model's clickFolderCell.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() < 2 && !model_.folderCellActive(index.column()))
            option->state &= ~QStyle::State_Enabled;
    }

private:
    const OptionsModel& model_;
};

// Passes width and height rather than corners because QRect's right and bottom are inclusive: a
// left of 10 and a width of 100 give a QRect whose right() is 109.
QRect qRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

OptionsDialog::OptionsDialog(Skin& skin, OptionsModel& model)
    : SkinnedWindow(skin, false, false), model_(model)
{
    setWindowModality(Qt::ApplicationModal);
    setMouseTracking(true);
    // Lets the model bring the widgets up to date when it changes page without a click in this
    // dialog. sync does nothing while there is no chooser or while it is already running.
    model_.hooks.pageChanged = [this] { sync(); };
    ButtonBoard& board = buttons();
    // The rectangles come from geometry_, which open fills in, so they have no meaning before the
    // first opening.
    board.buttonOwners.askDialog = [this](int index) -> std::optional<Rect> {
        if (index < FirstOptionsButton || index > LastOptionsButton)
            return std::nullopt;
        return geometry_.button(index);
    };
    for (int index = FirstOptionsButton; index <= LastOptionsButton; ++index)
        board.setAction(index, [this, index] { pressButton(index); });
}

OptionsDialog::~OptionsDialog()
{
    // The model outlives the dialog, and its hook would otherwise keep calling into a destroyed
    // object.
    model_.hooks.pageChanged = nullptr;
}

// Gives null for an id that has no widget, so callers must test the result.
QWidget* OptionsDialog::widget(int id) const
{
    const auto found = widgets_.find(id);
    return found == widgets_.end() ? nullptr : found->second.data();
}

// The order matters: the model is opened first, the geometry is then computed from the skin and
// the text widths, and the model's layout must have that geometry before build reads the
// rectangles of the controls.
void OptionsDialog::open(QWidget* owner)
{
    model_.open();
    const Skin& skin = this->skin();
    const QFontMetrics dialogFont(skin.guiFont);
    const QFontMetrics buttonFont(skin.buttonFont);
    const OptionsMeasure measureDialog = [&](std::u16string_view t) {
        return dialogFont.horizontalAdvance(qText(std::u16string(t)));
    };
    const OptionsMeasure measureButton = [&](std::u16string_view t) {
        return buttonFont.horizontalAdvance(qText(std::u16string(t)));
    };
    OptionsMetrics metrics;
    metrics.margin = skin.settings().margin;
    metrics.editLeft = skin.settings().paneInset[0];
    metrics.editTop = skin.settings().paneInset[1];
    metrics.editWidth = skin.settings().paneInset[2];
    metrics.editHeight = skin.settings().paneInset[3];
    metrics.minButtonWidth = skin.settings().buttonWidth;
    metrics.textHeight = dialogFont.height();
    geometry_ = optionsGeometry(
        metrics, measureOptions(measureDialog, measureButton, metrics, defaultAnalysisThreads()));
    model_.layout(geometry_, measureDialog);
    resize(geometry_.width, OptionsGeometry::kHeight);

    build();
    move(centredPosition(owner, geometry_.width, OptionsGeometry::kHeight));
    QWidget::show();
    // build leaves the widgets of all pages unhidden; this hides those of the other pages. It also
    // places the buttons, which is why the focus is given after it.
    sync();
    if (QWidget* ok = buttons().button(FirstOptionsButton))
        ok->setFocus();
}

// Returns the model's result once the dialog is closed. If the sync inside open already found the
// model closed, the loop was not running and could not be told to quit, so it must not be started
// afterwards.
int OptionsDialog::exec(QWidget* owner)
{
    open(owner);
    if (model_.isOpen())
        loop_.exec();
    return model_.result();
}

// Throws away the widgets of an earlier opening and makes new ones for the controls of all pages.
// Values are not filled in here, that is left to sync.
void OptionsDialog::build()
{
    for (auto& [id, w] : widgets_)
        delete w.data();
    for (auto& [id, l] : labels_)
        delete l.data();
    widgets_.clear();
    labels_.clear();
    delete chooser_;
    delete available_;
    delete selected_;
    delete folders_;
    const Skin& skin = this->skin();
    const int insetX = skin.settings().paneInset[0];
    const int insetY = skin.settings().paneInset[1];
    // Shrinks a framed rectangle to the area inside its frame. The first two insets move the
    // corner and the last two are taken off the whole size: with 2, 2, 4, 4 a rectangle of 100 by
    // 50 at 10, 10 becomes 96 by 46 at 12, 12.
    auto inset = [&](const Rect& r) {
        return QRect(r.left + insetX, r.top + insetY, r.width() - skin.settings().paneInset[2],
                     r.height() - skin.settings().paneInset[3]);
    };
    auto label = [&](int id, const std::u16string& text, const Rect& r, Qt::Alignment align) {
        auto* l = new QLabel(qText(text), this);
        l->setFont(skin.guiFont);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setGeometry(qRect(r));
        labels_[id] = l;
    };

    chooser_ = new QListWidget(this);
    chooser_->setGeometry(inset(geometry_.pageList()));
    chooser_->setFont(skin.guiFont);
    for (const int page : model_.chooserPages())
        chooser_->addItem(qText(optionsPageCaption(page)));
    // setCurrentRow in sync raises this signal too, hence the test. Without it, showing the page
    // would count as choosing it.
    connect(chooser_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_)
            return;
        model_.choosePage(row);
        sync();
    });
    // A click on a blank part of the list keeps the page.
    connect(chooser_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!syncing_ && chooser_->selectedItems().isEmpty())
            sync();
    });

    const Rect page = geometry_.page();
    for (const OptionControl& c : model_.controls()) {
        const int id = c.id;
        QWidget* w = nullptr;
        switch (c.kind) {
        case OptionKind::Radio:
        case OptionKind::Check: {
            QAbstractButton* box = c.kind == OptionKind::Radio
                                       ? static_cast<QAbstractButton*>(new QRadioButton(this))
                                       : static_cast<QAbstractButton*>(new QCheckBox(this));
            box->setText(qText(c.caption));
            // All radio buttons here are children of the dialog, and Qt would treat them as one
            // exclusive group; marking one would unmark those of other questions and pages. The
            // model keeps the groups instead.
            box->setAutoExclusive(false);
            styleChoiceBox(box, skin);
            // The model marks the boxes; a click only reports.
            connect(box, &QAbstractButton::clicked, this, [this, id] {
                model_.click(id);
                sync();
            });
            w = box;
            break;
        }
        case OptionKind::Field:
        case OptionKind::Password: {
            auto* edit = new QLineEdit(this);
            edit->setFrame(false);
            if (c.kind == OptionKind::Password)
                edit->setEchoMode(QLineEdit::Password);
            edit->setReadOnly(c.readOnly);
            // Fires for typing and not for setText, so it needs no syncing_ test. No sync follows,
            // as the box already shows what was typed.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { model_.setText(id, wideText(text)); });
            w = edit;
            break;
        }
        case OptionKind::Slider: {
            auto* slider = new ThumbSlider(skin, this);
            // Set before the signal is connected: a minimum above 0 moves the slider's starting
            // value, and the model would take that for a choice of the user.
            slider->setRange(c.minimum, c.maximum);
            connect(slider, &QSlider::valueChanged, this, [this, id](int value) {
                if (!syncing_)
                    model_.setPosition(id, value);
            });
            w = slider;
            const int th = geometry_.metrics.textHeight;
            // The end captions are centred on the slider's height. A slider from 100 to 130 has
            // its centre at 115, so a text height of 16 puts them from 107 to 123. The low one
            // ends 5 before the slider and the high one starts 5 after it.
            const int centre = (c.rect.top + c.rect.bottom) / 2;
            label(id | kLowEnd, c.lowEnd,
                  {page.left, centre - th / 2, c.rect.left - 5, centre - th / 2 + th},
                  Qt::AlignRight);
            label(id | kHighEnd, c.highEnd,
                  {c.rect.right + 5, centre - th / 2, page.right, centre - th / 2 + th},
                  Qt::AlignLeft);
            break;
        }
        case OptionKind::Combo: {
            auto* combo = new QComboBox(this);
            for (const std::u16string& item : c.items)
                combo->addItem(qText(item));
            // activated is not raised by setCurrentIndex, so sync cannot trigger it.
            connect(combo, &QComboBox::activated, this,
                    [this, id](int item) { model_.chooseItem(id, item); });
            w = combo;
            break;
        }
        case OptionKind::Line: {
            // Created empty; sync writes the caption, so a text that the model changes later is
            // shown too.
            auto* line = new QLabel(this);
            line->setAlignment(id == kIdCratefulUnavailable ? Qt::AlignCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
            w = line;
            break;
        }
        }
        w->setFont(skin.guiFont);
        const bool edit = c.kind == OptionKind::Field || c.kind == OptionKind::Password;
        // Text boxes sit inside the frame that paintContents draws around c.rect; other kinds fill
        // their rectangle.
        w->setGeometry(edit ? inset(c.rect) : qRect(c.rect));
        widgets_[id] = w;
        // A control without room for a label gets none. The key is the plain id, under which sync
        // finds the label again.
        if (c.labelRect.width() > 0) {
            const bool centred = c.kind == OptionKind::Slider || id == kIdMixSize;
            label(id, c.caption, c.labelRect, centred ? Qt::AlignHCenter : Qt::AlignLeft);
        }
    }

    auto makeList = [&](const Rect& r) {
        auto* list = new QListWidget(this);
        list->setGeometry(inset(r));
        list->setFont(skin.guiFont);
        return list;
    };
    available_ = makeList(geometry_.availableList());
    selected_ = makeList(geometry_.selectedList());
    // Row -1 means that no row is current, which is not a choice to pass on.
    connect(available_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_ || row < 0)
            return;
        model_.columns().selectAvailable(row);
        sync();
    });
    connect(selected_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_ || row < 0)
            return;
        model_.columns().selectSelected(row);
        sync();
    });
    connect(available_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The row is taken before sync, which clears the list and so deletes the item.
        model_.doubleClickAvailable(available_->row(item));
        sync();
    });
    connect(selected_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        model_.doubleClickSelected(selected_->row(item));
        sync();
    });

    folders_ = new QTreeWidget(this);
    folders_->setGeometry(inset(geometry_.folderList()));
    folders_->setFont(skin.guiFont);
    folders_->setRootIsDecorated(false);
    folders_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Comes before the labels and column settings: resize modes belong to the header in use, and
    // its sections exist once the labels have given the tree three columns.
    folders_->setHeader(new SkinHeader(buttons(), folders_));
    folders_->setItemDelegate(new FolderCellDelegate(model_, folders_));
    folders_->setHeaderLabels({qText(LocalizedText(40397).text()),
                               qText(LocalizedText(40398).text()),
                               qText(LocalizedText(40028).text())});
    folders_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    folders_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    folders_->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    folders_->setColumnWidth(0, geometry_.widths.scanColumn);
    folders_->setColumnWidth(1, geometry_.widths.monitorColumn);
    // Columns 0 and 1 are the check marks, and a click on the path just selects. sync then sets
    // the marks from the model, whatever mark Qt has put in the cell itself.
    connect(folders_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (syncing_ || column > 1)
            return;
        model_.clickFolderCell(static_cast<size_t>(folders_->indexOfTopLevelItem(item)), column);
        sync();
    });
    connect(folders_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_)
            return;
        // Collects the selection as ascending row numbers, which are also the indexes of the
        // model's folders.
        std::vector<size_t> rows;
        for (int i = 0; i < folders_->topLevelItemCount(); ++i)
            if (folders_->topLevelItem(i)->isSelected())
                rows.push_back(static_cast<size_t>(i));
        model_.selectFolders(rows);
        sync();
    });
}

// Empties and refills the three lists. Clearing them and setting rows raises their selection
// signals, so it must run while syncing_ is true, as it does inside sync.
void OptionsDialog::syncLists()
{
    const ColumnLists& columns = model_.columns();
    auto fill = [](QListWidget* list, const std::vector<ColumnChoice>& items, int selection) {
        list->clear();
        for (const ColumnChoice& item : items)
            list->addItem(qText(item.caption));
        list->setCurrentRow(selection);
        if (selection < 0)
            list->clearSelection();
    };
    fill(available_, columns.available(), columns.availableSelection());
    fill(selected_, columns.selected(), columns.selectedSelection());

    folders_->clear();
    const auto& folders = model_.folders();
    for (size_t i = 0; i < folders.size(); ++i) {
        // Constructing an item with the tree as parent appends it, so row i is folder i. The click
        // and selection handlers depend on this.
        auto* item = new QTreeWidgetItem(folders_);
        item->setCheckState(0, folders[i].scan ? Qt::Checked : Qt::Unchecked);
        item->setCheckState(1, folders[i].monitor ? Qt::Checked : Qt::Unchecked);
        item->setText(2, qText(folders[i].path));
        item->setSelected(model_.folderSelection()[i]);
    }
}

// Copies the model into the widgets and can be called after any change. A nested call, for
// instance from the pageChanged hook, returns at once.
void OptionsDialog::sync()
{
    if (!chooser_ || syncing_)
        return;
    syncing_ = true;
    const int page = model_.page();
    const auto& pages = model_.chooserPages();
    const auto found = std::find(pages.begin(), pages.end(), page);
    // A page that is missing from the chooser leaves it without a current row.
    chooser_->setCurrentRow(found == pages.end() ? -1 : static_cast<int>(found - pages.begin()));
    for (const OptionControl& c : model_.controls()) {
        QWidget* w = widget(c.id);
        if (!w)
            continue;
        const bool shown = c.page == page;
        w->setVisible(shown);
        w->setEnabled(c.enabled);
        // A control has up to three captions: its own and, for sliders, the two end texts. They
        // are shown and enabled together with it.
        for (const int extra : {c.id, c.id | kLowEnd, c.id | kHighEnd})
            if (const auto l = labels_.find(extra); l != labels_.end() && l->second) {
                l->second->setVisible(shown);
                l->second->setEnabled(c.enabled);
            }
        if (auto* box = dynamic_cast<QAbstractButton*>(w))
            box->setChecked(c.value != 0);
        else if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
            // setText moves the cursor to the end even for an equal text, so the box is left alone
            // unless the model holds something different.
            if (wideText(edit->text()) != c.text)
                edit->setText(qText(c.text));
        } else if (auto* slider = dynamic_cast<QSlider*>(w))
            slider->setValue(c.value);
        else if (auto* combo = dynamic_cast<QComboBox*>(w))
            combo->setCurrentIndex(c.value);
        else if (auto* line = dynamic_cast<QLabel*>(w))
            line->setText(qText(c.caption));
    }
    syncLists();
    available_->setVisible(page == kPagePlaylistView);
    selected_->setVisible(page == kPagePlaylistView);
    folders_->setVisible(page == kPageWatchFolders);
    // This caption depends on the model's state, so it is handed to the board before the buttons
    // are placed and repainted.
    buttons().customButtonLabels[OptionsServerButton] = model_.buttonCaption(OptionsServerButton);
    const std::vector<int> pageButtons = OptionsModel::pageButtons(page);
    for (int index = FirstOptionsButton; index <= LastOptionsButton; ++index) {
        const bool shown =
            std::find(pageButtons.begin(), pageButtons.end(), index) != pageButtons.end();
        // The buttons of other pages are placed as well, with shown false, so those of the page
        // just left disappear.
        buttons().place(index, this, shown);
        buttons().setEnabled(index, model_.buttonEnabled(index));
        if (QWidget* button = buttons().button(index))
            button->update();
    }
    syncing_ = false;
    update();
    // OK, Cancel or Escape given to the model directly (the tool) end the showing too.
    finishIfClosed();
}

void OptionsDialog::pressButton(int index)
{
    model_.press(index);
    sync();
    finishIfClosed();
}

// Hides the dialog and ends exec once the model has a result; 0 means it is still open. One
// closing can pass here twice, from sync and again from pressButton, and the steps can be repeated
// without further effect.
void OptionsDialog::finishIfClosed()
{
    if (model_.result() == 0)
        return;
    // Takes back the caption that sync gave to the button board, so it does not outlast this
    // showing.
    buttons().customButtonLabels[OptionsServerButton].reset();
    hide();
    if (loop_.isRunning())
        loop_.quit();
}

// Also serves Escape. The model decides the result, and the window closes only if that is nonzero.
void OptionsDialog::closeBoxClicked()
{
    model_.escape();
    finishIfClosed();
}

void OptionsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeBoxClicked();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

void OptionsDialog::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    // The page and the page list framed like the skin's panes; the list hosts likewise.
    painter.fillRect(qRect(geometry_.page()), skin.backgroundBrush);
    drawPaneFrame(painter, skin, geometry_.pageList());
    const int shown = model_.page();
    if (shown == kPagePlaylistView) {
        drawPaneFrame(painter, skin, geometry_.availableList());
        drawPaneFrame(painter, skin, geometry_.selectedList());
    } else if (shown == kPageWatchFolders) {
        drawPaneFrame(painter, skin, geometry_.folderList());
    }
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const int th = geometry_.metrics.textHeight;
    auto heading = [&](int id, const Rect& host) {
        // Puts the text just above its list: for a list at 100 and a text height of 16 it starts
        // at 83 and leaves one pixel free.
        painter.drawText(
            QRect(host.left + geometry_.metrics.editLeft + 1, host.top - th - 1, host.width(), th),
            Qt::AlignLeft | Qt::AlignVCenter, qText(LocalizedText(id).text()));
    };
    const int page = model_.page();
    if (page == kPagePlaylistView) {
        heading(40220, geometry_.availableList());
        heading(40221, geometry_.selectedList());
    } else if (page == kPageWatchFolders) {
        heading(40222, geometry_.folderList());
    } else if (page == kPageServices) {
        const Rect p = geometry_.page();
        // The caption's height on the page is a share of the page less 60. For a page from 20 to
        // 440, u is 360, two ninths of it are 80, and the text starts at 20 + 80 + 15 = 115. It
        // ends 20 before the middle of the page.
        const int u = p.bottom - p.top - 60;
        painter.drawText(QRect(p.left + 20, p.top + u * 2 / 9 + 15,
                               (p.left + p.right) / 2 - 20 - (p.left + 20), 15),
                         Qt::AlignLeft | Qt::AlignVCenter, qText(LocalizedText(40503).text()));
    }
    // The edit boxes' frames.
    painter.setPen(toQColor(skin.settings().edgeShadowColour));
    for (const OptionControl& c : model_.controls())
        if (c.page == page && (c.kind == OptionKind::Field || c.kind == OptionKind::Password))
            painter.drawRect(qRect(c.rect).adjusted(0, 0, -1, -1));
}

// Runs the dialog once on a model of its own and gives true for result 1. Owner and layout may
// both be null. The model is declared before the dialog, so it is destroyed after it and the
// dialog's destructor can still clear the hook.
bool showOptionsDialog(Skin& skin, MusicClient& client, QWidget* owner,
                       MainWindowLayout* mainWindowLayout)
{
    OptionsModel model(client, client.folderWatches());
    model.hooks.showCratefulButton = [owner, &client, mainWindowLayout](bool shown,
                                                                        bool invalidate) {
        // The source and the offered flag are stored before the owner is repainted, and they are
        // stored even when no repaint is asked for.
        if (mainWindowLayout) {
            mainWindowLayout->cratefulSource = client.recommendations().recommendSourceId();
            mainWindowLayout->cratefulOffered = shown;
        }
        if (owner && invalidate)
            owner->update();
    };
    OptionsDialog dialog(skin, model);
    const int result = dialog.exec(owner);
    if (owner)
        owner->update();
    return result == 1;
}

} // namespace sonavix
