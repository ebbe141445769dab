#pragma once

#include "controller/ProgressDialog.h"
#include "skin/SkinnedWindow.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QTextEdit;

namespace sonavix {

class PostedMessageQueue;

// The progress dialog's window: the one modal window behind which every long operation runs,
// and the program's simple message box.
//
// A long operation (the protocol is ProgressDialog's): begin (false: busy with another one,
// so start no worker), start the worker, runModal; the worker sets lines, polls
// stopRequested and ends the run with close, from any thread. Stop, the close box and Esc
// only raise the stop flag and call the stop hook: the window stays until the worker closes
// it. A close that comes before the window opened is kept: runModal returns it at once.
//
// As a message (showMessage, ProgressKind::Message): one OK button, the lines painted with a check
// box bound to the caller's flag (ticked while the flag is clear), or without one in a read-only
// text box. The title seen by window managers is "Progress" for a run and "Message" for a
// message.
class ProgressWindow : public SkinnedDialog, public ProgressDialog {
public:
    // The window over the owner (the main window), draining posted messages while it runs.
    // User-interface thread.
    ProgressWindow(Skin& skin, PostedMessageQueue& queue, QWidget* owner);

    int runModal() override;
    // close ends the run (QWidget's close stays reachable as QWidget::close).
    using ProgressDialog::close;
    // Any thread (shown on the user-interface thread; the caller waits). While a run or a
    // message is open the lines only go to the log behind "Message:" and -1 is returned;
    // otherwise 0 for OK or the close box, IDCANCEL for Esc.
    int showMessage(std::vector<std::u16string> lines, int format, int width, int height,
                    const std::optional<std::u16string>& checkText, bool* checkTarget);

    // Button 22 and the close box: in a run Stop (cancel), in a message OK.
    void onButton();

    bool progressMode() const { return progressMode_; }
    bool kindFourFlag() const { return kind() == ProgressKind::Flagged; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    QCheckBox* checkBox() const { return checkBox_; }
    QTextEdit* textBox() const { return textBox_; }

protected:
    void onLinesChanged(int line, bool erase) override;
    void onCloseRequested() override;
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void minimizeBoxClicked() override;
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void setContent(const std::vector<std::u16string>& lines, int format, int width, int height,
                    const std::optional<std::u16string>& checkText);
    int showModal();
    void refreshText();
    void restoreOwner();

    QWidget* owner_;
    bool progressMode_ = false;
    bool richText_ = false;
    int format_ = 1;
    int width_ = 0;
    int height_ = 0;
    int checkLeft_ = 0;
    std::optional<std::u16string> checkText_;
    bool* checkTarget_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    QTextEdit* textBox_ = nullptr;
};

} // namespace sonavix
