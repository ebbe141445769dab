#include "skin/Skin.h"
#include "skin/SkinnedWindow.h"
#include "tests/support/TempDir.h"

#include <QMouseEvent>
#include <QTest>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

class Window : public SkinnedWindow {
public:
    explicit Window(Skin& skin) : SkinnedWindow(skin, true, true) {}
    int closes = 0;
    int minimises = 0;
    bool clamp = false;

protected:
    void closeBoxClicked() override { ++closes; }
    void minimizeBoxClicked() override { ++minimises; }
    Rect adjustDragRect(const Rect& r, DragMode mode) override
    {
        if (!clamp || mode != DragMode::Move)
            return r;
        return {std::max(r.left, 0), r.top, std::max(r.left, 0) + r.width(), r.bottom};
    }
};

void send(QWidget* w, QEvent::Type type, QPoint at, QPoint global, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class SkinnedWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
        window_.setGeometry(100, 100, 600, 480);
        window_.show();
    }

    // A click in client coordinates, the screen position worked out from the geometry.
    void click(QPoint at)
    {
        const QPoint global = window_.geometry().topLeft() + at;
        send(&window_, QEvent::MouseButtonPress, at, global, Qt::LeftButton);
        send(&window_, QEvent::MouseButtonRelease, at, global, Qt::NoButton);
        QApplication::processEvents();
    }

    test::TempDir program_;
    Skin skin_;
    Window window_{skin_};
};

TEST_F(SkinnedWindowTest, BoxesAnswerOnTheirEdgesToo)
{
    // close box (580, 5)-(587, 12), minimise box (567, 6)-(575, 11) at the default metrics
    click({587, 12});
    click({580, 5});
    EXPECT_EQ(window_.closes, 2);
    click({575, 11});
    EXPECT_EQ(window_.minimises, 1);
    click({588, 12});
    click({576, 8});
    EXPECT_EQ(window_.closes, 2);
    EXPECT_EQ(window_.minimises, 1);
    EXPECT_EQ(window_.geometry(), QRect(100, 100, 600, 480));
}

TEST_F(SkinnedWindowTest, DraggingMovesOrSizesThroughTheHook)
{
    const QPoint press(300, 200);
    const QPoint global(400, 300);
    send(&window_, QEvent::MouseButtonPress, press, global, Qt::LeftButton);
    send(&window_, QEvent::MouseMove, press, global + QPoint(30, -20), Qt::LeftButton);
    EXPECT_EQ(window_.geometry(), QRect(130, 80, 600, 480));
    window_.clamp = true;
    send(&window_, QEvent::MouseMove, press, global + QPoint(-500, 10), Qt::LeftButton);
    EXPECT_EQ(window_.geometry(), QRect(0, 110, 600, 480));
    send(&window_, QEvent::MouseButtonRelease, press, global, Qt::NoButton);
    // after the release, moves are moves
    send(&window_, QEvent::MouseMove, press, global + QPoint(50, 50), Qt::NoButton);
    EXPECT_EQ(window_.geometry(), QRect(0, 110, 600, 480));

    // the sizing grip moves the right and bottom edges
    const QPoint grip(595, 475);
    const QPoint gripGlobal = window_.geometry().topLeft() + grip;
    send(&window_, QEvent::MouseButtonPress, grip, gripGlobal, Qt::LeftButton);
    send(&window_, QEvent::MouseMove, grip, gripGlobal + QPoint(40, 30), Qt::LeftButton);
    send(&window_, QEvent::MouseButtonRelease, grip, gripGlobal, Qt::NoButton);
    EXPECT_EQ(window_.geometry(), QRect(0, 110, 640, 510));
}

TEST_F(SkinnedWindowTest, OutlineFollowsSizeAndSkin)
{
    EXPECT_EQ(window_.outline().bounds(), (Rect{0, 0, 600, 480}));
    EXPECT_FALSE(window_.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(window_.mask().contains(QPoint(300, 0)));
    window_.resize(300, 200);
    EXPECT_EQ(window_.outline().bounds(), (Rect{0, 0, 300, 200}));
    EXPECT_FALSE(window_.mask().contains(QPoint(299, 199)));
}

} // namespace
} // namespace sonavix
