/*
 * Checks how the keyboard is interpreted in the main window, from a key press to its effect. A
 * lookup by pane, key and modifiers yields a command, a ring of visible panes decides where Tab
 * goes, and typed characters are routed to a search by name. The type-ahead object keeps its text
 * and target pane between calls, so its test is one running sequence in which each step depends on
 * those before it. A fake set of panes replaces the real lists and records searches and repaints.
 */
#include "ui/rules/KeyTable.h"
#include "ui/rules/TypeAhead.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using P = NotifyPane;

// Turns a short string into modifier flags: 'c' for Ctrl, 's' for Shift, 'a' for Alt, in any
// order, so "ca" and "ac" are equal. The braces fill KeyModifiers by position, so their order must
// match its fields.
KeyModifiers mods(const char* which)
{
    const std::string s = which;
    return {s.find('c') != s.npos, s.find('s') != s.npos, s.find('a') != s.npos};
}

TEST(KeyTableTest, ActionsByPaneKeyAndModifiers)
{
    // no pane: the window, when no pane has the focus or took the key
    struct KeyCase {
        std::optional<P> pane;
        int key;
        const char* modifiers;
        Command action;
    };
    // The same key may mean different things by pane: Ctrl+F searches artists, albums or songs in
    // those panes and repeats the last kind elsewhere. Modifiers must fit too. Ctrl+Alt+E has its
    // own command, but Ctrl+Alt+D does not fall back to the Ctrl+D command and gives None.
    const KeyCase cases[] = {
        {P::Genres, vk::Back, "", Command::TypeAheadBackspace},
        {P::Songs, vk::Back, "c", Command::ClearTypeAhead},
        {P::Tree, vk::Back, "", Command::None},
        {P::Artists, vk::Tab, "", Command::TabNext},
        {P::Tree, vk::Tab, "s", Command::TabPrevious},
        {P::Genres, vk::Escape, "", Command::SelectAllRow},
        {P::Albums, vk::Escape, "", Command::DeselectAll},
        {P::Tree, vk::Escape, "", Command::None},
        {P::Songs, vk::Delete, "", Command::RemoveFromList},
        {P::Tree, vk::Delete, "", Command::DeleteTreeNode},
        {P::Genres, vk::Delete, "", Command::None},
        {P::Genres, 'A', "c", Command::SelectAll},
        {P::Genres, 'A', "", Command::None},
        {P::Songs, 'D', "c", Command::DeleteSongs},
        {P::Artists, 'D', "c", Command::None},
        {P::Songs, 'E', "c", Command::EditTags},
        {P::Songs, 'E', "ca", Command::EditTagsAdvanced},
        {P::Genres, 'F', "c", Command::SearchLastKind},
        {P::Artists, 'F', "c", Command::SearchArtists},
        {P::Albums, 'F', "c", Command::SearchAlbums},
        {P::Songs, 'F', "c", Command::SearchSongs},
        {P::Tree, 'F', "c", Command::SearchLastKind},
        {P::Songs, 'I', "c", Command::SongProperties},
        {P::Songs, 'M', "c", Command::OrganiseFiles},
        {P::Albums, 'N', "c", Command::NextMatch},
        {P::Genres, 'P', "cs", Command::PreviousMatch},
        {P::Songs, 'O', "c", Command::ShowInFolder},
        {P::Tree, 'O', "c", Command::ShowInFolder},
        {P::Albums, 'O', "c", Command::None},
        {P::Songs, 'R', "c", Command::RefreshShown},
        {P::Artists, 'S', "c", Command::SimilarArtists},
        {P::Albums, 'S', "c", Command::SimilarAlbums},
        {P::Genres, vk::Apps, "", Command::None},
        {P::Artists, vk::Apps, "", Command::Menu},
        {P::Tree, vk::Apps, "", Command::Menu},
        {P::Tree, vk::F1, "", Command::Manual},
        {P::Genres, vk::OemComma, "c", Command::Options},
        {P::Tree, vk::OemComma, "c", Command::Options},
        {P::Genres, vk::OemComma, "", Command::None},
        // the window's own keys
        {std::nullopt, 'F', "c", Command::SearchLastKind},
        {std::nullopt, vk::F1, "", Command::Manual},
        {std::nullopt, vk::OemComma, "c", Command::Options},
        {std::nullopt, 'D', "c", Command::None},
        {std::nullopt, 'A', "c", Command::None},
        // Alt presses the main buttons by their letters, wherever the focus is
        {P::Genres, 'F', "a", Command::FileMenu},
        {P::Tree, 'V', "ca", Command::ViewMenu},
        {P::Songs, 'L', "a", Command::LibraryMenu},
        {P::Albums, 'S', "as", Command::SearchMenu},
        {std::nullopt, 'M', "a", Command::MoodsMenu},
        {std::nullopt, 'H', "a", Command::HelpMenu},
        {P::Artists, 'P', "a", Command::Play},
        {P::Songs, 'X', "a", Command::None},
        {std::nullopt, 'Q', "a", Command::None},
        // a key held with Alt runs only a row that asks for Alt
        {P::Songs, 'D', "ca", Command::None},
        {P::Songs, vk::Delete, "a", Command::None},
        {std::nullopt, vk::F1, "a", Command::None},
    };
    // Compares command names instead of enum values so that a failure prints something readable.
    // Pane -1 in the message means that no pane was given.
    for (const KeyCase& c : cases)
        EXPECT_EQ(commandName(lookupKey(c.pane, c.key, mods(c.modifiers))), commandName(c.action))
            << "pane " << (c.pane ? static_cast<int>(*c.pane) : -1) << " key " << c.key << " "
            << c.modifiers;
}

// The ring runs Genres, Artists, Albums, Songs, Tree and back to Genres; Shift reverses it. Hidden
// panes are passed over: from Songs with the tree hidden, Tab goes on to Genres, and with Genres
// hidden as well, to Artists.
TEST(KeyTableTest, TabOrder)
{
    struct TabCase {
        P from;
        bool shift;
        PaneVisibility shown;
        P to;
    };
    const PaneVisibility all{true, true, true, true};
    const PaneVisibility plain{false, true, true, true};
    const PaneVisibility noGenresAlbums{false, true, false, false};
    // The second flag governs all three browse panes. Genres and Albums are set to true here, yet
    // Tab from Songs finds no other pane and stays on Songs.
    const PaneVisibility songsOnly{false, false, true, true};
    const PaneVisibility treeOnly{true, false, true, true};
    const TabCase cases[] = {
        {P::Genres, false, all, P::Artists},
        {P::Genres, true, all, P::Tree},
        {P::Genres, true, plain, P::Songs},
        {P::Artists, true, noGenresAlbums, P::Songs},
        {P::Artists, false, noGenresAlbums, P::Songs},
        {P::Artists, false, plain, P::Albums},
        {P::Artists, true, plain, P::Genres},
        {P::Albums, true, plain, P::Artists},
        {P::Albums, false, plain, P::Songs},
        {P::Songs, false, all, P::Tree},
        {P::Songs, false, plain, P::Genres},
        {P::Songs, false, noGenresAlbums, P::Artists},
        {P::Songs, false, songsOnly, P::Songs},
        {P::Songs, true, plain, P::Albums},
        {P::Songs, true, noGenresAlbums, P::Artists},
        {P::Songs, true, treeOnly, P::Tree},
        {P::Tree, true, all, P::Songs},
        {P::Tree, false, all, P::Genres},
        {P::Tree, false, treeOnly, P::Songs},
    };
    for (const TabCase& c : cases)
        EXPECT_EQ(tabTarget(c.from, c.shift, c.shown), c.to)
            << "from " << static_cast<int>(c.from) << (c.shift ? " shift" : "");
}

// A key takes one of three ways: Search adds it to the typed text, Consume swallows it, and
// Default leaves it to the list. Ctrl can reverse the outcome: Left alone is swallowed but
// Ctrl+Left goes to the list, while a blank searches alone and goes to the list with Ctrl.
TEST(KeyTableTest, TypeAheadRouting)
{
    struct RouteCase {
        int key;
        bool ctrl;
        TypeAheadRoute route;
    };
    const RouteCase cases[] = {
        {'A', false, TypeAheadRoute::Search},       {'7', false, TypeAheadRoute::Search},
        {vk::Space, false, TypeAheadRoute::Search}, {'B', true, TypeAheadRoute::Consume},
        {vk::Next, false, TypeAheadRoute::Default}, {vk::Down, false, TypeAheadRoute::Default},
        {vk::Left, false, TypeAheadRoute::Consume}, {vk::Return, false, TypeAheadRoute::Consume},
        {vk::Space, true, TypeAheadRoute::Default}, {vk::Left, true, TypeAheadRoute::Default},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(typeAheadRoute(c.key, c.ctrl), c.route) << c.key << (c.ctrl ? " ctrl" : "");
    // The second argument tells whether the search found a match. It matters for the blank, which
    // also scrolls the list, but not for a letter.
    EXPECT_TRUE(typeAheadTakesKey('Q', false)) << "a letter is taken whether or not it matched";
    EXPECT_FALSE(typeAheadTakesKey(vk::Space, false)) << "a blank without a match scrolls";
    EXPECT_TRUE(typeAheadTakesKey(vk::Space, true));
    // 37 and 39 lie inside this range but are not navigation keys, so a simple test for 32 to 40
    // would be wrong. The second loop checks them together with 31 and 41, just outside both ends.
    for (int key : {32, 33, 34, 35, 36, 38, 40})
        EXPECT_TRUE(isNavigationKey(key)) << key;
    for (int key : {31, 37, 39, 41})
        EXPECT_FALSE(isNavigationKey(key)) << key;
    // These are the target numbers that TypeAhead::find receives. The text test below uses 2 for
    // Artists, 3 for Albums and 0 for Songs, where no search is made.
    EXPECT_EQ(typeAheadTarget(P::Genres), 4);
    EXPECT_EQ(typeAheadTarget(P::Artists), 2);
    EXPECT_EQ(typeAheadTarget(P::Albums), 3);
    EXPECT_EQ(typeAheadTarget(P::Songs), 0);
}

// A pane of names in which a text matches names that contain it (case as given).
struct FakePanes {
    std::vector<std::u16string> names{u"Abba", u"Beatles", u"Bob", u"Cream"};
    std::vector<std::u16string> searched;
    std::vector<int> repainted;
    // Both callbacks capture this, so a FakePanes must stay where it was built; a copy would still
    // record into the original. The search ignores target, flag and direction and logs the text
    // before looking, so failed searches are recorded too.
    TypeAhead typeAhead{[this](int, const std::u16string& text, bool, int) {
                            searched.push_back(text);
                            for (const auto& name : names)
                                if (name.find(text) != name.npos)
                                    return true;
                            return false;
                        },
                        [this](int target) { repainted.push_back(target); }};
};

TEST(KeyTableTest, TypeAheadText)
{
    FakePanes panes;
    TypeAhead& t = panes.typeAhead;
    // Without text a blank is refused, which leaves the key free for scrolling, and character 0,
    // which repeats the last search, has nothing to repeat. Neither call reaches the search
    // callback.
    EXPECT_FALSE(t.find(u' ', 2, 1)) << "a blank with no text";
    EXPECT_FALSE(t.find(0, 2, 1)) << "search again with no text";
    EXPECT_EQ(t.text(), u"");
    EXPECT_TRUE(panes.searched.empty());

    EXPECT_TRUE(t.find(u'B', 2, 1));
    EXPECT_TRUE(t.find(u'o', 2, 1));
    EXPECT_EQ(t.text(), u"Bo");
    // "Box" is in none of the names, so the text goes back to "Bo". The call still answers true,
    // or the list would get the key as well.
    EXPECT_TRUE(t.find(u'x', 2, 1)) << "a character that matches nothing is used";
    EXPECT_EQ(t.text(), u"Bo") << "and dropped";
    // Two repaints for target 2, one each for 'B' and 'o'. The rejected 'x' left the text as it
    // was and caused none.
    EXPECT_EQ(panes.repainted, (std::vector<int>{2, 2}));

    // Character 0 searches again for the same "Bo", here in the other direction, and adds nothing
    // to the text.
    EXPECT_TRUE(t.find(0, 2, -1));
    EXPECT_EQ(panes.searched.back(), u"Bo");
    EXPECT_EQ(t.text(), u"Bo");

    // The target changes from 2 to 3, so "Bo" is discarded first. No name contains "Z", but unlike
    // the 'x' above it is kept, because it is the first character.
    EXPECT_TRUE(t.find(u'Z', 3, 1)) << "another pane starts again";
    EXPECT_EQ(t.text(), u"Z") << "a first character stays even without a match";
    EXPECT_EQ(t.target(), 3);

    t.backspace();
    EXPECT_EQ(t.text(), u"");
    // Backspace on an empty text is harmless.
    t.backspace();
    EXPECT_EQ(t.text(), u"");
    EXPECT_TRUE(t.find(u'C', 3, 1));
    t.clear();
    EXPECT_EQ(t.text(), u"");

    // Forgets the earlier searches, so the empty log below speaks for the 'Q' alone.
    panes.searched.clear();
    EXPECT_TRUE(t.find(u'Q', 0, 1)) << "the song list finds nothing but takes the key";
    EXPECT_TRUE(panes.searched.empty());
    EXPECT_EQ(t.text(), u"Q");
}

// Before the first find there is no target pane, so clear must not ask for a repaint.
TEST(KeyTableTest, ClearBeforeAnyPaneDoesNothing)
{
    FakePanes panes;
    panes.typeAhead.clear();
    EXPECT_TRUE(panes.repainted.empty());
}

} // namespace
} // namespace sonavix
