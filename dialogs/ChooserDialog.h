#pragma once

#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <string>
#include <vector>

class QTableView;
class QStandardItemModel;

namespace sonavix {

// A small modal dialog that picks one text of a list (a skin, a language): the prompt above a
// one-column list, OK (button 50) and Cancel (51). The current text is preselected when it
// matches a row exactly; OK without a selected row keeps the current text and gives false.
class ChooserDialog : public SkinnedWindow {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 250;

    explicit ChooserDialog(Skin& skin);
    ~ChooserDialog() override;

    // Runs the dialog over the parent and returns whether OK took a row.
    bool choose(QWidget* parent, const std::vector<std::u16string>& items,
                const std::u16string& current, const std::u16string& prompt);
    // The same without waiting (tests and tools drive it then).
    void open(QWidget* parent, const std::vector<std::u16string>& items,
              const std::u16string& current, const std::u16string& prompt);
    // The chosen text after OK, else the current text passed in.
    std::u16string getChoice() const { return choice_; }
    bool chosen() const { return chosen_; }
    bool isOpen() const { return open_; }
    // OK: the selected row (if any) becomes the choice; the dialog ends either way.
    void accept();
    void cancel();
    int getWidth() const { return kWidth; }
    int getHeight() const { return kHeight; }
    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);
    QTableView* list() const { return list_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void finish();
    // Escape cancels; Alt+O and Alt+C press OK and Cancel.
    bool handleKey(const QKeyEvent* event);

    QTableView* list_ = nullptr;
    QStandardItemModel* rows_ = nullptr;
    std::vector<std::u16string> items_;
    std::u16string choice_;
    std::u16string prompt_;
    bool chosen_ = false;
    bool open_ = false;
    QEventLoop loop_;
};

} // namespace sonavix
