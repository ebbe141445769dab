/*
 * Checks the filter editor's model without widgets: rows of conditions, the fields and operators
 * on offer, unique names, and what accept and cancel leave in the library. A test puts filters
 * into the fixture's library or hands a new one to openNew, changes rows by index, then calls
 * accept and compares the filter's rules and name. The last test covers the free functions for
 * captions, offered fields and column widths, which need no library.
 */
#include "dialogs/models/FilterEditorModel.h"
#include "library/SongField.h"
#include "tests/dialogs/TagEditorFixture.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::ElementsAre;
using Rule = SongFilter::Rule;

class FilterEditorModelTest : public TagEditorFixture {
protected:
    FilterEditorModelTest() : editor(client) {}

    // Moves the filter into the library, which then owns it; tests work on the returned raw
    // pointer and must not delete it.
    SongFilter* addFilter(const std::u16string& name, std::vector<Rule> rules = {})
    {
        auto filter = std::make_unique<SongFilter>();
        filter->name = name;
        filter->setRules(std::move(rules), true);
        return library->addFilter(std::move(filter));
    }

    FilterEditorModel editor;
};

TEST_F(FilterEditorModelTest, AnEmptyFilterOpensWithOneAlbumContainsRow)
{
    SongFilter* filter = addFilter(u"Mine");
    editor.open(*filter, FilterEditMode::Edit);
    ASSERT_EQ(editor.rowCount(), 1);
    EXPECT_EQ(editor.rows()[0].field, fieldNumber(SongField::Album));
    // One row makes 30 of the 194; the last 40 goes with the name field and is absent in Custom
    // mode, where the sum is 154.
    EXPECT_EQ(editor.height(12), 30 + 24 + 100 + 40);
    // No other filter to name: "Filter" is not offered; Duplicates never is.
    EXPECT_FALSE(editor.isOffered(fieldNumber(SongField::Filter)));
    EXPECT_FALSE(editor.isOffered(fieldNumber(SongField::Duplicates)));
    EXPECT_FALSE(editor.isOffered(fieldNumber(SongField::ArtistType)));
    editor.accept();
    // Accepting without an edit stores the starting row, so a filter without rules comes out with
    // one.
    EXPECT_THAT(filter->rules(), ElementsAre(Rule{SongField::Album, 0, u"", u""}));
    EXPECT_EQ(filter->name, u"Mine");
}

TEST_F(FilterEditorModelTest, RowsAreAddedUpToTwelveRemovedAndCleared)
{
    SongFilter* filter = addFilter(u"Mine", {{SongField::Year, 4, u"1990", u"1999"},
                                             {SongField::Title, 0, u"Live", u""},
                                             {SongField::Artist, 2, u"Ann", u""}});
    editor.open(*filter, FilterEditMode::Edit);
    const int tall = editor.height(12);
    // Takes out the middle row: Artist moves up from index 2 to 1 with its value, and Year keeps
    // both of its own.
    editor.removeCondition(1);
    EXPECT_EQ(editor.height(12), tall - 30);
    ASSERT_EQ(editor.rowCount(), 2);
    EXPECT_EQ(editor.rows()[0].value2, u"1999");
    EXPECT_EQ(editor.rows()[1].value, u"Ann");
    while (editor.canAdd())
        editor.addCondition();
    EXPECT_EQ(editor.rowCount(), 12);
    // At twelve rows a further addCondition does nothing, so callers need not ask canAdd first.
    editor.addCondition();
    EXPECT_EQ(editor.rowCount(), 12);
    editor.removeCondition(0);
    EXPECT_TRUE(editor.canAdd());
    editor.clearConditions();
    EXPECT_EQ(editor.rowCount(), 1);
    // clearConditions leaves one row, but that row can be removed too, and accepting then stores
    // an empty rule list.
    editor.removeCondition(0);
    editor.accept();
    EXPECT_TRUE(filter->rules().empty());
}

TEST_F(FilterEditorModelTest, ValueShapesFollowFieldAndOperator)
{
    SongFilter* filter = addFilter(u"Mine");
    editor.open(*filter, FilterEditMode::Edit);
    struct Case {
        int field, op;
        bool none, two;
    };
    // The operator number has a meaning only together with its field: 6 takes two values for
    // DateAdded and none for Title.
    for (const Case c : {Case{fieldNumber(SongField::Year), 4, false, true},
                         Case{fieldNumber(SongField::DateAdded), 6, false, true},
                         Case{fieldNumber(SongField::Title), 6, true, false},
                         Case{fieldNumber(SongField::Image), 0, true, false},
                         Case{fieldNumber(SongField::Length), 5, true, false},
                         Case{fieldNumber(SongField::Title), 0, false, false}}) {
        ASSERT_TRUE(editor.setField(0, c.field));
        ASSERT_TRUE(editor.setOperator(0, c.op));
        EXPECT_EQ(editor.takesNoValue(0), c.none) << c.field;
        EXPECT_EQ(editor.takesTwoValues(0), c.two) << c.field;
    }
    // From Year to Title: "contains", and the typed value stays.
    editor.setField(0, fieldNumber(SongField::Year));
    editor.setOperator(0, 4);
    editor.setValue(0, u"1990");
    editor.setField(0, fieldNumber(SongField::Title));
    EXPECT_EQ(editor.rows()[0].op, 0);
    EXPECT_EQ(editor.rows()[0].value, u"1990");
    // Title has no operator 7; the call refuses it and reports false.
    EXPECT_FALSE(editor.setOperator(0, 7));
}

TEST_F(FilterEditorModelTest, NamesAreMadeUniqueAndReferencesFollowARename)
{
    SongFilter* a = addFilter(u"A");
    SongFilter* b = addFilter(u"B", {{SongField::Filter, 0, u"A", u""}});
    SongFilter* c = addFilter(u"C");
    struct Case {
        std::u16string typed, expected;
    };
    // Each round renames the same filter again, from A through Library 2, C 2 and (untitled) to Z.
    // The rule in b has to be rewritten every round, so that its value equals the latest name.
    for (const Case& k : {Case{u"Library", u"Library 2"}, Case{u"C", u"C 2"},
                          Case{u"   ", u"(untitled)"}, Case{u" Z ", u"Z"}}) {
        editor.open(*a, FilterEditMode::Edit);
        editor.name = k.typed;
        editor.accept();
        EXPECT_EQ(a->name, k.expected);
        EXPECT_EQ(b->rules()[0].value, k.expected);
    }
    EXPECT_EQ(c->name, u"C");

    // B names A: A cannot name B, nor itself.
    editor.open(*a, FilterEditMode::Edit);
    EXPECT_THAT(editor.referableFilters(), ElementsAre(u"C"));
    EXPECT_TRUE(editor.isOffered(fieldNumber(SongField::Filter)));
    Library empty;
    // Library is reserved even where no filter exists, so the answer is still Library 2.
    EXPECT_EQ(uniqueFilterName(empty, u"Library", nullptr), u"Library 2");
}

TEST_F(FilterEditorModelTest, AStoredRuleWhoseFieldIsNotOfferedIsKept)
{
    SongFilter* filter = addFilter(
        u"Mine", {{SongField::ArtistType, 2, u"Male", u""}, {SongField::Duplicates, 0, u"", u""}});
    editor.open(*filter, FilterEditMode::Edit);
    // keep marks a row whose field is not on the offered list; left alone, it is written back
    // unchanged, operator and value included.
    EXPECT_TRUE(editor.rows()[0].keep);
    EXPECT_FALSE(editor.setField(1, fieldNumber(SongField::Duplicates)));
    editor.setField(1, fieldNumber(SongField::Title));
    editor.accept();
    EXPECT_THAT(filter->rules(), ElementsAre(Rule{SongField::ArtistType, 2, u"Male", u""},
                                             Rule{SongField::Title, 0, u"", u""}));
}

TEST_F(FilterEditorModelTest, NewFiltersJoinTheLibraryAndCustomOnesListSongs)
{
    addSong("a.mp3", "Live one", "Ann");
    addSong("b.mp3", "Studio", "Bob");
    auto fresh = std::make_unique<SongFilter>();
    fresh->name = u"New";
    // Taken before the move, to show later that the library holds this very object and not a copy.
    SongFilter* made = fresh.get();
    editor.openNew(std::move(fresh));
    editor.setField(0, fieldNumber(SongField::Title));
    editor.setValue(0, u"Live");
    editor.accept();
    ASSERT_EQ(library->findFilter(u"New"), made);
    EXPECT_TRUE(library->dirty);

    auto cancelled = std::make_unique<SongFilter>();
    cancelled->name = u"Gone";
    editor.openNew(std::move(cancelled));
    editor.cancel();
    EXPECT_EQ(library->findFilter(u"Gone"), nullptr);

    SongFilter custom;
    // A Custom filter lives outside the library and has no name field; accept collects the
    // matching songs in listedSongs, here the one title of two that contains Live.
    editor.open(custom, FilterEditMode::Custom);
    EXPECT_FALSE(editor.withName());
    EXPECT_EQ(editor.height(12), 30 + 24 + 100);
    editor.setField(0, fieldNumber(SongField::Title));
    editor.setValue(0, u"Live");
    editor.accept();
    ASSERT_EQ(editor.listedSongs().size(), 1u);
    EXPECT_EQ(editor.listedSongs()[0]->title, u"Live one");
}

TEST(FilterEditorRules, FieldCaptionsCarryUnitHintsAndSortExactly)
{
    EXPECT_EQ(filterFieldCaption(fieldNumber(SongField::Length)), u"Length (seconds)");
    EXPECT_EQ(filterFieldCaption(fieldNumber(SongField::LastModified)),
              u"Last Modified (mm/dd/yyyy)");
    const std::vector<int> fields = offeredFilterFields(true, true);
    EXPECT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields.front(), fieldNumber(SongField::ArtistsOnAlbum)); // "#" sorts first
    const auto width = [](std::u16string_view text) { return static_cast<int>(text.size()) * 7; };
    const FilterEditorColumns columns = measureFilterEditorColumns(width, width);
    // At 7 a character, 26 characters give 182, plus 50 makes 232, which beats the minimum of 160.
    EXPECT_EQ(columns.field, std::max(160, 26 * 7 + 50));
    EXPECT_EQ(columns.remove, 6 * 7 + 12);
    EXPECT_EQ(filterEditorWidth(columns, 12),
              columns.field + columns.op + 200 + columns.toGap + columns.remove + 26);
}

} // namespace
} // namespace sonavix::test
