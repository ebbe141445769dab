#pragma once

#include "dialogs/models/FilterEditorModel.h"
#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace sonavix {

// The filter editor: the name and "Show filter on mix menu" (new and edited filters), "Match
// all/any of the following conditions:", up to 12 condition rows, and the buttons Add
// Condition (55), Clear (56), OK (57) and Cancel (58). The rules are the model's.
class FilterEditor : public SkinnedWindow {
public:
    FilterEditor(Skin& skin, FilterEditorModel& model);
    ~FilterEditor() override;

    // After the model was opened on a filter: shows the dialog over the owner and returns when
    // it closes; 1 after OK or the close box, 2 after Cancel or Escape.
    int edit(QWidget* owner);
    // The same without waiting.
    void open(QWidget* owner);
    void addCondition();
    void clearConditions();
    void removeCondition(int row);
    void accept();
    void cancel();

    bool isOpen() const { return open_; }
    int result() const { return result_; }
    FilterEditorModel& model() const { return model_; }
    QLineEdit* nameEdit() const { return nameEdit_; }
    QComboBox* matchCombo() const { return matchCombo_; }
    QCheckBox* mixMenuCheck() const { return mixMenuCheck_; }
    struct RowControls {
        QComboBox* field = nullptr;
        QComboBox* op = nullptr;
        QLineEdit* value = nullptr;
        QLineEdit* value2 = nullptr;
        QComboBox* filterName = nullptr;
        QPushButton* remove = nullptr;
    };
    const std::vector<RowControls>& rowControls() const { return rows_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    void layoutRow(int row);
    void relayout();
    void finish(int result);
    int rowTop(int row) const;

    FilterEditorModel& model_;
    FilterEditorColumns columns_;
    int width_ = 0;
    int margin_ = 12;
    QLineEdit* nameEdit_ = nullptr;
    QComboBox* matchCombo_ = nullptr;
    QCheckBox* mixMenuCheck_ = nullptr;
    std::vector<RowControls> rows_;
    QEventLoop loop_;
    bool open_ = false;
    int result_ = 0;
};

} // namespace sonavix
