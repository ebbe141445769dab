#include "dialogs/AutoTagsPanel.h"
#include "dialogs/TagEditorPanel.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tags/MediaFile.h"
#include "tags/MediaFileFactory.h"
#include "tests/dialogs/AutoTagsFixture.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;

class AutoTagsPanelTest : public AutoTagsFixture {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
    }

    QRect cell(AutoTagsPanel& panel, int row, int column) const
    {
        return panel.list()->visualRect(panel.list()->model()->index(row, column));
    }

    TempDir program_;
    Skin skin_;
    MessageDialog messages_{skin_};
};

TEST_F(AutoTagsPanelTest, MarkEditSortDeleteAndOk)
{
    Song* a = addTagged("Ann/01 - One.mp3", "x", "y", "z", 1);
    Song* b = addTagged("Bob/02 - Two.mp3", "x", "y", "z", 2);
    AutoTagsPanel panel(skin_, messages_, autoTags);
    panel.open(nullptr, {a, b}, {}, AutoTagsMode::Tags);
    ASSERT_TRUE(panel.isOpen());
    EXPECT_EQ(panel.width(), 800);
    EXPECT_EQ(panel.listContainer()->objectName(), "auto_tags_panel");
    EXPECT_FALSE(panel.buttons().isEnabled(69));
    EXPECT_FALSE(panel.buttons().isEnabled(67));

    // typed into the box that holds the focus, as the keyboard does: the box hands the keys
    // to its line edit
    panel.patternBox()->setFocus();
    QTest::keyClicks(panel.patternBox(), "%artist/%0t - %title");
    EXPECT_TRUE(panel.buttons().isEnabled(69));
    QTest::keyClick(panel.patternBox(), Qt::Key_Return);
    // Artist and title of each song; track numbers agree.
    ASSERT_EQ(autoTags.proposals().size(), 4u);
    EXPECT_THAT(settings.tagPatternHistory, ElementsAre(u"%artist/%0t - %title"));
    EXPECT_TRUE(panel.buttons().isEnabled(67));
    EXPECT_FALSE(panel.buttons().isEnabled(63));

    // Space clears the marks of the selected row; the header sorts unchecked first.
    panel.list()->selectRow(3);
    QTest::keyClick(panel.list(), Qt::Key_Space);
    EXPECT_FALSE(autoTags.proposals()[3].checked);
    EXPECT_TRUE(panel.buttons().isEnabled(63));
    const QPoint applyHeader = panel.list()->horizontalHeader()->rect().topLeft() + QPoint(20, 5);
    QTest::mouseClick(panel.list()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      applyHeader);
    EXPECT_EQ(autoTags.sortColumn(), kColumnApply);
    EXPECT_FALSE(autoTags.proposals()[0].checked);
    // The selection followed its row.
    EXPECT_THAT(panel.selectedRows(), ElementsAre(0));

    // Delete drops the row; nothing else changes.
    QTest::keyClick(panel.list(), Qt::Key_Delete);
    ASSERT_EQ(autoTags.proposals().size(), 3u);
    EXPECT_EQ(panel.list()->model()->rowCount(), 3);

    // A double-click edits "New Value" in place; other cells do not edit.
    const int artistRow = autoTags.proposals()[0].field == SongField::Artist ? 0 : 1;
    const QPoint newValue = cell(panel, artistRow, kColumnNewValue).center();
    QTest::mousePress(panel.list()->viewport(), Qt::LeftButton, {}, newValue);
    QTest::mouseRelease(panel.list()->viewport(), Qt::LeftButton, {}, newValue);
    QTest::mouseDClick(panel.list()->viewport(), Qt::LeftButton, {}, newValue);
    auto* editor = panel.list()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Zed");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the edit by a queued call
    EXPECT_EQ(autoTags.proposals()[static_cast<size_t>(artistRow)].newValue, u"Zed");
    EXPECT_FALSE(panel.list()->model()->flags(panel.list()->model()->index(0, kColumnOldValue)) &
                 Qt::ItemIsEditable);

    const std::u16string zedSong = autoTags.proposals()[static_cast<size_t>(artistRow)].path;
    panel.buttons().buttonCommand(65);
    EXPECT_FALSE(panel.isOpen());
    Song* edited = zedSong == a->fullPath() ? a : b;
    ASSERT_EQ(refreshed.size(), 1u);
    auto mf = createMediaFile(edited->fullPath(), false);
    ASSERT_TRUE(mf);
    EXPECT_EQ(mf->getArtist(), u"Zed");
}

TEST_F(AutoTagsPanelTest, FileModeOpensWithItsPatternAndSourceToggles)
{
    Song* a = addTagged("a.mp3", "One", "Ann", "z");
    settings.filePatternHistory = {u"%artist - %title"};
    AutoTagsPanel panel(skin_, messages_, autoTags);
    panel.open(nullptr, {a}, {}, AutoTagsMode::Files);
    EXPECT_EQ(panel.patternBox()->currentText(), "%artist - %title");
    EXPECT_EQ(panel.list()->model()->columnCount(), 3);
    ASSERT_EQ(autoTags.proposals().size(), 1u);
    EXPECT_FALSE(panel.buttons().button(63));
    panel.buttons().buttonCommand(66);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(a->fullPath(), path("a.mp3"));

    panel.open(nullptr, {a}, {}, AutoTagsMode::Tags);
    EXPECT_FALSE(panel.sourceBox()->isVisible());
    panel.toggleSource();
    EXPECT_TRUE(panel.sourceBox()->isVisible());
    EXPECT_TRUE(settings.showSource);
    panel.resize(300, 100);
    panel.buttons().buttonCommand(66);
}

TEST_F(AutoTagsPanelTest, AdvancedInTheTagEditorOpensThePanel)
{
    Song* a = addTagged("a.mp3", "One", "Ann", "z");
    TagEditorPanel editor(skin_, messages_, model);
    AutoTagsPanel panel(skin_, messages_, autoTags);
    connectTagEditor(editor, panel);
    ASSERT_TRUE(editor.open(nullptr, {a}, false));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        seen = panel.isOpen() && autoTags.mode() == AutoTagsMode::Tags &&
               autoTags.songs() == std::vector<Song*>{a};
        panel.cancel();
    });
    editor.openAdvanced();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(panel.isOpen());
    editor.cancel();
}

} // namespace
} // namespace sonavix::test
