#pragma once

#include "controller/ProgressKind.h"
#include "tags/ProgressSink.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

class PostedMessageQueue;

// The one modal window behind which every long operation runs. On the UI thread: begin, start
// the worker, runModal. The worker sets lines, polls stopRequested between items and ends the
// run with close. The protocol lives here; a window (or the headless form) only shows it.
//
// close may come from any thread at any time after begin, also before runModal has shown the
// window: the result is kept and runModal returns it at once, so no close is ever lost.
class ProgressDialog : public ProgressSink {
public:
    explicit ProgressDialog(PostedMessageQueue& queue) : queue_(queue) {}
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;
    ~ProgressDialog() override = default;

    // UI thread. Prepares a run: lines, kind (chosen by the caller; Cancellable makes the
    // button "Cancel", otherwise "Stop") and total; clears the count and the stop flag. False
    // ("busy") when a run is already prepared or open: the lines then go to the log behind
    // "Progress:" and the caller must not start its worker.
    bool begin(std::vector<std::u16string> lines, ProgressKind kind, int total);
    // UI thread, after begin: shows the dialog and runs posted messages until the run is
    // closed; returns the close result. Ends the run.
    virtual int runModal() = 0;

    // Any thread.
    void setLine(std::u16string_view text, int line, bool erase) override;
    bool stopRequested() const override { return stop_.load(); }
    void close(int result) override;
    // The Stop or Cancel button, the close box and Esc: raise the stop flag and call the stop
    // hook; the worker still closes the run.
    void cancel();
    // An operation sets a hook around its modal run (and clears it with an empty function).
    void setStopHook(std::function<void()> hook);

    // Between begin and the end of runModal.
    bool isOpen() const { return open_.load(); }
    // While runModal shows the window.
    bool isShown() const { return shown_.load(); }
    ProgressKind kind() const { return kind_.load(); }
    int total() const { return total_.load(); }
    int count() const { return count_.load(); }
    // Adds one to the running count and answers the new count.
    int advance() { return count_.fetch_add(1) + 1; }
    std::vector<std::u16string> lines() const;
    // "Cancel" for a Cancellable run, else "Stop".
    std::u16string buttonCaption() const;

protected:
    // Hooks for the window, called after the state changed. onLinesChanged comes on the thread
    // that set the line, onCloseRequested on the thread that closed: a window must hand both
    // to its own thread.
    virtual void onLinesChanged(int /*line*/, bool /*erase*/) {}
    virtual void onCloseRequested() {}
    // For runModal: the close result once there is one.
    std::optional<int> closeResult() const;
    void setShown(bool shown) { shown_.store(shown); }
    // Ends the run (runModal calls it before it returns).
    void endRun();
    PostedMessageQueue& queue() { return queue_; }

private:
    PostedMessageQueue& queue_;
    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;
    std::optional<int> closeResult_;
    std::function<void()> stopHook_;
    std::atomic<bool> open_{false};
    std::atomic<bool> shown_{false};
    std::atomic<bool> stop_{false};
    std::atomic<ProgressKind> kind_{ProgressKind::Message};
    std::atomic<int> total_{0};
    std::atomic<int> count_{0};
};

// The progress dialog without a window, for tests and tools: runModal drains the posted
// messages until the run is closed. Every line set is written down; stopAfterLines raises the
// stop flag once that many lines were set (a user pressing Stop), 0 never.
class HeadlessProgressDialog : public ProgressDialog {
public:
    using ProgressDialog::ProgressDialog;

    int runModal() override;

    std::vector<std::u16string> setLines() const;
    int stopAfterLines = 0;
    int runs = 0;

protected:
    void onLinesChanged(int line, bool erase) override;

private:
    mutable std::mutex recordMutex_;
    std::vector<std::u16string> recorded_;
};

} // namespace sonavix
