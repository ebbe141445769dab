// The progress window, the message dialog and the about box on the offscreen platform: the
// long-operation protocol across threads, the keys and buttons and what they return, the
// check box's negated flag, and texts shown as plain text.
#include "controller/Commands.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/QtClientDialogs.h"
#include "library/Library.h"
#include "library/Song.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/ProgressWindow.h"
#include "skin/Skin.h"
#include "skin/SkinnedWindow.h"
#include "tests/skin/ShownButton.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <thread>

namespace sonavix {
namespace {

using test::shownButton;

// Runs the action from the event loop once ready() holds (polled every 10 ms, for at most
// 10 s; a step that never becomes ready fails the test).
void when(std::function<bool()> ready, std::function<void()> action)
{
    // The timer has no parent and lives on the heap because when() returns before its step is due.
    // A test arms the step first and then makes the blocking call, and the timer fires from inside
    // that call's event loop.
    auto* timer = new QTimer;
    // The count sits behind a shared pointer because [=] captures copies that the lambda cannot
    // change; the copied pointer still reaches one counter that can grow.
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (ready()) {
            // The timer stops before the action runs, since an action may itself spin the event
            // loop (qWait, processEvents) and a running timer would then start it a second time.
            // Deletion is deferred because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            action();
        } else if (++*polls > 1000) {
            // Up to 1000 polls may find the step not ready; the 1001st gives up, after roughly
            // 1001 x 10 ms.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "a dialog step never became ready";
        }
    });
    timer->start(10);
}

void clickCloseBox(QWidget* window)
{
    // the default close box (w - 20, 5) - (w - 13, 12), on its right edge
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 13, 8));
    // Lets whatever the click queued run before the caller looks at the outcome.
    QApplication::processEvents();
}

// Presses a button by its number. The lookup takes no window, so the dialog meant must already be
// showing that button. ASSERT_TRUE leaves this helper alone, not the calling test, and needs a
// function returning void.
void clickButton(int index)
{
    CustomButton* button = shownButton(index);
    ASSERT_TRUE(button && button->isVisible()) << "button " << index;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
}

// A bare skinned window that acts as the owner of the dialogs under test.
class Host : public SkinnedWindow {
public:
    explicit Host(Skin& skin) : SkinnedWindow(skin, true, true) {}
};

// The member order matters: the windows are built from skin_, queue_ and &host_, so those are
// declared first. Destruction runs in reverse, which takes the dialogs down before the host
// window, the queue and the skin they refer to.
class DialogsTest : public testing::Test {
protected:
    // No test here drains the queue by hand, so it is tied to Qt's event loop; what a worker
    // thread posts is then handled while a modal call waits.
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        // No skin is named, which keeps the default layout that the fixed offset in
        // clickCloseBox() relies on.
        skin_.applySkin(std::nullopt);
        drainOnQtEventLoop(queue_);
        host_.setGeometry(100, 100, 600, 480);
        host_.show();
    }

    test::TempDir program_;
    Skin skin_;
    PostedMessageQueue queue_;
    Host host_{skin_};
    ProgressWindow progress_{skin_, queue_, &host_};
    MessageDialog messages_{skin_};
};

// The order of calls for a run is begin(), then runModal(), which blocks until some thread calls
// close(code) and returns that code. Here close() comes between the two, so runModal() has to
// return the remembered 7 instead of waiting for a close that has already happened.
TEST_F(DialogsTest, AWorkerThatClosesBeforeTheWindowOpensIsNotLost)
{
    ASSERT_TRUE(progress_.begin({u"Saving changes"}, ProgressKind::Processing, 3));
    // Joining at once makes sure that close(7) is over before runModal() starts.
    std::thread([this] { progress_.close(7); }).join();
    EXPECT_EQ(progress_.runModal(), 7);
    EXPECT_FALSE(progress_.isVisible());
    EXPECT_FALSE(progress_.isOpen());
    // the next operation runs normally
    ASSERT_TRUE(progress_.begin({u"Again"}, ProgressKind::Scanning, 1));
    QString title;
    // The step has to be armed before runModal(), which does not return until close(2) is called
    // from inside its loop. The other modal calls in these tests follow the same order.
    when([this] { return progress_.isVisible(); },
         [&] {
             title = progress_.windowTitle();
             progress_.close(2);
         });
    EXPECT_EQ(progress_.runModal(), 2);
    EXPECT_EQ(title.toStdString(), "Progress");
}

// A stop is a request, not an end. The first step triggers it from the window, the second waits
// for stopRequested(), checks that the window is still there and then releases the worker. The
// worker's close(5) ends the run, so the result is 5 for all three ways of stopping.
TEST_F(DialogsTest, StopEscAndTheCloseBoxOnlyRaiseTheFlag)
{
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"Stop", [] { clickButton(ProgressButton); }},
        {"Esc", [this] { QTest::keyClick(&progress_, Qt::Key_Escape); }},
        {"close box", [this] { clickCloseBox(&progress_); }},
    };
    for (const auto& [what, action] : actions) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(progress_.begin({u"Working", u""}, ProgressKind::Scanning, 10));
        // These two are atomic because the worker and the user-interface thread may touch them at
        // the same time; stayed is written and read on the test's own thread and can be a plain
        // bool.
        std::atomic<int> hooks{0};
        std::atomic<bool> release{false};
        bool stayed = false;
        // The hook refers to a local of this loop pass, which is why it is taken out again before
        // the pass ends.
        progress_.setStopHook([&] { ++hooks; });
        std::thread worker([&] {
            // At least one line goes out even when the stop comes before the worker runs.
            do {
                progress_.setLine(u"item", 1, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } while (!progress_.stopRequested());
            // The worker holds the run open after the stop, so a window that vanished in this time
            // would have closed itself.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            progress_.close(5);
        });
        when([this] { return progress_.isVisible(); }, action);
        // This step cannot run before the first one, as the flag it waits for is raised by that
        // action.
        when([this] { return progress_.stopRequested(); },
             [&] {
                 // the window waits for the worker
                 QTest::qWait(50);
                 stayed = progress_.isVisible();
                 release = true;
             });
        EXPECT_EQ(progress_.runModal(), 5);
        worker.join();
        progress_.setStopHook({});
        EXPECT_TRUE(stayed);
        EXPECT_EQ(hooks, 1);
        EXPECT_EQ(progress_.lines().at(1), u"item");
    }
}

// While a run is open, a second begin() returns false and leaves the first run's lines alone, and
// showMessage() returns -1 at once instead of blocking.
TEST_F(DialogsTest, BeginWhileOpenIsBusy)
{
    ASSERT_TRUE(progress_.begin({u"First"}, ProgressKind::Scanning, 1));
    // Starts as true so that the test also fails if the step below never runs.
    bool second = true;
    when([this] { return progress_.isVisible(); },
         [&] {
             second = progress_.begin({u"Second"}, ProgressKind::Scanning, 1);
             progress_.close(3);
         });
    EXPECT_EQ(progress_.runModal(), 3);
    EXPECT_FALSE(second);
    EXPECT_EQ(progress_.lines(), std::vector<std::u16string>{u"First"});
    // a message while a run is open is not shown either
    ASSERT_TRUE(progress_.begin({u"Run"}, ProgressKind::Scanning, 1));
    int message = 0;
    when([this] { return progress_.isVisible(); },
         [&] {
             message = progress_.showMessage({u"Hello"}, 1, 0, 0, std::nullopt, nullptr);
             progress_.close(0);
         });
    progress_.runModal();
    EXPECT_EQ(message, -1);
}

// Two threads ask through one dialog. The test's thread shows its question first, the worker's
// call waits behind it, and each call must get its own answer: 1 for the first, -1 for the second.
TEST_F(DialogsTest, AWorkersQuestionWaitsForItsTurnAndGetsItsOwnAnswer)
{
    MessageDialog& dialog = messages_;
    // 99 is none of the answers used here (1, 0, -1), so a call that stored nothing would be
    // noticed.
    std::atomic<int> workerAnswer{99};
    std::thread worker;
    MessageDialog::Lines mine;
    mine.lines = {u"Question of the user-interface thread"};
    MessageDialog::Lines theirs;
    theirs.lines = {u"Question of the worker"};
    QElapsedTimer since;
    when([&] { return messages_.isOpen(); },
         [&] {
             // Starting the worker from inside the first showing fixes the order: its question
             // cannot come first. The captured locals stay valid because the test joins the thread
             // before it ends.
             worker = std::thread([&] { workerAnswer = messages_.showLines(&host_, theirs); });
             since.start();
         });
    // the worker's question arrives while this one shows, and waits
    when([&] { return since.isValid() && since.elapsed() > 100; },
         [&] {
             EXPECT_EQ(dialog.lines(), mine.lines);
             dialog.onYes();
         });
    // Both conditions are needed: the dialog is also open during the first question, and the lines
    // tell the two apart.
    when([&] { return messages_.isOpen() && dialog.lines() == theirs.lines; },
         [&] { dialog.onNo(); });
    EXPECT_EQ(messages_.showLines(&host_, mine), 1);
    // join() runs no event loop, while the step that answers the worker needs one. The second
    // question must therefore have been shown and answered before showLines() returned above, or
    // this would wait forever.
    worker.join();
    EXPECT_EQ(workerAnswer, -1);
    EXPECT_FALSE(messages_.isOpen());
}

// The results are 1 for the first button and Alt+Y, -1 for the second button and Alt+N, and 0 for
// the third button, Esc and the close box. The buttons have the numbers 24, 25 and 26.
TEST_F(DialogsTest, MessageResultsByKeysButtonsAndTheCloseBox)
{
    MessageDialog& dialog = messages_;
    const std::vector<std::tuple<const char*, std::function<void()>, int>> cases = {
        {"Alt+Y", [&] { QTest::keyClick(&dialog, Qt::Key_Y, Qt::AltModifier); }, 1},
        {"Alt+N", [&] { QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier); }, -1},
        {"first", [] { clickButton(24); }, 1},
        {"second", [] { clickButton(25); }, -1},
        {"third", [] { clickButton(26); }, 0},
        {"Esc", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, 0},
        {"close box", [&] { clickCloseBox(&dialog); }, 0},
    };
    for (const auto& [what, action, want] : cases) {
        SCOPED_TRACE(what);
        MessageDialog::Lines form;
        form.lines = {u"Save all changes to playlists?"};
        // Without the third button, number 26 would not be there to click.
        form.thirdButton = true;
        when([this] { return messages_.isOpen(); }, action);
        EXPECT_EQ(messages_.showLines(&host_, form), want);
    }
    // a single button: Alt+N presses nothing
    when([this] { return messages_.isOpen(); },
         [&] {
             QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
             EXPECT_TRUE(messages_.isOpen());
             EXPECT_FALSE(dialog.buttons().button(25)->isVisible());
             QTest::keyClick(&dialog, Qt::Key_Y, Qt::AltModifier);
         });
    // The empty second label leaves out button 25. The result 1 also proves that Alt+N did not end
    // the dialog, since that would have given -1.
    EXPECT_EQ(messages_.showText(&host_, u"Updates", u"One\nTwo", u"OK", u"", false), 1);

    // a position passed in is used (the tip of the day keeps its place while paging) and
    // the position where a button ended the showing is remembered
    MessageDialog::Lines tip;
    tip.lines = {u"Did you know?"};
    tip.position = QPoint(150, 160);
    QPoint at;
    when([this] { return messages_.isOpen(); },
         [&] {
             at = dialog.geometry().topLeft();
             dialog.onNo();
         });
    EXPECT_EQ(messages_.showLines(&host_, tip), -1);
    EXPECT_EQ(at, QPoint(150, 160));
    EXPECT_EQ(dialog.lastPosition(), QPoint(150, 160));
}

// The box shows the opposite of the flag: true opens it unticked, and a click that ticks it stores
// false. The second half goes the other way, from false and ticked to true.
TEST_F(DialogsTest, TheCheckBoxHoldsTheNegatedFlag)
{
    MessageDialog& dialog = messages_;
    bool flag = true;
    MessageDialog::Lines form;
    form.lines = {u"Start processing now?"};
    form.checkText = u"Don't show this dialog again.";
    form.checkTarget = &flag;
    bool tickedAtFirst = true;
    when([this] { return messages_.isOpen(); },
         [&] {
             tickedAtFirst = dialog.checkBox()->isChecked();
             // The click lands near the left edge, where the box itself is drawn; the centre of a
             // wide check box may lie beyond its text.
             QTest::mouseClick(dialog.checkBox(), Qt::LeftButton, {},
                               QPoint(4, dialog.checkBox()->height() / 2));
             dialog.onYes();
         });
    EXPECT_EQ(messages_.showLines(&host_, form), 1);
    EXPECT_FALSE(tickedAtFirst);
    EXPECT_FALSE(flag);

    // the same in the progress window's message mode, and radios never beside a check box
    flag = false;
    bool progressTicked = false;
    when([this] { return progress_.isVisible(); },
         [&] {
             progressTicked = progress_.checkBox()->isChecked();
             EXPECT_FALSE(progress_.textBox()->isVisible());
             progress_.checkBox()->click();
             clickButton(ProgressButton);
         });
    // showMessage() needs no begin() before it: it opens the window itself and blocks until an
    // answer comes. The window's button gives 0.
    EXPECT_EQ(progress_.showMessage({u"Done."}, 1, 0, 0, u"Show again", &flag), 0);
    EXPECT_TRUE(progressTicked);
    EXPECT_TRUE(flag);
}

TEST_F(DialogsTest, AskShowsTenRadiosAndStoresTheChoice)
{
    MessageDialog& dialog = messages_;
    std::vector<std::u16string> radios;
    // Eleven choices, "Choice A" to "Choice K", are one more than the ten radios in the test's
    // name. Index 9 is the tenth, "Choice J".
    for (int i = 0; i < 11; ++i)
        radios.push_back(u"Choice " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    // The variable works both ways: its value selects the radio at the start (1), and Yes writes
    // the picked index back (9).
    int choice = 1;
    when([this] { return messages_.isOpen(); },
         [&] {
             EXPECT_TRUE(dialog.radioButton(1)->isChecked());
             EXPECT_TRUE(dialog.radioButton(9)->isVisible());
             EXPECT_FALSE(dialog.buttons().button(26)->isVisible());
             dialog.radioButton(9)->click();
             dialog.onYes();
         });
    EXPECT_EQ(messages_.ask(&host_, {u"Apply the picture?"}, radios, &choice, false, u""), 1);
    EXPECT_EQ(choice, 9);

    // a picture beside the radios: read from its file; a missing one is simply not shown
    test::TempDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "cover.png").string())));
    for (const auto& [file, loaded] : {std::pair{"cover.png", true}, {"missing.png", false}}) {
        // Starts as the opposite of what is wanted, so a step that never ran cannot pass.
        bool shown = !loaded;
        when([this] { return messages_.isOpen(); },
             [&] {
                 shown = dialog.pictureLoaded();
                 dialog.onNo();
             });
        EXPECT_EQ(messages_.ask(&host_, {u"Apply?"}, {u"One", u"Two"}, &choice, false,
                                utf8ToWide((dir / file).string())),
                  -1);
        EXPECT_EQ(shown, loaded) << file;
    }
}

TEST_F(DialogsTest, TextsReachTheTextBoxesAsPlainText)
{
    // Read as rich text, this would come back as "not bold & tag". Getting the same string back
    // shows that tags and entities were not interpreted.
    const std::u16string markup = u"<b>not bold</b> &amp; <a href=\"x\">tag</a>";
    MessageDialog& dialog = messages_;
    std::u16string shown;
    when([this] { return messages_.isOpen(); },
         [&] {
             shown = dialog.textBox()->toPlainText().toStdU16String();
             dialog.onCancel();
         });
    EXPECT_EQ(messages_.showText(&host_, u"Failed files:", markup, u"OK", u"", false), 0);
    EXPECT_EQ(shown, markup);

    // the progress window's message: titled as a message, its box sized to the lines with
    // no scroll bar squeezed in beside them
    QString title;
    bool scrollBarShown = true;
    when([this] { return progress_.isVisible(); },
         [&] {
             shown = progress_.textBox()->toPlainText().toStdU16String();
             title = progress_.windowTitle();
             scrollBarShown = progress_.textBox()->verticalScrollBar()->isVisible() ||
                              progress_.textBox()->horizontalScrollBar()->isVisible();
             QTest::keyClick(&progress_, Qt::Key_Escape);
         });
    // Esc ends a message at once with kIdCancel, whereas during a run it raises the stop flag and
    // leaves the window open.
    EXPECT_EQ(progress_.showMessage({markup, u"second"}, 1, 0, 0, std::nullopt, nullptr),
              kIdCancel);
    EXPECT_EQ(shown, markup + u"\nsecond");
    EXPECT_EQ(title.toStdString(), "Message");
    EXPECT_FALSE(scrollBarShown);
}

TEST_F(DialogsTest, AboutBoxLinesAndResults)
{
    // The counts stand in the order total, ready, needing verification, unanalyzable. With none to
    // verify the bracket is left out, 1 takes "needs" and 1,234 takes "need".
    const std::vector<std::pair<LibraryCounts, std::u16string>> cases = {
        {{0, 0, 0, 0}, u"Ready songs: 0"},
        {{3, 2, 1, 1}, u"Ready songs: 2 (1 needs verification)"},
        {{5000, 2000, 1234, 7}, u"Ready songs: 2,000 (1,234 need verification)"},
    };
    for (const auto& [counts, ready] : cases) {
        const std::vector<std::u16string> lines = aboutLines(counts, {});
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[5], ready);
        // rfind() with position 0 tests the beginning alone, since the build date that follows
        // varies.
        EXPECT_EQ(lines[0].rfind(u"Quorvane Sonavix\u2122 Mixer 1.1.4 (Build date: ", 0), 0u);
    }
    EXPECT_EQ(aboutLines({5000, 0, 0, 7}, {})[4], u"Total songs: 5,000");
    // the addresses come from the settings the Help commands use; unset lines stay empty
    const AboutAddresses none;
    // An unset address leaves an empty line instead of dropping it, so the counts keep their
    // indexes 4 to 6.
    EXPECT_EQ(aboutLines({}, none)[2], u"");
    EXPECT_EQ(aboutLines({}, none)[3], u"");
    SettingsStore settings("");
    ASSERT_TRUE(settings.set(kSupportAddressKey, "help@maker.invalid"));
    ASSERT_TRUE(settings.set(kWebSiteKey, "https://maker.invalid/"));
    const std::vector<std::u16string> set = aboutLines({}, aboutAddresses(settings));
    EXPECT_EQ(set[2], u"Questions and feedback are welcome at help@maker.invalid.");
    EXPECT_EQ(set[3], u"News and updates: https://maker.invalid/");
    settings.remove(kWebSiteKey);
    EXPECT_EQ(aboutLines({}, aboutAddresses(settings))[3], u"");

    // the counts of the controller's main library: ready = analysed, of them the unconfirmed
    // need verification; unanalyzable by its flag
    MusicClient client(queue_);
    EXPECT_EQ(countSongs(client).total, 0);
    auto library = std::make_unique<Library>();
    // Four songs: one without flags, one analysed, one analysed and confirmed, one unanalyzable.
    // Two are ready, and of those the one without kConfirmed needs verification.
    for (uint32_t flags : {0u, SongFlag::kAnalysed, SongFlag::kAnalysed | SongFlag::kConfirmed,
                           SongFlag::kUnanalyzable})
        library->appendSong(std::make_unique<FileSong>())->flags = flags;
    client.adoptLibrary(std::move(library));
    const LibraryCounts counts = countSongs(client);
    EXPECT_EQ(counts.total, 4);
    EXPECT_EQ(counts.ready, 2);
    EXPECT_EQ(counts.needsVerification, 1);
    EXPECT_EQ(counts.unanalyzable, 1);
    EXPECT_EQ(aboutLines({5000, 0, 0, 7}, {})[6], u"Unanalyzable songs: 7");

    AboutDialog box(skin_);
    const std::vector<std::tuple<const char*, std::function<void()>, int>> ends = {
        {"OK", [] { clickButton(AboutButton); }, kIdOk},
        {"close box", [&] { clickCloseBox(&box); }, kIdOk},
        {"Esc", [&] { QTest::keyClick(&box, Qt::Key_Escape); }, kIdCancel},
    };
    // One box serves all three showings, so each way of closing must leave it ready to open again.
    for (const auto& [what, action, want] : ends) {
        SCOPED_TRACE(what);
        when([&] { return box.isVisible(); }, action);
        EXPECT_EQ(box.show(&host_, {}, {}), want);
    }
    // centred over the owner
    EXPECT_EQ(box.geometry().center().x(), host_.geometry().center().x());
}

TEST_F(DialogsTest, ClientDialogsAskThroughTheMessageDialogAndQtsChoosers)
{
    QtClientDialogs dialogs(&host_, progress_, messages_);
    MessageDialog& dialog = messages_;
    when([this] { return messages_.isOpen(); }, [&] { dialog.onNo(); });
    // The text is split at its line breaks into the dialog's lines, which can still be read after
    // closing, and the dialog's -1 becomes kAnswerNo.
    EXPECT_EQ(dialogs.askQuestion(u"Save?\nReally?"), kAnswerNo);
    EXPECT_EQ(dialog.lines(), (std::vector<std::u16string>{u"Save?", u"Really?"}));
    bool flag = false;
    when([this] { return messages_.isOpen(); }, [&] { dialog.onYes(); });
    EXPECT_TRUE(dialogs.askYesNoWithCheck(u"Go?", u"Don't ask", flag));

    test::TempDir dir;
    const QString chosen = QString::fromStdString((dir / "list.m3u").string());
    // The chooser is created inside chooseFile(), so the step finds it as the active modal widget.
    when([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
             chooser->selectFile(chosen);
             // accept() is protected in QFileDialog; as a slot it can still be called by name.
             QMetaObject::invokeMethod(chooser, "accept");
         });
    const std::optional<std::u16string> file = dialogs.chooseFile(u"Save Playlist", u"*.m3u", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, chosen.toStdU16String());
    // No step is armed for this call, so it has to come back with no name by itself, without
    // waiting for input.
    EXPECT_FALSE(dialogs.askName(u"Name", u"Name:", u""));
}

} // namespace
} // namespace sonavix
