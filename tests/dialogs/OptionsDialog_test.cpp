/*
 * Exercises the options dialog as a real widget on top of OptionsModel: which controls and buttons
 * show on a page, how clicks and typing reach the model, and how OK and Escape end it. A test may
 * store the opening page in the preferences, then opens the dialog, finds controls by id and sends
 * Qt events to them. The dialog, the model and the test share one client, so results are read from
 * the client or from options.result().
 */
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/Mixes.h"
#include "controller/Preferences.h"
#include "dialogs/OptionsDialog.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "tests/dialogs/TagEditorFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

class OptionsWidgets : public TagEditorFixture {
protected:
    // The dialog is built before SetUp applies the skin, so tests may open it only from their
    // bodies. The empty hook takes the place of saving, so OK can call it without writing
    // preferences.
    OptionsWidgets() : options(client, watches), dialog(skin_, options)
    {
        options.hooks.savePreferences = [] {};
    }
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
    }

    TempDir program_;
    Skin skin_;
    FolderWatchList watches;
    OptionsModel options;
    OptionsDialog dialog;
};

TEST_F(OptionsWidgets, OpensOnTheStoredPageFourHundredHigh)
{
    // Read at opening, so it has to be set before open.
    client.preferencesFile().preferences().layout.currentOptionsPage = kPageShuffle;
    dialog.open(nullptr);
    EXPECT_EQ(dialog.height(), 400);
    EXPECT_GE(dialog.width(), 400);
    EXPECT_EQ(dialog.chooser()->count(), 9);
    EXPECT_EQ(dialog.chooser()->currentItem()->text(), "Shuffle");
    EXPECT_TRUE(dialog.widget(kIdSmooth)->isVisible());
    EXPECT_FALSE(dialog.widget(kIdTracks)->isVisible());
    ASSERT_TRUE(dialog.buttons().button(36));
    EXPECT_TRUE(dialog.buttons().button(36)->isVisible());
    // On this page button 38 may be missing or just hidden; both pass.
    EXPECT_FALSE(dialog.buttons().button(38) && dialog.buttons().button(38)->isVisible());

    // A click on a blank part of the chooser keeps the page.
    QTest::mouseClick(dialog.chooser()->viewport(), Qt::LeftButton, {},
                      QPoint(5, dialog.chooser()->viewport()->height() - 2));
    EXPECT_EQ(dialog.chooser()->currentItem()->text(), "Shuffle");

    // Row 2 is the Mix page. The new page goes into the preferences at once, without OK.
    dialog.chooser()->setCurrentRow(2);
    EXPECT_EQ(client.preferencesFile().preferences().layout.currentOptionsPage, kPageMix);
    EXPECT_TRUE(dialog.widget(kIdTracks)->isVisible());
    EXPECT_TRUE(dialog.buttons().button(38)->isVisible());
}

TEST_F(OptionsWidgets, ClicksGoThroughTheModelAndOkApplies)
{
    dialog.open(nullptr);
    auto* megabytes = static_cast<QRadioButton*>(dialog.widget(kIdMegabytes));
    QTest::mouseClick(megabytes, Qt::LeftButton);
    EXPECT_TRUE(megabytes->isChecked());
    // The two radios exclude each other, so choosing one has to clear the other on screen as well.
    EXPECT_FALSE(static_cast<QRadioButton*>(dialog.widget(kIdTracks))->isChecked());
    auto* size = static_cast<QLineEdit*>(dialog.widget(kIdMixSize));
    size->selectAll();
    QTest::keyClicks(size, "30");
    // Command 36 is OK, which closes the dialog with result 1 and writes the mix settings to the
    // client.
    dialog.buttons().buttonCommand(36);
    EXPECT_EQ(options.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(client.mixes().mix().sizeUnit.load(), MixUnit::kMegabytes);
    EXPECT_EQ(client.mixes().mix().size.load(), 30);
}

TEST_F(OptionsWidgets, ServerPageFieldsFollowTheProxyBoxAndTheCloseBoxCancels)
{
    client.preferencesFile().preferences().layout.currentOptionsPage = kPageServer;
    dialog.open(nullptr);
    auto* host = static_cast<QLineEdit*>(dialog.widget(kIdHost));
    EXPECT_FALSE(host->isEnabled());
    // A box takes clicks on its mark and caption only.
    QTest::mouseClick(dialog.widget(kIdProxy), Qt::LeftButton, {},
                      QPoint(6, dialog.widget(kIdProxy)->height() / 2));
    EXPECT_TRUE(host->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.widget(kIdPassword))->echoMode(), QLineEdit::Password);
    // Escape ends the dialog like Cancel, with result 2.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(options.result(), 2);
    EXPECT_FALSE(dialog.isVisible());
}

// The Services page shows the key that remote programs send, for copying, never for editing.
TEST_F(OptionsWidgets, ServicesPageShowsTheKeyToCopy)
{
    client.preferencesFile().preferences().layout.currentOptionsPage = kPageServices;
    dialog.open(nullptr);
    auto* key = static_cast<QLineEdit*>(dialog.widget(kIdServicesKey));
    ASSERT_NE(key, nullptr);
    const QString value = QString::fromStdString(client.servicesServer().settings().key.value());
    ASSERT_EQ(value.size(), 32);
    EXPECT_TRUE(key->isVisible());
    // Enabled and read-only together: a disabled field would refuse the selecting and copying
    // tested below, an editable one would take the typed x.
    EXPECT_TRUE(key->isEnabled());
    EXPECT_TRUE(key->isReadOnly());
    EXPECT_EQ(key->text(), value);
    QTest::keyClicks(key, "x");
    EXPECT_EQ(key->text(), value);
    key->selectAll();
    key->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
    // It does not overlap the page's other controls or its buttons.
    const QRect keyRect = key->geometry();
    for (const int id :
         {int(kIdServicesPort), kIdServiceBase + 0, kIdServiceBase + 1, kIdServiceBase + 2}) {
        // An id without a widget is skipped, so the check covers the controls that exist.
        if (QWidget* other = dialog.widget(id)) {
            EXPECT_FALSE(keyRect.intersects(other->geometry())) << id;
        }
    }
    for (const int button : {OptionsServerButton, OptionsShowServicesButton})
        EXPECT_FALSE(keyRect.intersects(dialog.buttons().button(button)->geometry())) << button;
}

} // namespace
} // namespace sonavix::test
