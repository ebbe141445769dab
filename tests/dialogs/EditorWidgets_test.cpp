/*
 * Drives the tag editor panel and the filter editor as live Qt widgets, with simulated clicks and
 * key strokes, then compares the widgets and the stored songs or filter with what was typed. Both
 * tests share a Skin that SetUp applies before the test body builds its editor. Each one opens the
 * editor, edits through its controls and ends with a numbered button command; the stored results
 * are read after that command.
 */
#include "dialogs/FilterEditor.h"
#include "dialogs/TagEditorPanel.h"
#include "library/SongField.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tests/dialogs/TagEditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

class EditorWidgets : public TagEditorFixture {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
    }

    TempDir program_;
    Skin skin_;
    // Takes skin_ at construction, so it must stay declared below it: members are built in
    // declaration order.
    MessageDialog messages_{skin_};
};

TEST_F(EditorWidgets, TagEditorTypedTitleIsSavedByOk)
{
    Song* a = addSong("a.mp3", "Alpha", "Ann");
    Song* b = addSong("b.mp3", "Beta", "Bob");
    TagEditorPanel panel(skin_, messages_, model);
    ASSERT_TRUE(panel.open(nullptr, {a, b}, false));
    EXPECT_EQ(panel.width(), panel.layout().width);
    EXPECT_EQ(panel.list()->selectionModel()->selectedRows().size(), 2);
    ASSERT_TRUE(panel.checkBox(kTagArtist)->isVisible());
    // With both songs selected the box stays locked until its check box is ticked; button 62 waits
    // for the same tick.
    EXPECT_FALSE(panel.valueBox(kTagArtist)->isEnabled());
    ASSERT_TRUE(panel.buttons().button(62));
    EXPECT_FALSE(panel.buttons().isEnabled(62));

    QTest::mouseClick(panel.checkBox(kTagArtist), Qt::LeftButton);
    EXPECT_TRUE(panel.valueBox(kTagArtist)->isEnabled());
    EXPECT_TRUE(panel.buttons().isEnabled(62));
    auto* artist = static_cast<QLineEdit*>(panel.valueBox(kTagArtist));
    artist->selectAll();
    QTest::keyClicks(artist, "Cleo");

    // Narrows the selection to b alone. The artist typed for both songs has to survive this, as a
    // must end with Cleo although its row is not selected again.
    panel.list()->selectRow(1);
    auto* title = static_cast<QLineEdit*>(panel.valueBox(kTagTitle));
    EXPECT_EQ(title->text(), "Beta");
    EXPECT_TRUE(title->isEnabled());
    title->selectAll();
    QTest::keyClicks(title, "Gamma");
    QTest::keyClick(panel.list(), Qt::Key_Escape);
    EXPECT_TRUE(model.selectedRows().empty());
    EXPECT_FALSE(title->isEnabled());
    EXPECT_TRUE(panel.isOpen());
    panel.buttons().buttonCommand(60);
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(a->artist ? a->artist->name : u"", u"Cleo");
    EXPECT_EQ(b->title, u"Gamma");
}

TEST_F(EditorWidgets, FilterEditorRowsFollowTheModel)
{
    FilterEditorModel editorModel(client);
    auto filter = std::make_unique<SongFilter>();
    filter->name = u"Mine";
    SongFilter* made = filter.get();
    editorModel.openNew(std::move(filter));
    FilterEditor editor(skin_, editorModel);
    editor.open(nullptr);
    ASSERT_EQ(editor.rowControls().size(), 1u);
    EXPECT_EQ(editor.height(), editorModel.height(skin_.settings().margin));
    const int oneRow = editor.height();
    editor.buttons().buttonCommand(55);
    EXPECT_EQ(editor.height(), oneRow + 30);
    auto& row = editor.rowControls()[1];
    const auto& offered = editorModel.offeredFields();
    // The combo box index is the position in offeredFields, not the field number.
    const int year = static_cast<int>(
        std::find(offered.begin(), offered.end(), fieldNumber(SongField::Year)) - offered.begin());
    row.field->setCurrentIndex(year);
    // QComboBox emits activated for a user's choice only, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit row.field->activated(year);
    emit editor.rowControls()[1].op->activated(4);
    EXPECT_TRUE(editor.rowControls()[1].value2->isVisibleTo(&editor));
    QTest::keyClicks(editor.rowControls()[1].value, "1990");
    QTest::keyClicks(editor.rowControls()[1].value2, "1999");
    editor.nameEdit()->selectAll();
    QTest::keyClicks(editor.nameEdit(), "Library");
    editor.buttons().buttonCommand(57);
    EXPECT_EQ(editor.result(), 1);
    // The typed name Library is not free, so the filter is stored as Library 2; made still points
    // to the same object, now owned by the library.
    ASSERT_EQ(library->findFilter(u"Library 2"), made);
    EXPECT_THAT(made->rules(),
                testing::ElementsAre(SongFilter::Rule{SongField::Album, 0, u"", u""},
                                     SongFilter::Rule{SongField::Year, 4, u"1990", u"1999"}));
}

} // namespace
} // namespace sonavix::test
