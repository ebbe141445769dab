#pragma once

#include "ui/SkinnedWindow.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QTextEdit;

namespace sonavix {

// The one modal window behind which every long operation runs, and the program's simple
// message box.
//
// A long operation: on the user-interface thread begin (false: the window is busy with
// another operation, so start no worker), start the worker, runModal; the worker sets lines,
// polls stopRequested between items and ends the window with close. Stop, the close box and
// Esc only raise the stop flag (and call the stop hook): the window stays until the worker
// closes it. A close that comes before the window opened is kept: runModal then returns at
// once.
//
// As a message (showMessage): one OK button, the lines painted with a check box bound to the
// caller's flag (ticked while the flag is clear), or in a read-only text box without one.
class ProgressWindow : public SkinnedDialog {
public:
    // The one instance (made on first use on the user-interface thread; worker threads may
    // only use it after a begin).
    static ProgressWindow& instance();

    // User-interface thread. Prepares a progress run; false (the lines logged behind
    // "Progress:") while the window is open.
    bool begin(QWidget* owner, std::vector<std::u16string> lines, int kind, int total);
    // User-interface thread. Shows the prepared run modally; the result given to close.
    int runModal(QWidget* owner);
    // Any thread. A modal message; the lines are logged behind "Message:" instead while the
    // window is open. Returns 0 when it was closed by OK or the close box, IDCANCEL by Esc,
    // -1 when it was not shown.
    int showMessage(QWidget* owner, std::vector<std::u16string> lines, int format, int width,
                    int height, const std::optional<std::u16string>& checkText,
                    bool* checkTarget);

    // Any thread.
    void setLine(size_t index, std::u16string text, bool erase = true);
    void close(int result);
    bool stopRequested() const { return stop_.load(); }
    bool isOpen() const { return open_.load(); }
    // Raises the stop flag and calls the stop hook (Stop, the close box and Esc in a run).
    void requestStop();
    // Called after the stop flag is raised; an operation sets it around its modal run.
    void setStopHook(std::function<void()> hook);

    // Button 22 and the close box.
    void onButton();

    std::atomic<int> counter{0};
    int kind() const { return kind_; }
    int total() const { return total_; }
    bool kindFourFlag() const { return kind_ == 4; }
    bool progressMode() const { return progressMode_; }
    std::vector<std::u16string> lines() const;
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    QCheckBox* checkBox() const { return checkBox_; }
    QTextEdit* textBox() const { return textBox_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void minimizeBoxClicked() override;
    void changeEvent(QEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    enum class Phase { Closed, Prepared, Open };
    ProgressWindow();
    void setContent(std::vector<std::u16string> lines, int kind, int format, int width,
                    int height, const std::optional<std::u16string>& checkText);
    int showPrepared(QWidget* owner);
    void refreshText();
    void restoreOwner();

    mutable std::mutex mutex_; // guards lines_, phase_, pendingClose_, stopHook_
    std::vector<std::u16string> lines_;
    Phase phase_ = Phase::Closed;
    std::optional<int> pendingClose_;
    unsigned showing_ = 0; // counts the openings, so that a late close ends only its own
    std::function<void()> stopHook_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> open_{false};
    bool progressMode_ = false;
    bool richText_ = false;
    int kind_ = 0;
    int total_ = 0;
    int format_ = 1;
    int width_ = 0;
    int height_ = 0;
    int checkLeft_ = 0;
    std::optional<std::u16string> checkText_;
    bool* checkTarget_ = nullptr;
    QWidget* owner_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    QTextEdit* textBox_ = nullptr;
};

} // namespace sonavix
