// The main window over a synthetic library on the offscreen platform: creating it, applying
// the skin, filling the panes and its first paint; scrolling the song list by a page and
// repainting it.
#include "client/MusicClient.h"
#include "client/PostedMessageQueue.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "ui/CustomButton.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace sonavix;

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
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mainWindowLayout = MainWindowLayout{};
        PostedMessageQueue queue;
        MusicClient client(queue);
        client.setUiThread();
        std::unique_ptr<Library> library = syntheticLibrary(songs);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            MainWindow window(client, MainWindow::Options{});
            window.create(std::nullopt);
            client.adoptLibrary(std::move(library));
            client.showWholeLibrary();
            queue.drain();
            window.repaint();
            for (int i = 0; i < 4; ++i)
                window.listView(static_cast<ViewList>(i))->viewport()->repaint();
            benchmark::DoNotOptimize(window.paintCacheBuilds());
            total +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            state.PauseTiming();
        }
        client.setView(nullptr);
        state.ResumeTiming();
    }
    state.counters["figure"] = total / static_cast<double>(state.iterations());
    state.SetLabel("ms");
}

void songlist_page(benchmark::State& state, int songs)
{
    mainWindowLayout = MainWindowLayout{};
    PostedMessageQueue queue;
    MusicClient client(queue);
    client.setUiThread();
    {
        MainWindow window(client, MainWindow::Options{});
        window.create(std::nullopt);
        client.adoptLibrary(syntheticLibrary(songs));
        client.showWholeLibrary();
        client.clickPaneRow(1, 0, false, false); // every artist: every song listed
        queue.drain();
        QApplication::processEvents();
        OwnerDataView* list = window.listView(ViewList::Songs);
        QScrollBar* bar = list->verticalScrollBar();
        if (list->model()->rowCount() != songs)
            state.SkipWithError("the song list is not filled");
        for (auto _ : state) {
            int next = bar->value() + bar->pageStep();
            if (next > bar->maximum())
                next = 0;
            bar->setValue(next);
            list->viewport()->repaint();
        }
    }
    client.setView(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("mainwindow_first_paint_100k", mainwindow_first_paint, 100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("songlist_page_100k", songlist_page, 100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("songlist_page_1k", songlist_page, 1000)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
