/*
 * Exercises the parts that let the controller run without a window: a queue that carries closures
 * from worker threads to the thread that drains it, a headless progress dialog built on that
 * queue, scripted answers for questions, and a view with fixed text measures. The progress tests
 * follow one order of calls: begin opens the dialog, a worker feeds lines and closes it with a
 * result, and runModal hands that result to the waiting thread.
 */
#include "controller/ClientDialogs.h"
#include "controller/ClientView.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace sonavix {
namespace {

TEST(PostedMessageQueue, RunsMessagesOfManyThreadsInPostingOrderPerThread)
{
    PostedMessageQueue queue;
    std::atomic<int> wakes{0};
    queue.setWakeCallback([&] { ++wakes; });
    std::vector<int> seen[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                queue.post([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Counted before the drain: 4 threads times 100 posts give 400 wakes, so several posts are not
    // merged into one wake.
    EXPECT_EQ(wakes.load(), 400);
    EXPECT_EQ(queue.drain(), 400u);
    // The closures ran in drain on this thread, so the lists need no lock. The order between
    // threads is left open; within one thread it must be 0 to 99.
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(list[static_cast<size_t>(i)], i);
    }
}

TEST(PostedMessageQueue, MessagesPostedWhileDrainingRunInTheSameDrainAndAThrowDoesNotStopIt)
{
    PostedMessageQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    // An int is thrown, which no handler for std::exception would catch.
    queue.post([] { throw 5; });
    queue.post([&] { order.push_back(2); });
    // The throwing message counts too: 1, the throw, 2, then the nested 3, which was queued behind
    // the others.
    EXPECT_EQ(queue.drain(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ProgressDialog, CloseBeforeRunModalIsNotLostAndASecondBeginIsBusy)
{
    PostedMessageQueue queue;
    HeadlessProgressDialog dialog(queue);
    ASSERT_TRUE(dialog.begin({u"Working"}, ProgressKind::Cancellable, 10));
    EXPECT_EQ(dialog.buttonCaption(), u"Cancel");
    EXPECT_FALSE(dialog.begin({u"Other"}, ProgressKind::Scanning, 1));
    dialog.close(7);
    EXPECT_EQ(dialog.runModal(), 7);
    EXPECT_FALSE(dialog.isOpen());
    ASSERT_TRUE(dialog.begin({u"Again"}, ProgressKind::Scanning, 1));
    EXPECT_EQ(dialog.buttonCaption(), u"Stop");
    std::thread worker([&] {
        for (int i = 0; i < 50 && !dialog.stopRequested(); ++i)
            dialog.setLine(u"line", 0, false);
        dialog.close(3);
    });
    EXPECT_EQ(dialog.runModal(), 3);
    worker.join();
}

TEST(ProgressDialog, CancelRaisesTheStopFlagAndCallsTheHookButTheWorkerCloses)
{
    PostedMessageQueue queue;
    HeadlessProgressDialog dialog(queue);
    dialog.stopAfterLines = 3;
    int hooks = 0;
    dialog.setStopHook([&] { ++hooks; });
    ASSERT_TRUE(dialog.begin({u"Working"}, ProgressKind::Scanning, 100));
    std::atomic<int> items{0};
    std::thread worker([&] {
        while (!dialog.stopRequested()) {
            dialog.setLine(u"item", 0, false);
            ++items;
        }
        dialog.close(0);
    });
    EXPECT_EQ(dialog.runModal(), 0);
    worker.join();
    // The third setLine raises the flag before it returns, so the loop ends with three items
    // counted.
    EXPECT_EQ(items.load(), 3);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(dialog.stopRequested());
}

TEST(HeadlessClientDialogs, ScriptedAnswersAndCheckBoxesHoldTheNegatedFlag)
{
    HeadlessClientDialogs dialogs;
    dialogs.answers.push_back({true, false, std::nullopt});
    dialogs.answers.push_back({false, std::nullopt, std::nullopt});
    bool flag = false;
    EXPECT_TRUE(dialogs.askYesNoWithCheck(u"Q1", u"Don't show", flag));
    EXPECT_TRUE(flag); // box left unticked
    EXPECT_EQ(dialogs.askQuestion(u"Q2"), kAnswerNo);
    // No scripted answer is left here, which reads as Cancel, and as no for the yes/no question.
    EXPECT_EQ(dialogs.askQuestion(u"Q3"), kAnswerCancel);
    EXPECT_FALSE(dialogs.askYesNo(u"Q4"));
    dialogs.answers.push_back({false, true, std::nullopt});
    // The tick arrives negated: checked true turns the flag to false.
    dialogs.showMessage(u"M", u"Don't show", &flag);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(dialogs.chooseFolder(u"Folder").has_value());
    EXPECT_EQ(dialogs.calls.size(), 6u);
}

TEST(HeadlessClientView, MeasuresSevenPixelsAUnit)
{
    HeadlessClientView view;
    EXPECT_EQ(view.textWidth(ViewFont::List, u"abc"), 21);
    EXPECT_EQ(view.averageCharWidth(ViewFont::Pane), 7);
    EXPECT_EQ(view.sortMarkerWidth(), 12);
    view.outerWidth = 333;
    EXPECT_EQ(view.songListOuterWidth(), 333);
}

} // namespace
} // namespace sonavix
