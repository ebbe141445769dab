#pragma once

#include "dialogs/models/TagEditorModel.h"
#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace sonavix {

class MessageDialog;
class SongFileListModel;

// The tag editor panel: the songs' file names on the left, the fields of the current tab on
// the right, Advanced (59) under the list and OK (60), Cancel (61), Apply (62) under the tabs.
// Every value and rule is the model's; the panel shows it and hands the user's input over.
class TagEditorPanel : public SkinnedWindow {
public:
    // Long reports go to the message dialog.
    TagEditorPanel(Skin& skin, MessageDialog& messages, TagEditorModel& model);
    ~TagEditorPanel() override;

    // Opens the panel on the songs and returns when it closes; nothing opens when the model
    // refuses (no song left, loading stopped).
    void show(QWidget* owner, const std::vector<Song*>& songs, bool openAdvanced);
    // The same without waiting; false when the panel did not open.
    bool open(QWidget* owner, const std::vector<Song*>& songs, bool openAdvanced);
    void applyChanges();
    void applyAndClose();
    void cancel();
    void openAdvanced();

    bool isOpen() const { return open_; }
    TagEditorModel& model() const { return model_; }
    const TagEditorLayout& layout() const { return layout_; }
    QTableView* list() const { return list_; }
    QWidget* valueBox(int field) const { return boxes_[static_cast<size_t>(field)]; }
    QCheckBox* checkBox(int field) const { return checks_[static_cast<size_t>(field)]; }
    QPushButton* tabButton(int tab) const { return tabs_[static_cast<size_t>(tab)]; }
    QPlainTextEdit* infoBox() const { return info_; }
    // Shows the model's state in the controls.
    void sync();

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void place();
    void selectionChanged();
    void finish();

    TagEditorModel& model_;
    TagEditorLayout layout_;
    SongFileListModel* listModel_ = nullptr;
    QTableView* list_ = nullptr;
    std::array<QWidget*, kTagFieldCount> boxes_{};
    std::array<QCheckBox*, kTagFieldCount> checks_{};
    std::array<QPushButton*, 3> tabs_{};
    QPlainTextEdit* info_ = nullptr;
    QEventLoop loop_;
    bool open_ = false;
    bool syncing_ = false;
};

} // namespace sonavix
