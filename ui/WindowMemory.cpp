/*
 * Carries the main window's place, size, divider and pane switches between the stored preferences
 * and the live window. One function copies stored values into the window and picks a visible place
 * for it. The other installs two callbacks on the preferences that read the window back at saving
 * time. Both use the window's own windowX, windowY, windowWidth and windowHeight fields, which are
 * separate from its actual geometry.
 */
#include "ui/WindowMemory.h"

#include "controller/Preferences.h"
#include "ui/MainWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace sonavix {

namespace {

// A partial overlap is enough, so a window hanging half off a screen keeps its place.
bool onSomeScreen(const QRect& place)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(place))
            return true;
    }
    return false;
}

} // namespace

void applyStoredLayout(const StoredLayout& stored, MainWindow& window)
{
    // a size below the minimum is raised when the window is made
    if (stored.windowWidth > 0)
        window.windowWidth = stored.windowWidth;
    // Zero or a negative size counts as not stored and leaves the window's own default.
    if (stored.windowHeight > 0)
        window.windowHeight = stored.windowHeight;
    MainWindowLayout& m = window.layout();
    m.browseBottom = stored.browseBottom;
    m.genreListShown = stored.genreListShown;
    m.albumListShown = stored.albumListShown;
    m.songPictureShown = stored.songPictureShown;
    m.sourceTreeShown = stored.sourceTreeShown;

    const bool placed =
        stored.windowX != StoredLayout::kUnplaced && stored.windowY != StoredLayout::kUnplaced;
    // Built from the window's size rather than the stored one, so the sizes above must be set
    // first.
    const QRect place(stored.windowX, stored.windowY, window.windowWidth, window.windowHeight);
    if (placed && onSomeScreen(place)) {
        window.windowX = stored.windowX;
        window.windowY = stored.windowY;
        return;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    // The screen's origin is added because a primary screen need not start at 0,0. With the 1024
    // by 768 fallback, an 800 by 600 window lands at 112,84.
    window.windowX = screen.x() + (screen.width() - window.windowWidth) / 2;
    window.windowY = screen.y() + (screen.height() - window.windowHeight) / 2;
}

void measureLayoutWhenSaving(Preferences& preferences, MainWindow& window)
{
    // The callbacks may outlive the window; the guarded pointer turns null when it is destroyed,
    // and each callback checks it before use.
    const QPointer<MainWindow> shown(&window);
    preferences.measureMainWindow = [shown]() -> std::optional<WindowRect> {
        if (!shown || !shown->isVisible() || shown->isMinimized())
            return std::nullopt;
        const QRect g = shown->geometry();
        return WindowRect{g.x(), g.y(), g.width(), g.height()};
    };
    // With the window gone this returns early and leaves the stored layout as it was.
    preferences.measureWindowLayout = [shown](StoredLayout& stored) {
        if (!shown)
            return;
        // the place a minimised window remembers, written when it cannot be measured
        stored.windowX = shown->windowX;
        stored.windowY = shown->windowY;
        stored.windowWidth = shown->windowWidth;
        stored.windowHeight = shown->windowHeight;
        const MainWindowLayout& m = shown->layout();
        stored.browseBottom = m.browseBottom;
        stored.genreListShown = m.genreListShown;
        stored.albumListShown = m.albumListShown;
        stored.songPictureShown = m.songPictureShown;
        stored.sourceTreeShown = m.sourceTreeShown;
    };
}

} // namespace sonavix
