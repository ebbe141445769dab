#pragma once

#include "dialogs/models/AutoTagsModel.h"
#include "skin/SkinnedWindow.h"
#include "skin/rules/FrameGeometry.h"

#include <QEventLoop>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace sonavix {

class MessageDialog;
class ProposalTableModel;
class TagEditorPanel;

// The automatic tagging and file organising panel: a pattern (and in mode Tags a source
// pattern) over the proposal list, the options of the mode, the status line and the buttons
// Select All (63), Clear All (64), OK (65), Cancel (66), Apply (67), Apply Pattern (69) and
// Help (70). Every rule is the model's; the panel shows it and hands the user's input over.
// Resizable from 600 x 300 up to the screen by its right edge, bottom edge and corner.
class AutoTagsPanel : public SkinnedWindow {
public:
    // Long reports go to the message dialog.
    AutoTagsPanel(Skin& skin, MessageDialog& messages, AutoTagsModel& model);
    ~AutoTagsPanel() override;

    // Opens the panel over the owner and returns when it closes.
    void show(QWidget* owner, const std::vector<Song*>& songs, std::vector<TagProposal> proposals,
              AutoTagsMode mode);
    // The same without waiting.
    void open(QWidget* owner, const std::vector<Song*>& songs, std::vector<TagProposal> proposals,
              AutoTagsMode mode);
    void applyPattern();
    void applyChanges();
    void applyAndClose();
    void cancel();
    void selectAll();
    void clearAll();
    void openHelp();
    // Shows the model's proposals, status and button states again.
    void refreshList();
    void sortByColumn(int column);

    bool isOpen() const { return open_; }
    AutoTagsModel& model() const { return model_; }
    QTableView* list() const { return list_; }
    QComboBox* patternBox() const { return pattern_; }
    QComboBox* sourceBox() const { return source_; }
    QWidget* listContainer() const { return container_; }
    // The rows the list has selected, ascending.
    std::vector<int> selectedRows() const;
    void toggleSource();

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void build();
    void place();
    void fillBoxes();
    void updateButtons();
    void contextMenuAt(const QPoint& at);
    void finish();
    int buttonWidth(int index) const;
    std::optional<Rect> buttonRect(int index) const;

    AutoTagsModel& model_;
    ProposalTableModel* tableModel_ = nullptr;
    QWidget* container_ = nullptr;
    QTableView* list_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QComboBox* source_ = nullptr;
    QLabel* patternLabel_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QRadioButton* copy_ = nullptr;
    QRadioButton* move_ = nullptr;
    QCheckBox* removeEmpty_ = nullptr;
    QCheckBox* ignoreCase_ = nullptr;
    QCheckBox* ignoreWhitespace_ = nullptr;
    QPointer<QWidget> owner_;
    QEventLoop loop_;
    bool open_ = false;
    bool sized_ = false;
    PanelZone sizing_ = PanelZone::None; // the edges being dragged
    QPoint sizingPress_;
    QSize sizingStart_;
};

// The tag editor's Advanced button opens the panel in mode Tags over the editor's selected
// songs, and the panel's saved songs are reloaded into the editor while it is on screen.
void connectTagEditor(TagEditorPanel& editor, AutoTagsPanel& panel);

} // namespace sonavix
