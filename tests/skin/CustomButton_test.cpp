#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "tests/support/TempDir.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <gmock/gmock.h>
#include <memory>
#include <sstream>

namespace sonavix {
namespace {

class CustomButtonTest : public testing::Test {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
        setLogPath(utf8ToWide((program_.path() / "log.txt").string()));
        layout_.clientWidth = 600;
        layout_.clientHeight = 480;
        measureMenuCaptions(layout_, skin_);
        board_.setMainWindowLayout(&layout_);
        board_.buttonOwners.messageDialog = {600, 480};
        owner_ = std::make_unique<QWidget>();
        owner_->resize(600, 480);
    }

    void TearDown() override
    {
        owner_.reset();
        setLogPath({});
    }

    CustomButton* make(int index)
    {
        board_.setAction(index, [this, index] { activations_.push_back(index); });
        board_.create(index, owner_.get());
        return board_.button(index);
    }

    int state(int index) const { return board_.buttonStates[static_cast<size_t>(index)]; }

    // A pointer move as the window system delivers it, with the buttons held.
    static void moveTo(CustomButton* button, QPoint at, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(button, &move);
    }

    std::string log() const
    {
        std::ifstream in(program_.path() / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempDir program_;
    Skin skin_;
    MainWindowLayout layout_;
    ButtonBoard board_{skin_};
    std::unique_ptr<QWidget> owner_;
    std::vector<int> activations_;
};

TEST_F(CustomButtonTest, MouseHoverPressMoveOutAndInRelease)
{
    CustomButton* button = make(24);
    owner_->show();
    const QPoint in = button->rect().center();
    const QPoint out(-3, in.y());

    moveTo(button, in);
    EXPECT_EQ(state(24), ButtonHover);
    moveTo(button, QPoint(0, in.y())); // the outermost pixel is outside
    EXPECT_EQ(state(24), ButtonNormal);

    moveTo(button, in);
    QTest::mousePress(button, Qt::LeftButton, {}, in);
    EXPECT_EQ(state(24), ButtonPressed);
    EXPECT_EQ(owner_->focusWidget(), button);
    moveTo(button, out, Qt::LeftButton); // pressed stays pressed, out and back in
    EXPECT_EQ(state(24), ButtonPressed);
    moveTo(button, in, Qt::LeftButton);
    EXPECT_EQ(state(24), ButtonPressed);
    EXPECT_TRUE(activations_.empty());
    QTest::mouseRelease(button, Qt::LeftButton, {}, in);
    QApplication::processEvents();
    EXPECT_THAT(activations_, testing::ElementsAre(24));
    EXPECT_EQ(state(24), ButtonHover);

    // a release away from the button does nothing
    QTest::mousePress(button, Qt::LeftButton, {}, in);
    QTest::mouseRelease(button, Qt::LeftButton, {}, out);
    QApplication::processEvents();
    EXPECT_THAT(activations_, testing::ElementsAre(24));
    EXPECT_EQ(state(24), ButtonNormal);
}

TEST_F(CustomButtonTest, ReturnSpaceAndHotKeyActivateOnce)
{
    CustomButton* button = make(24);
    owner_->show();
    button->setFocus();

    QTest::keyPress(button, Qt::Key_Return);
    EXPECT_EQ(state(24), ButtonPressed);
    EXPECT_TRUE(board_.customButtons[24].returnPressed);
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_EQ(state(24), ButtonNormal);
    EXPECT_FALSE(board_.customButtons[24].returnPressed);

    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(state(24), ButtonPressed);
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(state(24), ButtonNormal);

    button->hotKey();
    EXPECT_EQ(state(24), ButtonNormal);
    EXPECT_THAT(activations_, testing::ElementsAre(24, 24, 24));

    // a Return that went down elsewhere
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_THAT(activations_, testing::ElementsAre(24, 24, 24));
}

TEST_F(CustomButtonTest, DisabledButtonDoesNothing)
{
    CustomButton* button = make(24);
    owner_->show();
    board_.setEnabled(24, false);
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(state(24), ButtonNormal);
    QTest::keyRelease(button, Qt::Key_Space);
    QTest::keyPress(button, Qt::Key_Return);
    EXPECT_TRUE(board_.customButtons[24].returnPressed);
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_FALSE(board_.customButtons[24].returnPressed);
    const QPoint in = button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, in);
    button->hotKey();
    EXPECT_TRUE(activations_.empty());
}

// What a mouse chooses runs from the event loop once the mouse event is done, with the button's
// hover grab let go: a dialog the command opens then gets the clicks. A key runs it at once.
TEST_F(CustomButtonTest, MouseChosenCommandsRunAfterTheEventWithoutAGrab)
{
    for (const int index : {24, 5}) {
        SCOPED_TRACE(index);
        CustomButton* button = make(index);
        std::vector<QWidget*> grabbers;
        board_.setAction(index, [&] {
            activations_.push_back(index);
            grabbers.push_back(QWidget::mouseGrabber());
        });
        owner_->show();
        const QPoint in = button->rect().center();
        moveTo(button, in);
        ASSERT_EQ(QWidget::mouseGrabber(), button);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, in, button->mapToGlobal(in), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
        EXPECT_TRUE(activations_.empty());
        moveTo(button, in); // the pointer still over the button takes the mouse again
        QApplication::processEvents();
        EXPECT_THAT(activations_, testing::ElementsAre(index));
        EXPECT_THAT(grabbers, testing::ElementsAre(nullptr));
        activations_.clear();
        button->hotKey();
        EXPECT_THAT(activations_, testing::ElementsAre(index));
        activations_.clear();
        board_.setAction(index, {});
    }
}

TEST_F(CustomButtonTest, MenuButtonActsOnPress)
{
    CustomButton* file = make(5);
    owner_->show();
    const QPoint in = file->rect().center();
    QTest::mousePress(file, Qt::LeftButton, {}, in);
    EXPECT_NE(owner_->focusWidget(), file);
    QApplication::processEvents();
    EXPECT_THAT(activations_, testing::ElementsAre(5));
    QTest::mouseRelease(file, Qt::LeftButton, {}, in);
    QApplication::processEvents();
    EXPECT_THAT(activations_, testing::ElementsAre(5));
    // Return and Space are not a menu button's
    file->setFocus();
    QTest::keyClick(file, Qt::Key_Space);
    QTest::keyClick(file, Qt::Key_Return);
    EXPECT_THAT(activations_, testing::ElementsAre(5));
    EXPECT_FALSE(board_.customButtons[5].returnPressed);
}

TEST_F(CustomButtonTest, CreatingEnablingAndHiding)
{
    board_.setEnabled(30, false);
    EXPECT_THAT(log(),
                testing::HasSubstr("FIREWALL: Trying to enable/disable uninitialized button"));
    EXPECT_TRUE(board_.customButtons[30].enabled);

    CustomButton* play = make(buttonIndex(MainButton::Play));
    board_.create(buttonIndex(MainButton::Play), owner_.get());
    EXPECT_EQ(board_.customButtons[buttonIndex(MainButton::Play)].window, play);
    const Rect r = getButtonRect(buttonIndex(MainButton::Play), board_.geometry());
    EXPECT_EQ(play->geometry(), QRect(r.left, r.top, r.width(), r.height()));
    EXPECT_EQ(play->size(), QSize(48, 32)); // the built-in picture's size

    // AudioTron without its option and Crateful while not offered exist but are not shown
    CustomButton* audioTron = make(buttonIndex(MainButton::AudioTron));
    CustomButton* crateful = make(buttonIndex(MainButton::Crateful));
    owner_->show();
    EXPECT_TRUE(play->isVisible());
    EXPECT_FALSE(audioTron->isVisible());
    EXPECT_FALSE(crateful->isVisible());

    // a window gone with its owner is made anew
    owner_ = std::make_unique<QWidget>();
    EXPECT_EQ(board_.customButtons[buttonIndex(MainButton::Play)].window, nullptr);
    EXPECT_NE(make(buttonIndex(MainButton::Play)), nullptr);
}

TEST_F(CustomButtonTest, PicturesFollowStateAndEnabling)
{
    CustomButton* play = make(buttonIndex(MainButton::Play));
    CustomButton* dialog = make(24);
    owner_->show();
    const auto look = [this](CustomButton* b, int s) {
        board_.buttonStates[static_cast<size_t>(b->index())] = s;
        return b->grab().toImage();
    };
    const QImage normal = look(play, ButtonNormal);
    const QImage over = look(play, ButtonHover);
    const QImage down = look(play, ButtonPressed);
    EXPECT_EQ(normal, skin_.picture(skinElement("btn_play")).convertToFormat(normal.format()));
    EXPECT_EQ(over, skin_.picture(skinElement("btn_play_over")).convertToFormat(over.format()));
    EXPECT_EQ(down, skin_.picture(skinElement("btn_play_down")).convertToFormat(down.format()));
    board_.setEnabled(buttonIndex(MainButton::Play), false);
    const QImage inactive = look(play, ButtonPressed);
    EXPECT_EQ(inactive,
              skin_.picture(skinElement("btn_play_inact")).convertToFormat(inactive.format()));

    // a pressed dialog button uses the pressed picture, unless it is disabled
    const QPoint middle(10, 3);
    const QColor pressed = look(dialog, ButtonPressed).pixelColor(middle);
    const QColor plain = look(dialog, ButtonNormal).pixelColor(middle);
    EXPECT_NE(pressed, plain);
    board_.setEnabled(24, false);
    EXPECT_EQ(look(dialog, ButtonPressed).pixelColor(middle), plain);
}

TEST_F(CustomButtonTest, LeavingResetsTheOtherButtonsOfTheWindowInFront)
{
    make(buttonIndex(MainButton::Play));
    make(buttonIndex(MainButton::Back));
    owner_->show();
    board_.buttonStates[buttonIndex(MainButton::Play)] = ButtonHover;
    board_.buttonStates[buttonIndex(MainButton::Back)] = ButtonPressed;
    board_.resetHover(buttonIndex(MainButton::Play));
    EXPECT_EQ(state(buttonIndex(MainButton::Play)), ButtonHover);
    EXPECT_EQ(state(buttonIndex(MainButton::Back)), ButtonNormal);

    // with a dialog in front, only its buttons are reset
    make(24);
    board_.buttonStates[24] = ButtonHover;
    board_.buttonStates[buttonIndex(MainButton::Back)] = ButtonHover;
    board_.resetHover(-1);
    EXPECT_EQ(state(24), ButtonNormal);
    EXPECT_EQ(state(buttonIndex(MainButton::Back)), ButtonHover);
}

TEST(ToolTips, WrapAt400Pixels)
{
    const QFont font("DejaVu Sans", 9);
    const QString text = QString::fromStdU16String(
        std::u16string(buttonToolTip(buttonIndex(MainButton::Crateful), 1)));
    const QString wrapped = wrapToolTip(text, font, 400);
    const QStringList lines = wrapped.split('\n');
    EXPECT_GE(lines.size(), 3);
    const QFontMetrics metrics(font);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 400) << line.toStdString();
    EXPECT_EQ(QString(wrapped).replace('\n', ' ').simplified(),
              QString(text).replace('\n', ' ').simplified());
    EXPECT_EQ(wrapToolTip("short", font, 400), "short");
}

} // namespace
} // namespace sonavix
