// The main window's state for checks: what it shows, one item a line, written on SIGUSR1.
#include "controller/MusicClient.h"
#include "library/LibrarySettings.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "ui/DragDrop.h"
#include "ui/MainWindow.h"

#include <QHeaderView>
#include <QSocketNotifier>
#include <QTreeView>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace sonavix {

namespace {

// Describes the window as lines of text and saves them to a file when the process gets SIGUSR1.
// The signal handler only writes a byte to a pipe; a notifier on the reading end wakes the event
// loop, which calls writeUiState, and that collects the lines from uiStateLines on the window's
// own thread. The lines are read from the live widgets, models and layout, and nothing in the
// window is changed. The order of the panes here must match lists_ and models_, which are read
// with the same index.
constexpr MainPane kListPanes[4] = {MainPane::Genre, MainPane::Artist, MainPane::Album,
                                    MainPane::Song};
constexpr ViewList kLists[4] = {ViewList::Genres, ViewList::Artists, ViewList::Albums,
                                ViewList::Songs};

// The four numbers are edges, not a position and a size.
std::string rectText(const Rect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

std::string text(const QString& s)
{
    // one item a line: a line feed inside a text would start a new one
    QString flat = s;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.toStdString();
}

std::string text(const std::u16string& s)
{
    // The length is passed along, so a zero character inside the text does not cut it short.
    return text(QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())));
}

// The pipe by which SIGUSR1 reaches the event loop: the process's own, as the signal is.
int (&statePipe())[2]
{
    // A negative descriptor means the pipe has not been made; watchUiStateSignal tests this to
    // install itself once only.
    static int pipe[2] = {-1, -1};
    return pipe;
}

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so the
// real work is left to the event loop. errno is restored because the interrupted code may be about
// to read it.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // The result can be ignored: if the pipe is full, the bytes already in it will wake the reader
    // anyway.
    [[maybe_unused]] const ssize_t n = ::write(statePipe()[1], &byte, 1);
    errno = saved;
}

} // namespace

std::vector<std::string> MainWindow::uiStateLines() const
{
    const MainWindowLayout& m = layout_;
    std::vector<std::string> lines;
    const QRect g = geometry();
    lines.push_back("window " + std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
                    std::to_string(g.width()) + " " + std::to_string(g.height()));
    const std::optional<std::u16string>& skin = this->skin().skinName();
    lines.push_back("skin " + (skin ? text(*skin) : std::string("builtin")));
    lines.push_back("browse " + std::to_string(m.browseBottom));
    // Hidden panes are listed too, marked 0, with whatever rectangle getPaneRect gives them.
    for (int p = 0; p < mainPaneCount; ++p) {
        const auto pane = static_cast<MainPane>(p);
        lines.push_back("pane " + std::string(mainPaneName(pane)) + " " +
                        (mainPaneShown(pane, m) ? "1 " : "0 ") + rectText(getPaneRect(pane)));
    }
    if (m.browseListsShown) {
        if (m.genreListShown)
            lines.push_back("caption genre " + text(captionText(MainPane::Genre)));
        lines.push_back("caption artist " + text(captionText(MainPane::Artist)));
        if (m.albumListShown)
            lines.push_back("caption album " + text(captionText(MainPane::Album)));
    }
    if (m.sourceTreeShown)
        lines.push_back("caption tree " + text(captionText(MainPane::Tree)));

    for (int i = 0; i < 4; ++i) {
        const std::string name(mainPaneName(kListPanes[i]));
        OwnerDataView* view = lists_[static_cast<size_t>(i)];
        OwnerDataModel* model = models_[static_cast<size_t>(i)];
        // The counts are written for a hidden list as well; its rows are not.
        lines.push_back("count " + name + " " + std::to_string(model->rowCount()));
        lines.push_back("selected " + name + " " +
                        std::to_string(view->selectionModel()->selectedRows().size()));
        if (!view->isVisible())
            continue;
        // rowAt gives -1 where there is no row. At the top that means nothing to list, and the
        // loop condition stops at once; at the bottom it means the rows end early, and the last
        // row is used. Three rows of 20 pixels in a viewport 200 high give -1 at 199, so last
        // becomes 2.
        const int first = view->rowAt(0);
        int last = view->rowAt(view->viewport()->height() - 1);
        if (last < 0)
            last = model->rowCount() - 1;
        for (int row = std::max(first, 0); first >= 0 && row <= last; ++row) {
            std::string cells;
            for (int c = 0; c < model->columnCount(); ++c) {
                if (view->isColumnHidden(c))
                    continue;
                if (c > 0)
                    cells += " | ";
                cells += text(model->index(row, c).data().toString());
            }
            const QColor colour =
                model->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
            // The y is in the window's coordinates, like the pane rectangles, so a row scrolled
            // partly out can start above its pane.
            const int y =
                view->viewport()->mapTo(this, QPoint(0, view->rowViewportPosition(row))).y();
            const bool selected = view->selectionModel()->isRowSelected(row, {});
            lines.push_back("row " + name + " " + std::to_string(row) + " " +
                            (selected ? "1 " : "0 ") + colour.name().toStdString() + " " +
                            std::to_string(y) + " " + std::to_string(view->rowHeight(row)) + " " +
                            cells);
        }
    }
    // the tree: its nodes in visual order, those on screen
    int treeCount = 0;
    // indexBelow steps through the nodes that are unfolded, on screen or not; children of a folded
    // node are not counted.
    for (QModelIndex index = tree_->model()->index(0, 0); index.isValid();
         index = tree_->indexBelow(index))
        ++treeCount;
    lines.push_back("count tree " + std::to_string(treeCount));
    lines.push_back("selected tree " +
                    std::to_string(tree_->selectionModel()->selectedRows().size()));
    if (tree_->isVisible()) {
        int row = 0;
        // One colour serves all nodes, taken from the skin's settings and not from the model as
        // for the list rows.
        const std::string colour =
            toQColor(this->skin().settings().listTextColour).name().toStdString();
        for (QModelIndex index = tree_->model()->index(0, 0); index.isValid();
             index = tree_->indexBelow(index), ++row) {
            const QRect r = tree_->visualRect(index);
            // The row number still advances for a skipped node, since the loop header counts it,
            // so numbers stay positions in the whole tree. QRect's bottom is inclusive: a node 20
            // high at top -20 ends at -1 and is skipped, while one at -19 still shows a line and
            // is kept.
            if (r.bottom() < 0 || r.top() >= tree_->viewport()->height())
                continue;
            const int y = tree_->viewport()->mapTo(this, r.topLeft()).y();
            const bool selected = tree_->selectionModel()->isSelected(index);
            lines.push_back("row tree " + std::to_string(row) + " " + (selected ? "1 " : "0 ") +
                            colour + " " + std::to_string(y) + " " + std::to_string(r.height()) +
                            " " + text(index.data().toString()));
        }
    }

    for (int i = 0; i < kMainButtonCount; ++i) {
        const CustomButtonRecord& record = buttons().customButtons[static_cast<size_t>(i)];
        // A button without a window gets an empty rectangle and is written as 0 0 0 0. The far
        // edges are computed as left plus width because QRect's right() is one less: for x 10 and
        // width 20 it gives 29, where the edge is 30.
        const QRect r = record.window ? record.window->geometry() : QRect();
        lines.push_back("button " + std::to_string(i) + " " +
                        std::to_string(buttons().buttonStates[static_cast<size_t>(i)]) + " " +
                        (record.enabled ? "1 " : "0 ") +
                        (record.window && record.window->isVisible() ? "1 " : "0 ") +
                        rectText({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}));
    }
    // the keyboard's pane and the text typed into a list
    constexpr MainPane kNotifyPanes[5] = {MainPane::Genre, MainPane::Artist, MainPane::Album,
                                          MainPane::Song, MainPane::Tree};
    // The focused pane's enum value is the index into kNotifyPanes, so that array must keep the
    // order of NotifyPane.
    if (const std::optional<NotifyPane> focused = focusedPane())
        lines.push_back("focus " +
                        std::string(mainPaneName(kNotifyPanes[static_cast<int>(*focused)])));
    const int target = typeAhead_.target();
    if (!typeAhead_.text().empty() && target >= 0) {
        const MainPane pane = typeAheadPane(target);
        lines.push_back("typeahead " + std::string(mainPaneName(pane)) + " " +
                        text(typeAhead_.text()));
    }
    lines.push_back("mixinfo " + text(mixInfo_->title()) + " | " + text(mixInfo_->summary()));
    lines.push_back("status " + text(status_->title()));
    // what the commands opened over the window: a popup menu, a message dialog
    for (std::string& line : commandStateLines(messages_))
        lines.push_back(std::move(line));
    // a drag over the window: the insertion mark, the highlighted tree node
    for (std::string& line : dropStateLines(*this))
        lines.push_back(std::move(line));
    return lines;
}

// True only when the file could be opened and the commit succeeded.
bool MainWindow::writeUiState(const std::string& path) const
{
    SavingFile file;
    if (!file.open(path))
        return false;
    for (const std::string& line : uiStateLines()) {
        file.write(line);
        file.write("\n");
    }
    return file.commit();
}

// Does nothing unless the environment variable names a path. A second call returns early as well,
// so the first window watched keeps the signal.
void watchUiStateSignal(MainWindow& window)
{
    const char* path = std::getenv("SONAVIX_UI_STATE");
    int(&selfPipe)[2] = statePipe();
    if (!path || !*path || selfPipe[0] >= 0)
        return;
    // The pipe must exist before the handler is installed, as the handler writes to it. O_NONBLOCK
    // keeps the handler from blocking and lets the draining loop end when the pipe is empty;
    // O_CLOEXEC keeps the pipe out of programs started later.
    if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted where the system supports it, rather
    // than failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    auto* notifier = new QSocketNotifier(selfPipe[0], QSocketNotifier::Read, &window);
    // A copy is kept, since the text getenv points to may change when the environment does.
    const std::string target = path;
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, target] {
        char bytes[64];
        // The pipe is emptied first, or the notifier would fire again for the same bytes; several
        // signals arriving close together lead to one write.
        while (::read(statePipe()[0], bytes, sizeof bytes) > 0) {
        }
        window.writeUiState(target);
    });
}

} // namespace sonavix
