// One step of the main window's size loop over a 100k-song list on the offscreen platform:
// the pointer moves the sizing corner, the window takes its new geometry and layout, and it
// paints without frame or cache as it does while it is being sized.
#include "client/MusicClient.h"
#include "client/PostedMessageQueue.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "ui/CustomButton.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace sonavix;

void send(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(&window, &event);
}

void mainwindow_size_step(benchmark::State& state, int songs)
{
    mainWindowLayout = MainWindowLayout{};
    PostedMessageQueue queue;
    MusicClient client(queue);
    client.setUiThread();
    {
        MainWindow window(client, MainWindow::Options{});
        window.create(std::nullopt);
        synthetic::SyntheticLibraryOptions options;
        options.songs = songs;
        options.artists = std::max(songs / 60, 10);
        options.albums = std::max(songs / 12, 10);
        options.lyricsShare = 0;
        client.adoptLibrary(synthetic::makeSyntheticLibrary(options));
        client.showWholeLibrary();
        client.clickPaneRow(1, 0, false, false); // every artist: every song listed
        queue.drain();
        window.setGeometry(100, 100, 700, 600);
        QApplication::processEvents();
        if (window.listModel(ViewList::Songs)->rowCount() != songs)
            state.SkipWithError("the song list is not filled");
        const QPoint corner(window.width() - 3, window.height() - 3);
        send(window, QEvent::MouseButtonPress, corner, Qt::LeftButton);
        if (!window.sizingInProgress())
            state.SkipWithError("the corner press did not start sizing");
        int step = 0;
        for (auto _ : state) {
            // the pointer swings by 8 pixels each way
            const int d = (step++ % 2) ? 8 : -8;
            send(window, QEvent::MouseMove, corner + QPoint(d, d), Qt::LeftButton);
            window.repaint();
            window.listView(ViewList::Songs)->viewport()->repaint();
        }
        send(window, QEvent::MouseButtonRelease, corner, Qt::NoButton);
    }
    client.setView(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("mainwindow_size_step_100k", mainwindow_size_step, 100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
