/*
 * Carries one long operation at a time between a worker and the UI thread: begin claims the dialog
 * and resets its state, the worker changes lines and the close result under one mutex, and
 * runModal waits for that result before endRun frees the claim. The window's hooks and the stop
 * hook run outside the mutex, because they may call back into the dialog.
 */
#include "controller/ProgressDialog.h"

#include "controller/ClientTexts.h"
#include "controller/PostedMessageQueue.h"
#include "library/core/ApplicationLog.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace sonavix {

bool ProgressDialog::begin(std::vector<std::u16string> lines, ProgressKind kind, int total)
{
    // The exchange tests and claims in one step, so two callers cannot both begin a run.
    if (open_.exchange(true)) {
        // One operation at a time: the second one is only written down.
        const std::time_t now = std::time(nullptr);
        writeLog(now, u"Progress:");
        for (const std::u16string& line : lines)
            writeLog(now, line);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        lines_ = std::move(lines);
        closeResult_.reset();
    }
    count_.store(0);
    stop_.store(false);
    kind_.store(kind);
    total_.store(total);
    return true;
}

void ProgressDialog::setLine(std::u16string_view text, int line, bool erase)
{
    if (line < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        const auto index = static_cast<size_t>(line);
        if (index >= lines_.size())
            lines_.resize(index + 1);
        lines_[index] = text;
    }
    onLinesChanged(line, erase);
}

void ProgressDialog::close(int result)
{
    {
        std::lock_guard lock(mutex_);
        // The first close decides; a later one (after Esc ended the window) changes nothing.
        if (!closeResult_)
            closeResult_ = result;
    }
    onCloseRequested();
    // Wakes a modal loop that waits for posted messages.
    queue_.post({});
}

void ProgressDialog::cancel()
{
    stop_.store(true);
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs unlocked: a hook that calls close takes this same mutex and would
        // otherwise deadlock.
        hook = stopHook_;
    }
    if (hook)
        hook();
}

void ProgressDialog::setStopHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    stopHook_ = std::move(hook);
}

std::vector<std::u16string> ProgressDialog::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::u16string ProgressDialog::buttonCaption() const
{
    return kind() == ProgressKind::Cancellable ? texts::cancel.text() : texts::stop.text();
}

std::optional<int> ProgressDialog::closeResult() const
{
    std::lock_guard lock(mutex_);
    return closeResult_;
}

void ProgressDialog::endRun()
{
    shown_.store(false);
    open_.store(false);
}

int HeadlessProgressDialog::runModal()
{
    ++runs;
    setShown(true);
    std::optional<int> result;
    while (!(result = closeResult()))
        queue().waitAndDrain(std::chrono::milliseconds(100));
    // Messages the worker posted before it closed still reach the window.
    queue().drain();
    // Only now may begin succeed again; one tried by a message drained above is still refused as
    // busy.
    endRun();
    return *result;
}

void HeadlessProgressDialog::onLinesChanged(int line, bool)
{
    const std::vector<std::u16string> now = lines();
    size_t recorded = 0;
    {
        std::lock_guard lock(recordMutex_);
        if (static_cast<size_t>(line) < now.size())
            recorded_.push_back(now[static_cast<size_t>(line)]);
        recorded = recorded_.size();
    }
    // With stopAfterLines at 3, the third line cancels the run and so does each later one, calling
    // a set stop hook again.
    if (stopAfterLines > 0 && recorded >= static_cast<size_t>(stopAfterLines))
        cancel();
}

std::vector<std::u16string> HeadlessProgressDialog::setLines() const
{
    std::lock_guard lock(recordMutex_);
    return recorded_;
}

} // namespace sonavix
