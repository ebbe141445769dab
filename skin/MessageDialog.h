#pragma once

#include "skin/SkinnedWindow.h"
#include "skin/rules/DialogLayout.h"

#include <QPoint>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QEventLoop;
class QRadioButton;
class QTextEdit;

namespace sonavix {

// The one skinned modal window for questions and longer messages: lines with up to three
// buttons (24, 25, 26), optionally a check box bound to a caller's flag (shown ticked while
// the flag is clear) or up to ten radio buttons, a picture, or a scrolling read-only text
// below a heading. Every entry point returns 1 for the first button, -1 for the second and 0
// for the third, the close box or Esc.
//
// Entry points may be called from any thread: the showing always happens on the user-interface
// thread and a worker waits for its own answer. One request is shown at a time; a request
// while another is showing waits its turn. The program makes one, on the user-interface thread,
// and hands it to the windows that ask; it must outlive every request.
class MessageDialog : public SkinnedDialog {
public:
    explicit MessageDialog(Skin& skin);
    // Any thread: whether a request is showing.
    bool isOpen() const { return open_.load(); }

    struct Lines {
        std::vector<std::u16string> lines;
        int format = 0; // 0 left, 1 centred
        int width = 0;  // 0: measured
        int height = 0; // 0: measured
        std::optional<std::u16string> checkText;
        bool* checkTarget = nullptr;
        // Captions of buttons 24, 25 and 26; an empty second caption shows no second button,
        // the third is shown only with thirdButton.
        std::array<std::u16string, 3> captions{u"Yes", u"No", u"Cancel"};
        bool thirdButton = false;
        bool topmost = false;
        std::u16string picturePath;
        QPoint position; // (0, 0): centred over the owner
    };
    int showLines(QWidget* owner, const Lines& request);
    // A heading over a long text in a scrolling box, one or (with a second caption) two
    // buttons; always centred.
    int showText(QWidget* owner, const std::u16string& heading, const std::u16string& text,
                 const std::u16string& first, const std::u16string& second, bool topmost);
    // A question with "Yes" and "No" and radio buttons (the first ten captions); the chosen
    // radio's index goes to *selection. Always centred.
    int ask(QWidget* owner, const std::vector<std::u16string>& lines,
            const std::vector<std::u16string>& radioCaptions, int* selection, bool topmost,
            const std::u16string& picturePath);

    // Where the last showing stood when its first or second button ended it (callers pass it
    // back to keep the window in place).
    QPoint lastPosition() const { return lastPosition_; }

    void onYes();
    void onNo();
    void onCancel();

    int getWidth() const { return size_.width; }
    int getHeight() const { return size_.height; }
    // The lines as drawn (tools and tests read them).
    const std::vector<std::u16string>& lines() const { return lines_; }
    QCheckBox* checkBox() const { return checkBox_; }
    QRadioButton* radioButton(size_t i) const { return radios_[i]; }
    QTextEdit* textBox() const { return textBox_; }
    bool pictureLoaded() const { return !picture_.empty(); }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    struct Request;
    int run(QWidget* owner, Request& request);
    int runHere(QWidget* owner, Request& request);
    void fill(QWidget* owner, const Request& request);
    void end(MessageEnd how);

    std::atomic<bool> open_{false};
    std::vector<std::u16string> lines_;
    int format_ = 0;
    MessageSize size_;
    std::u16string richText_;
    std::vector<uint8_t> picture_;
    bool* checkTarget_ = nullptr;
    int* selection_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    std::array<QRadioButton*, kMaxRadioButtons> radios_{};
    QTextEdit* textBox_ = nullptr;
    QPoint lastPosition_;
    Request* current_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

} // namespace sonavix
