// The main window over a synthetic library on the offscreen platform: creating it, applying
// the skin, filling the panes and its first paint; scrolling the song list by a page and
// repainting it; one step of the size loop (the sizing corner moved, the new geometry and
// layout, the paint without frame or cache that sizing uses).
#include "bench/Smoke.h"
#include "controller/BrowsePanes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace sonavix;

// 100,000 songs get 1,666 artists and 8,333 albums. The floor of 10 takes over below 600 songs for
// artists and below 120 for albums.
std::unique_ptr<Library> syntheticLibrary(int songs)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = songs;
    options.artists = std::max(songs / 60, 10);
    options.albums = std::max(songs / 12, 10);
    options.lyricsShare = 0;
    return synthetic::makeSyntheticLibrary(options);
}

// The figure is the mean of the timed part (the library is made outside it); reported as
// "figure" so that the name carries no iteration count.
void mainwindow_first_paint(benchmark::State& state, int songs)
{
    // Milliseconds summed from a clock of its own, apart from the benchmark's timer.
    double total = 0;
    for (auto _ : state) {
        // Everything the window refers to is made here, untimed, and declared before it, so it
        // also outlives the window.
        state.PauseTiming();
        MainWindowLayout layout;
        Skin skin;
        MessageDialog messages(skin);
        PostedMessageQueue queue;
        MusicClient client(queue);
        client.setUiThread();
        std::unique_ptr<Library> library = syntheticLibrary(songs);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block makes the window go first, while the client, skin and layout still
            // exist.
            MainWindow window(skin, messages, client, layout, MainWindow::Options{});
            window.create(std::nullopt);
            client.adoptLibrary(std::move(library));
            client.panes().showWholeLibrary();
            // The queue is drained before painting, so the first paint comes after the posted work
            // is done.
            queue.drain();
            // repaint paints at once, where update would wait for the event loop and fall outside
            // the measured time.
            window.repaint();
            // Each list draws on its own viewport, so each is painted explicitly. The cast relies
            // on the four lists having the values 0 to 3.
            for (int i = 0; i < 4; ++i)
                window.listView(static_cast<ViewList>(i))->viewport()->repaint();
            benchmark::DoNotOptimize(window.paintCacheBuilds());
            total +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // Paused before the block ends, so destroying the window is not timed.
            state.PauseTiming();
        }
        // The client outlives the window, so its view is cleared before the client itself is
        // destroyed.
        client.setView(nullptr);
        // Pairs with the pause above. The client and the other objects of this pass are destroyed
        // after this point, which the figure leaves out because its sum is already taken.
        state.ResumeTiming();
    }
    // Passes of 120, 130 and 140 ms give 130.
    state.counters["figure"] = total / static_cast<double>(state.iterations());
    state.SetLabel("ms");
}

// A window over the library with every song listed; the body runs with it.
void withEverySongListed(benchmark::State& state, int songs,
                         const std::function<void(MainWindow&)>& body)
{
    // Declared ahead of the window, which holds on to them while the body runs.
    MainWindowLayout layout;
    Skin skin;
    MessageDialog messages(skin);
    PostedMessageQueue queue;
    MusicClient client(queue);
    client.setUiThread();
    {
        MainWindow window(skin, messages, client, layout, MainWindow::Options{});
        window.create(std::nullopt);
        client.adoptLibrary(syntheticLibrary(songs));
        client.panes().showWholeLibrary();
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false,
                                    false); // every artist: every song listed
        // First the client's posted messages, then Qt's own events, so that the list is settled
        // before its rows are counted.
        queue.drain();
        QApplication::processEvents();
        // The body is still called after an error, but a state loop makes no passes once the error
        // is set.
        if (window.listModel(ViewList::Songs)->rowCount() != songs)
            state.SkipWithError("the song list is not filled");
        body(window);
    }
    client.setView(nullptr);
}

void songlist_page(benchmark::State& state, int songs)
{
    // The setup runs before the state loop inside the body, so only scrolling and painting are
    // timed.
    withEverySongListed(state, songs, [&](MainWindow& window) {
        OwnerDataView* list = window.listView(ViewList::Songs);
        QScrollBar* bar = list->verticalScrollBar();
        for (auto _ : state) {
            // Wraps to the top at the end: at 990 with a page of 20 and a maximum of 1000, 1010 is
            // too far, so the next position is 0. Scrolling can thus go on for any number of
            // passes.
            int next = bar->value() + bar->pageStep();
            if (next > bar->maximum())
                next = 0;
            bar->setValue(next);
            // Painted at once, so each pass pays for its own paint.
            list->viewport()->repaint();
        }
    });
}

// Delivers the event directly, so the window has handled it on return. The buttons are those held
// after the event: the left one for a press or a move, none for a release.
void sendMouse(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(&window, &event);
}

void mainwindow_size_step(benchmark::State& state, int songs)
{
    withEverySongListed(state, songs, [&](MainWindow& window) {
        window.setGeometry(100, 100, 700, 600);
        // Lets the new geometry take effect before the corner is worked out from the window's
        // size.
        QApplication::processEvents();
        // Three pixels in from the right and bottom edges: (697, 597) in a window of 700 by 600.
        const QPoint corner(window.width() - 3, window.height() - 3);
        // The moves in the loop count as sizing steps only after this press has started the drag.
        sendMouse(window, QEvent::MouseButtonPress, corner, Qt::LeftButton);
        if (!window.sizingInProgress())
            state.SkipWithError("the corner press did not start sizing");
        int step = 0;
        for (auto _ : state) {
            // the pointer swings by 8 pixels each way
            const int d = (step++ % 2) ? 8 : -8;
            // Offsets are from the first corner, not the last position, so the pointer alternates
            // between (689, 589) and (705, 605) and the size does not drift over many passes.
            sendMouse(window, QEvent::MouseMove, corner + QPoint(d, d), Qt::LeftButton);
            window.repaint();
            window.listView(ViewList::Songs)->viewport()->repaint();
        }
        // Ends the drag before the window is destroyed.
        sendMouse(window, QEvent::MouseButtonRelease, corner, Qt::NoButton);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application is constructed, since Qt chooses its platform there; no display
    // is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Widgets need a live QApplication, so it spans all the benchmark runs.
    QApplication app(argc, argv);
    // A fixed number of passes, as each one builds a whole library outside the timing.
    benchmark::RegisterBenchmark("mainwindow_first_paint_100k", mainwindow_first_paint,
                                 sonavix::bench::sized(100000, 2000))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(sonavix::bench::times(3));
    benchmark::RegisterBenchmark("songlist_page_100k", songlist_page,
                                 sonavix::bench::sized(100000, 2000))
        ->Unit(benchmark::kMillisecond);
    // The same scrolling over 1,000 songs, to show how far a page's cost depends on the length of
    // the list.
    benchmark::RegisterBenchmark("songlist_page_1k", songlist_page, 1000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mainwindow_size_step_100k", mainwindow_size_step,
                                 sonavix::bench::sized(100000, 2000))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
