#pragma once

#include "dialogs/models/ListDialogsLayout.h"
#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <string>
#include <vector>

class QLineEdit;

namespace sonavix {

// A modal dialog that asks for one line of text under a few lines of explanation (naming a
// playlist or a mood): the lines, a prompt with a text box above OK (button 52) and Cancel
// (53). Enter accepts even an empty text; the close box takes the typed text but gives false.
class MessageListDialog : public SkinnedWindow {
public:
    explicit MessageListDialog(Skin& skin);
    ~MessageListDialog() override;

    // Width 0: sized from the content. Returns whether OK (or Enter) ended it; the text is
    // then enteredText().
    bool show(QWidget* parent, const std::u16string& prompt,
              const std::vector<std::u16string>& lines, int width = 0, int height = 0);
    // The same without waiting.
    void open(QWidget* parent, const std::u16string& prompt,
              const std::vector<std::u16string>& lines, int width = 0, int height = 0);
    void accept();
    void cancel();
    void closeBoxClicked() override;
    bool accepted() const { return accepted_; }
    bool isOpen() const { return open_; }
    const std::u16string& enteredText() const { return entered_; }
    int getWidth() const { return size_.width; }
    int getHeight() const { return size_.height; }
    QLineEdit* textBox() const { return box_; }

protected:
    void paintContents(QPainter& painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void finish(bool ok);

    std::u16string prompt_;
    std::vector<std::u16string> lines_;
    Size size_{0, 0};
    int labelWidth_ = 0;
    int margin_ = 12;
    int fontHeight_ = 0;
    bool accepted_ = false;
    bool open_ = false;
    std::u16string entered_;
    QLineEdit* box_ = nullptr;
    QEventLoop loop_;
};

} // namespace sonavix
