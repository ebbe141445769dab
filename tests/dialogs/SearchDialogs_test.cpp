/*
 * Drives the search panel, the chooser and the message list as a user would: Qt mouse and key
 * events go to real widgets, and the state they leave is read back. A shared fixture prepares the
 * skin, and a derived fixture for each dialog builds on it and reaches buttons by number. For the
 * panel, callbacks supply the main window, the screen size, the Ctrl state and the search, and log
 * what was called, so outcome and order can both be checked. The panel is opened in its fixture's
 * constructor, whereas the other two dialogs are opened inside the tests.
 */
#include "dialogs/ChooserDialog.h"
#include "dialogs/MessageListDialog.h"
#include "dialogs/SearchPanel.h"
#include "library/Library.h"
#include "library/Song.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "tests/library/SongMaker.h"
#include "tests/skin/ShownButton.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

class SkinnedTest : public testing::Test {
protected:
    SkinnedTest()
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
    }
    // A null point stands for the widget's centre, so the pixel (0, 0) cannot be asked for. Events
    // are processed afterwards so that work queued by the click has run before the caller checks
    // anything.
    static void click(QWidget* widget, QPoint at = {})
    {
        if (at.isNull())
            at = widget->rect().center();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    // A failed ASSERT returns from this helper only; the calling test goes on, with the failure
    // already recorded.
    static void clickButton(int index)
    {
        CustomButton* button = shownButton(index);
        ASSERT_TRUE(button && button->isVisible()) << index;
        click(button);
    }
    // Declared before skin_, so it is destroyed after it and the skin never outlives the folder
    // object it was pointed at.
    TempDir program_;
    Skin skin_;
};

class SearchPanelTest : public SkinnedTest {
protected:
    SearchPanelTest()
    {
        for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
            SongDraft draft;
            draft.title = name;
            draft.artist = std::u16string(u"By ") + name;
            draft.path = std::u16string(u"/m/") + name + u".mp3";
            songs.push_back(addSong(library, draft));
        }
        // Read through the fixture at call time, so a test can press or release Ctrl between
        // clicks by setting the flag.
        panel.ctrlHeld = [this] { return ctrl; };
        panel.mainInnerRect = [] { return Rect{100, 100, 600, 700}; };
        panel.screenSize = [] { return Size{1600, 1000}; };
        // Answers with all three songs whatever text was typed, and takes the kind from the panel.
        // Tests may therefore rely on three rows after a search of songs, but not on any
        // filtering.
        panel.actions.runSearch = [this](bool restrict) {
            calls.push_back(restrict ? "search restrict" : "search");
            SearchResults found;
            found.kind = panel.searchKind();
            found.songs = songs;
            panel.showSearchResults(found);
        };
        panel.actions.showSelection = [this] { calls.push_back("add"); };
        panel.actions.showSelectionOnly = [this] { calls.push_back("replace"); };
        panel.open(SearchKind::Songs, nullptr, true);
    }

    // Declared before the panel so that it is destroyed after it; the panel's results hold raw
    // pointers to songs added here.
    Library library;
    std::vector<Song*> songs;
    SearchPanel panel{skin_};
    std::vector<std::string> calls;
    bool ctrl = false;
};

TEST_F(SearchPanelTest, EnterSearchesKeepingTheTextAndEscapeCloses)
{
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle().toStdString(), "Search"); // what window lists show
    QTest::keyClicks(panel.searchBox(), "alp");
    QTest::keyClick(panel.searchBox(), Qt::Key_Return);
    // Typing alone starts no search: the three keystrokes leave the log empty and Return adds the
    // single entry.
    EXPECT_THAT(calls, testing::ElementsAre("search"));
    EXPECT_EQ(panel.searchText(), u"alp");
    EXPECT_EQ(panel.resultsView()->model()->rowCount(), 3);
    EXPECT_EQ(panel.resultsView()->model()->index(0, 0).data().toString(), "Alpha (By Alpha)");
    // Rows have arrived but none is selected, and both take-over buttons depend on the selection,
    // not on the row count.
    EXPECT_FALSE(panel.addEnabled());
    EXPECT_FALSE(panel.replaceEnabled());

    QTest::keyClick(panel.searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // Escape leaves 2, whereas taking songs over with button 16 leaves 0, so the code tells how
    // the panel was closed.
    EXPECT_EQ(panel.lastResult(), 2);
    EXPECT_EQ(panel.rememberedWidth, panel.width());
    // the text and the results stay for the next opening
    panel.open(SearchKind::Songs, nullptr, false);
    EXPECT_EQ(panel.searchText(), u"alp");
    EXPECT_EQ(panel.resultsView()->model()->rowCount(), 3);
}

TEST_F(SearchPanelTest, RadiosAndCheckBox)
{
    clickButton(14);
    ASSERT_EQ(panel.resultsView()->model()->rowCount(), 3);
    // Switching the kind empties the list without searching again, which is why the log checked
    // below has no entry for either radio.
    panel.radio(SearchKind::Artists)->click();
    EXPECT_EQ(panel.getSearchKind(), SearchKind::Artists);
    EXPECT_EQ(panel.resultsView()->model()->rowCount(), 0);
    panel.radio(SearchKind::Albums)->click();
    EXPECT_EQ(panel.searchKind(), SearchKind::Albums);

    // Unlike the radios, the check box searches at once and passes its new state on as the
    // restrict flag.
    panel.checkBox()->click();
    EXPECT_TRUE(panel.restrictSearchToGenres());
    EXPECT_THAT(calls, testing::ElementsAre("search", "search restrict"));

    // Albums is the current kind here, so hiding its radio has to move the choice to one that is
    // still shown.
    panel.setAlbumChoiceVisible(false);
    EXPECT_EQ(panel.getSearchKind(), SearchKind::Artists);
    EXPECT_FALSE(panel.radio(SearchKind::Albums)->isVisible());
    EXPECT_EQ(panel.searchText(), u"");
    panel.setGenreChoiceVisible(false);
    EXPECT_FALSE(panel.checkBox()->isVisible());
}

TEST_F(SearchPanelTest, AddClosesUnlessCtrlIsHeld)
{
    clickButton(14);
    // Rows 0 and 2 skip the middle song, which shows that selected rows map back to their own
    // records rather than to the first two.
    panel.selectRows({0, 2});
    EXPECT_TRUE(panel.addEnabled());
    const SearchResults picked = panel.selectedSearchResults();
    EXPECT_EQ(picked.kind, SearchKind::Songs);
    EXPECT_EQ(picked.songs, (std::vector<Song*>{songs[0], songs[2]}));

    // With Ctrl down the action still runs but the panel stays open; once it is released, the next
    // take-over closes the panel.
    ctrl = true;
    clickButton(15);
    EXPECT_TRUE(panel.isVisible());
    ctrl = false;
    clickButton(16);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.lastResult(), 0);
    EXPECT_THAT(calls, testing::ElementsAre("search", "add", "replace"));
}

TEST_F(SearchPanelTest, ListKeysAndDoubleClick)
{
    clickButton(14);
    QTableView* view = panel.resultsView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(panel.getSelectedResults().songs.size(), 3u);
    EXPECT_TRUE(panel.replaceEnabled());
    // Escape inside the list clears the selection and leaves the panel open, while the same key in
    // the search box closes it.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(panel.getSelectedResults().songs.empty());
    EXPECT_FALSE(panel.replaceEnabled());
    EXPECT_TRUE(panel.isVisible());

    const QRect row = view->visualRect(view->model()->index(1, 0));
    // The events go to the viewport because that is the widget showing the rows, and visualRect
    // gives coordinates relative to it. The double click acts like the replace button and closes
    // the panel.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(calls.back(), "replace");
}

TEST_F(SearchPanelTest, RemovalFromAnotherThreadRefillsLater)
{
    clickButton(14);
    // Joining first makes the order certain: the removal has finished, but no event has been
    // processed on this thread yet.
    std::thread hook([this] { panel.removeSearchResult(songs[0]); });
    hook.join();
    // the record is gone at once; the list's count follows on the user-interface thread
    EXPECT_EQ(panel.model().rowCount(), 2);
    // Only rows 0 and 1 remain. The view may still ask for row 2 until its count catches up, and
    // gets an empty text for it.
    EXPECT_EQ(panel.model().rowText(2), u"");
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.resultsView()->model()->rowCount(), 2);
    EXPECT_EQ(panel.resultsView()->model()->index(0, 0).data().toString(), "Beta (By Beta)");
}

TEST_F(SearchPanelTest, ReopeningPlacesByTheRules)
{
    panel.rememberedWidth = 100;
    panel.rememberedHeight = 100;
    panel.rememberedDx = 505; // left at 605: snaps to the main window's right edge
    panel.rememberedDy = 5;
    panel.close(1);
    // Set a second time because closing stores the panel's present geometry over these values.
    panel.rememberedWidth = 100;
    panel.rememberedHeight = 100;
    panel.rememberedDx = 505;
    panel.rememberedDy = 5;
    panel.open(SearchKind::Songs, nullptr, false);
    // The left edge 100 + 505 = 605 snaps to 599, one pixel inside the main window's edge at 600.
    // The top 100 + 5 = 105 aligns with 100, and the size 100 x 100 is raised to 300 x 220.
    EXPECT_EQ(panel.geometry(), QRect(599, 100, 300, 220));
    EXPECT_EQ(panel.dock(), (PanelDock{DockSide::Right, 499, 0}));
    // The dock offsets are added to the new top left corner: 200 + 499 = 699 and 150 + 0 = 150.
    panel.followMainWindow({200, 150, 700, 750});
    EXPECT_EQ(panel.pos(), QPoint(699, 150));
}

TEST_F(SearchPanelTest, DockedPanelKeepsToTheEdgeWhenTheWindowIsResized)
{
    EXPECT_EQ(panel.dockedRect(), std::nullopt); // free
    panel.placeAt({605, 100, 905, 320}, true);
    ASSERT_EQ(panel.dock().side, DockSide::Right);
    EXPECT_EQ(panel.dockedRect(), (Rect{599, 100, 899, 320}));
    // the window grows 100 wider: the panel follows its right edge, as docking would put it
    panel.mainInnerRect = [] { return Rect{100, 100, 700, 700}; };
    // The new rectangle is in place before the call, whose arguments are its width and height, 700
    // - 100 each. The right edge is now 700, so the panel goes to 699 and its offset becomes 599.
    panel.mainWindowResized(600, 600);
    EXPECT_EQ(panel.pos(), QPoint(699, 100));
    EXPECT_EQ(panel.dock(), (PanelDock{DockSide::Right, 599, 0}));
    // below: the new height
    panel.placeAt({150, 705, 450, 925}, true);
    ASSERT_EQ(panel.dock().side, DockSide::Below);
    panel.mainInnerRect = [] { return Rect{100, 100, 700, 600}; };
    panel.mainWindowResized(600, 500);
    // The bottom edge moved up from 700 to 600, and a panel docked below overlaps it by one pixel,
    // hence 599.
    EXPECT_EQ(panel.pos().y(), 599);
    panel.close(1);
    EXPECT_EQ(panel.dockedRect(), std::nullopt); // hidden
}

TEST_F(SearchPanelTest, ColumnFitsTheWidestRow)
{
    const QFont font = skin_.guiFont;
    const QFontMetrics metrics(font);
    // Twelve narrow letters against four wide ones show that length cannot stand in for width. The
    // others bring in kerning pairs, an empty text, and accented and Japanese characters.
    const std::vector<std::u16string> texts{u"iiiiiiiiiiii", u"WWWW", u"AVAVAVAV Wo", u"",
                                            u"\u00e9t\u00e9 (\u30d0\u30f3\u30c9)"};
    int exact = 0;
    for (const std::u16string& text : texts)
        exact = std::max(exact, metrics.horizontalAdvance(QString::fromStdU16String(text)));
    EXPECT_EQ(widestText(font, texts), exact);
    EXPECT_EQ(widestText(font, {}), 0);
    clickButton(14);
    // The column is the widest row plus 8 pixels, measured with the view's own font.
    EXPECT_EQ(panel.resultsView()->columnWidth(0),
              widestText(panel.resultsView()->font(), panel.model().rowTexts()) + 8);
}

class ChooserTest : public SkinnedTest {
protected:
    void open(const std::u16string& current)
    {
        // Two entries differ only in case, so a preselection that ignored case would stop at row 0
        // instead of row 2.
        chooser.open(nullptr, {u"Platinum", u"Dark", u"platinum"}, current, u"Choose skin");
        ASSERT_TRUE(chooser.isOpen());
    }
    ChooserDialog chooser{skin_};
};

TEST_F(ChooserTest, ExactPreselectionAndOk)
{
    open(u"platinum");
    EXPECT_EQ(chooser.width(), 300);
    EXPECT_EQ(chooser.height(), 250);
    EXPECT_EQ(chooser.selectedRow(), 2);
    chooser.selectRow(1);
    clickButton(50);
    EXPECT_FALSE(chooser.isOpen());
    EXPECT_TRUE(chooser.chosen());
    EXPECT_EQ(chooser.getChoice(), u"Dark");
}

TEST_F(ChooserTest, OkWithoutSelectionKeepsTheCurrentText)
{
    open(u"Missing");
    EXPECT_EQ(chooser.selectedRow(), -1);
    // Alt+O acts as the OK button. With no row selected the dialog closes, reports nothing chosen
    // and hands back the text it was opened with.
    QTest::keyClick(chooser.list(), Qt::Key_O, Qt::AltModifier);
    EXPECT_FALSE(chooser.isOpen());
    EXPECT_FALSE(chooser.chosen());
    EXPECT_EQ(chooser.getChoice(), u"Missing");
}

TEST_F(ChooserTest, DoubleClickChoosesAndTheOtherEndsGiveFalse)
{
    open(u"Dark");
    QTableView* list = chooser.list();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_TRUE(chooser.chosen());
    EXPECT_EQ(chooser.getChoice(), u"Platinum");

    // Four ways to cancel: Escape, button 51, Alt+C and the close box. Each must leave the text
    // given at opening, even though the round before the loop ended with a choice.
    const std::function<void()> ends[] = {
        [&] { QTest::keyClick(chooser.list(), Qt::Key_Escape); },
        [&] { clickButton(51); },
        [&] { QTest::keyClick(chooser.list(), Qt::Key_C, Qt::AltModifier); },
        [&] {
            // The 300 is the chooser's fixed width; the close box is located from it and the
            // skin's metrics, and its centre is clicked.
            const Rect box = getCloseBoxRect(300, skin_.settings().closeBoxMetrics);
            click(&chooser, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
        },
    };
    for (const auto& end : ends) {
        open(u"Dark");
        end();
        EXPECT_FALSE(chooser.isOpen());
        EXPECT_FALSE(chooser.chosen());
        EXPECT_EQ(chooser.getChoice(), u"Dark");
    }
}

TEST_F(ChooserTest, EmptyListKeepsTheColumnAt100)
{
    chooser.open(nullptr, {}, u"", u"Choose language");
    // With no texts to measure the column falls back to 100 rather than shrinking to the bare
    // padding.
    EXPECT_EQ(chooser.list()->columnWidth(0), 100);
    clickButton(50);
    EXPECT_FALSE(chooser.chosen());
}

class MessageListTest : public SkinnedTest {
protected:
    void open()
    {
        dialog.open(nullptr, u"Playlist", {u"Choose the name of new playlist.", u""});
        ASSERT_TRUE(dialog.isOpen());
    }
    MessageListDialog dialog{skin_};
};

TEST_F(MessageListTest, EnterAcceptsEvenAnEmptyText)
{
    open();
    // Acceptance is reported apart from the text, so an empty entry still counts as accepted.
    QTest::keyClick(dialog.textBox(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_TRUE(dialog.accepted());
    EXPECT_EQ(dialog.enteredText(), u"");

    open();
    QTest::keyClicks(dialog.textBox(), "Road trip");
    clickButton(52);
    EXPECT_TRUE(dialog.accepted());
    EXPECT_EQ(dialog.enteredText(), u"Road trip");
}

TEST_F(MessageListTest, CloseBoxKeepsTheTextButGivesFalse)
{
    open();
    QTest::keyClicks(dialog.textBox(), "Kept");
    const Rect box = getCloseBoxRect(dialog.width(), skin_.settings().closeBoxMetrics);
    click(&dialog, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    EXPECT_FALSE(dialog.accepted());
    // The close box rejects but leaves the typed text readable, so a caller must look at
    // accepted() and not at whether the text is empty.
    EXPECT_EQ(dialog.enteredText(), u"Kept");

    // Escape and button 53 also reject, but they discard the text as well.
    for (const bool escape : {true, false}) {
        open();
        QTest::keyClicks(dialog.textBox(), "Gone");
        if (escape)
            QTest::keyClick(dialog.textBox(), Qt::Key_Escape);
        else
            clickButton(53);
        EXPECT_FALSE(dialog.isOpen());
        EXPECT_FALSE(dialog.accepted());
        EXPECT_EQ(dialog.enteredText(), u"");
    }
}

} // namespace
} // namespace sonavix::test
