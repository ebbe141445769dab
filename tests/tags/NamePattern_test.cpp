/*
 * Checks pattern text such as "%artist - %title" in both directions. One way, a song's fields are
 * expanded into text for file names, other fields or playlist entries. The other way, text or the
 * song's own path is matched against a pattern and yields proposed tag values, listed where they
 * differ from what the song holds. The larger tests walk tables whose rows become songs in the
 * fixture's library.
 */
#include "library/LibrarySettings.h"
#include "library/SongField.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"
#include "tags/NamePattern.h"
#include "tests/library/SongMaker.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using test::addSong;
using test::SongDraft;

// A row names just the fields it changes and leaves the rest at these defaults. Designated
// initializers must follow the declaration order, so moving a member here can break the rows.
struct Fields {
    std::u16string path = u"/music/Abba/Gold/01 Waterloo.mp3";
    std::u16string title = u"Waterloo";
    std::u16string artist = u"Abba";
    std::u16string album = u"Gold";
    uint8_t track = 1;
    int16_t year = 1974;
    std::u16string composer{};
};

class NamePattern : public testing::Test {
protected:
    FileSong& song(const Fields& fields)
    {
        SongDraft draft;
        draft.path = fields.path;
        draft.title = fields.title;
        draft.artist = fields.artist;
        draft.album = fields.album;
        draft.track = fields.track;
        draft.composer = fields.composer;
        FileSong* made = addSong(library, draft);
        // The draft is not given the year, so it is set on the finished song; 0 stands for no
        // year.
        made->year = fields.year;
        return *made;
    }

    Library library;
};

TEST_F(NamePattern, ExpandsFieldsModifiersAndLiterals)
{
    struct Case {
        const char* pattern;
        Fields fields;
        // When true, field values are made fit to be one part of a path: "A/B" becomes "A_B", and
        // a value of nothing but dots becomes a single "_". The pattern's own text is left alone,
        // so "%artist/%title" with "." and ".." gives "_/_", and "..%title" keeps its dots.
        bool forFileName;
        std::u16string expected;
        // False when a key is unknown or the song has no value for it. The text is still built
        // with nothing in that place, so "[%year]" with year 0 gives "[]".
        bool complete;
    };
    // Modifiers stand between "%" and the key and may be combined: "%^_title" turns "Dancing
    // Queen" into "dancing_queen", while the underscore in "%artist_%title" follows the key and is
    // plain text. "%." ends a key and writes nothing, so "%title%.x" gives "Waterloox". "%abc3"
    // takes three letters of the artist after a leading "The". Numbered keys count folders upward
    // from the file: in /music/Abba/Gold, "%1" is Gold and "%3" is music.
    const Case cases[] = {
        {"%artist - %title", {.title = u"C?", .artist = u"A/B"}, true, u"A_B - C_", true},
        {"%artist - %title", {.title = u"C?", .artist = u"A/B"}, false, u"A/B - C?", true},
        {"%^artist", {.artist = u"Queen"}, false, u"queen", true},
        {"%,title", {.title = u"Help!"}, false, u"HELP!", true},
        {"%_title", {.title = u"a b"}, false, u"a_b", true},
        {"%artist_%title", {.title = u"a b"}, false, u"Abba_a b", true},
        {"%@artist", {.artist = u"Motörhead"}, false, u"Motorhead", true},
        {"%#artist", {.artist = u"JohnnyCash"}, false, u"Johnny Cash", true},
        {"%~title", {.title = u"the end of the world"}, false, u"The End of the World", true},
        {"%!title", {.title = u"the end of the world"}, false, u"The End Of The World", true},
        {"%^_title", {.title = u"Dancing Queen"}, false, u"dancing_queen", true},
        {"%0t", {.track = 7}, false, u"07", true},
        {"%0t", {.track = 0}, false, u"", false},
        {"%t|%track|%0track", {.track = 12}, false, u"12|12|12", true},
        {"%y %year", {.year = 1974}, false, u"1974 1974", true},
        {"[%year]", {.year = 0}, false, u"[]", false},
        {"100%", {}, false, u"100%", true},
        {"%%d", {}, false, u"%d", true},
        {"%title%.x", {}, false, u"Waterloox", true},
        {"%title%.", {}, false, u"Waterloo", true},
        {"%-x", {}, false, u"-x", false},
        {"%unknown!", {}, false, u"!", false},
        {"%ARTIST/%Album", {}, false, u"Abba/Gold", true},
        {"%n %name %a %g %genre", {}, false, u"Waterloo Waterloo Abba Rock Rock", true},
        {"%f|%file|%x|%ext", {}, false, u"01 Waterloo.mp3|01 Waterloo.mp3|mp3|mp3", true},
        {"%x", {.path = u"/music/noextension"}, false, u"", false},
        {"%x", {.path = u"/music/dot."}, false, u"", false},
        {"%abc %abc2 %abc3", {.artist = u"The Beatles"}, false, u"B Be Bea", true},
        {"%abc3", {.artist = u"U2"}, false, u"U2", true},
        {"%3|%2|%1", {}, false, u"music|Abba|Gold", true},
        {"%2", {.path = u"/music/song.mp3"}, false, u"", false},
        {"%composer", {.composer = u"Benny"}, false, u"Benny", true},
        {"%composer%lyricist%orchestra%conductor", {}, false, u"", false},
        // Tags never name folders of their own, nor anything outside the target.
        {"%artist/%title", {.title = u"..", .artist = u"."}, true, u"_/_", true},
        {"%title", {.title = u"..."}, true, u"_", true},
        {"%title", {.title = u". ."}, true, u". .", true},
        {"%title", {.title = u"..x"}, true, u"..x", true},
        {"%title", {.title = u"a\x01z\x7F"}, true, u"a_z_", true},
        {"%title", {.title = std::u16string(u"a\0b", 3)}, true, u"a_b", true},
        {"%^title", {.title = std::u16string(u"a\0b", 3)}, false, u"ab", true},
        {"%~title", {.title = u" .. "}, true, u"_", true},
        {"..%title", {.title = u"x"}, true, u"..x", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets it fails the
        // check.
        bool complete = !c.complete;
        EXPECT_EQ(cleanFileName(c.pattern, song(c.fields), complete, c.forFileName), c.expected)
            << c.pattern;
        EXPECT_EQ(complete, c.complete) << c.pattern;
    }
}

// A pattern without keys passes too. The "%" left over at the end of "%title%" makes the answer
// false here, although expansion accepts "100%" as complete.
TEST_F(NamePattern, ListsKeysThatTheSongHas)
{
    // This reference is still read after the second song is made, so adding a song must not move
    // or free earlier ones.
    const FileSong& withYear = song({});
    const FileSong& withoutYear = song({.year = 0});
    EXPECT_TRUE(listPatternKeys("%artist - %title (%year) 100%%", withYear));
    EXPECT_FALSE(listPatternKeys("%year", withoutYear));
    EXPECT_FALSE(listPatternKeys("%title%", withYear));
    EXPECT_FALSE(listPatternKeys("%composer", withYear));
    EXPECT_FALSE(listPatternKeys("%-", withYear));
    EXPECT_TRUE(listPatternKeys("plain", withYear));
}

struct Proposed {
    SongField field;
    std::u16string value;
    bool operator==(const Proposed&) const = default;
    friend void PrintTo(const Proposed& p, std::ostream* os)
    {
        *os << fieldNumber(p.field) << ":";
        test::printWideText(p.value, os);
    }
};

// Order and repeats are kept, so a comparison also fixes the order of the proposals.
std::vector<Proposed> proposedOf(const std::vector<TagProposal>& proposals)
{
    std::vector<Proposed> out;
    for (const TagProposal& p : proposals)
        out.push_back({p.field, p.newValue});
    return out;
}

TEST_F(NamePattern, ProposesWhatTheTextSaysWhereItDiffers)
{
    struct Case {
        const char* text;
        const char* pattern;
        Fields fields;
        // With true, a value that differs from the song's only in letter case is not proposed.
        // "%^artist" reads "queen" as "QUEEN", the reverse of expansion, where "^" lowers the
        // case; for the artist "Queen" that gives one proposal with false and none with true.
        bool ignoreCase;
        std::vector<Proposed> expected;
    };
    // Differs from "03 - Song" in both fields, so both show up as proposals.
    const Fields other{.title = u"Other", .track = 9};
    // Literal text splits the input at its first match, so "Artist - Album - Title" by "%artist -
    // %title" leaves "Album - Title" as the title. Text that does not fit, or two keys with
    // nothing between them, gives no proposals. An empty match does count: "7 - " offers an empty
    // title. "%t" drops leading zeros, so "01" equals track 1 and is left out, while "%0t" keeps
    // "03".
    const Case cases[] = {
        {"03 - Song",
         "%t - %title",
         other,
         false,
         {{SongField::Track, u"3"}, {SongField::Title, u"Song"}}},
        {"03 - Song",
         "%0t - %title",
         other,
         false,
         {{SongField::Track, u"03"}, {SongField::Title, u"Song"}}},
        {"01 - Waterloo", "%t - %title", {}, false, {}},
        {"Artist - Album - Title",
         "%artist - %title",
         {},
         false,
         {{SongField::Artist, u"Artist"}, {SongField::Title, u"Album - Title"}}},
        {"Abba -Gold",
         "%artist-%album",
         {.artist = u"X", .album = u"Y"},
         false,
         {{SongField::Artist, u"Abba"}, {SongField::Album, u"Gold"}}},
        {"queen", "%^artist", {.artist = u"Queen"}, false, {{SongField::Artist, u"QUEEN"}}},
        {"queen", "%^artist", {.artist = u"Queen"}, true, {}},
        {"QUEEN", "%,artist", {.artist = u"Queen"}, false, {{SongField::Artist, u"queen"}}},
        {"Abba Gold", "%artist - %album", {.artist = u"X"}, false, {}},
        {"Mr_Big", "%artist", {}, false, {{SongField::Artist, u"Mr Big"}}},
        {"Mr_Big", "%_artist", {}, false, {{SongField::Artist, u"Mr_Big"}}},
        {"01974", "%y", {}, false, {{SongField::Year, u"01974"}}},
        {"01974", "%year", {}, false, {}},
        {"1975", "%year", {}, false, {{SongField::Year, u"1975"}}},
        {"1974", "%year", {.year = 0}, false, {{SongField::Year, u"1974"}}},
        {"AbbaGold", "%artist%album", {.artist = u"X"}, false, {}},
        {"x - ", "%t - %title", {}, false, {}},
        {"7 - ", "%t - %title", {}, false, {{SongField::Track, u"7"}, {SongField::Title, u""}}},
        {"Song.mp3 by Abba", "%file by %abc", {}, false, {}},
        {"Benny", "%composer", {}, false, {{SongField::Composer, u"Benny"}}},
        {"Benny", "%lyricist", {.composer = u"Benny"}, false, {{SongField::Lyricist, u"Benny"}}},
        {"a|b|c|d",
         "%orchestra|%conductor|%genre|%g",
         {},
         false,
         {{SongField::Orchestra, u"a"},
          {SongField::Conductor, u"b"},
          {SongField::Genre, u"c"},
          {SongField::Genre, u"d"}}},
        {"100% Abba", "100%% %a", {.artist = u"X"}, false, {{SongField::Artist, u"Abba"}}},
        {"Waterloox", "%title%.x", {.title = u"W"}, false, {{SongField::Title, u"Waterloo"}}},
        {"johnnycash", "%~#artist", {}, false, {{SongField::Artist, u"Johnnycash"}}},
        {"JohnnyCash", "%#artist", {}, false, {{SongField::Artist, u"Johnny Cash"}}},
    };
    for (const Case& c : cases) {
        const FileSong& s = song(c.fields);
        std::vector<TagProposal> proposals;
        proposeTagsFromPattern(s, utf8ToWide(c.text), c.pattern, proposals, false, c.ignoreCase,
                               true);
        EXPECT_EQ(proposedOf(proposals), c.expected) << c.text << " by " << c.pattern;
    }
}

TEST_F(NamePattern, ProposalsCarryTheSongAndItsOldValue)
{
    const FileSong& s = song({.title = u"Waterloo"});
    std::vector<TagProposal> proposals;
    // Spaces at both ends of the text are trimmed before the value is proposed.
    proposeTagsFromPattern(s, u" Mamma Mia ", "%title", proposals, false, false, true);
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], (TagProposal{u"/music/Abba/Gold/01 Waterloo.mp3", u"01 Waterloo.mp3",
                                         SongField::Title, u"Waterloo", u"Mamma Mia", 1}));
}

TEST_F(NamePattern, ReadsTheEndOfTheSongsOwnPath)
{
    struct Case {
        std::u16string path;
        const char* pattern;
        std::vector<Proposed> expected;
    };
    // Empty fields make every value read from the path a difference; with the defaults, "Abba" and
    // "Gold" would equal the song's values and be left out.
    const Fields blank{.title = u"", .artist = u"", .album = u"", .track = 0};
    // The slashes in the pattern set how many trailing parts of the path are read: "%t %title"
    // sees just the file name. The extension is dropped, but the dot in the folder "Mr. Big" is
    // not taken for the start of one. A path with too few folders for the pattern gives no
    // proposals at all, not even for the parts that would fit.
    const Case cases[] = {
        {u"/music/Abba/Gold/01 Waterloo.mp3",
         "%artist/%album/%t %title",
         {{SongField::Artist, u"Abba"},
          {SongField::Album, u"Gold"},
          {SongField::Track, u"1"},
          {SongField::Title, u"Waterloo"}}},
        {u"/music/Abba/Gold/01 Waterloo.mp3",
         "%t %title",
         {{SongField::Track, u"1"}, {SongField::Title, u"Waterloo"}}},
        {u"/Gold/01 Waterloo.mp3", "%artist/%album/%t %title", {}},
        {u"/music/Mr. Big/Lean Into It/Green-Tinted",
         "%album/%title",
         {{SongField::Album, u"Lean Into It"}, {SongField::Title, u"Green-Tinted"}}},
    };
    for (const Case& c : cases) {
        Fields fields = blank;
        fields.path = c.path;
        std::vector<TagProposal> proposals;
        parseSourcePattern(song(fields), c.pattern, proposals, false, true);
        EXPECT_EQ(proposedOf(proposals), c.expected) << c.pattern;
    }
}

TEST_F(NamePattern, BuildsProposalsFromOneFieldIntoAnother)
{
    const FileSong& s = song({.artist = u"the beatles"});
    // One list serves all three calls, which add to what is already there.
    std::vector<TagProposal> proposals;
    buildPatternFileName(s, "%~artist", "%artist", proposals, false, true);
    // Reads the artist as the song stores it, not the "The Beatles" proposed just before, because
    // a proposal does not change the song.
    buildPatternFileName(s, "%artist", "%composer", proposals, false, true);
    // The song has no lyricist, so the source text is incomplete and nothing is proposed, not even
    // an empty title.
    buildPatternFileName(s, "%year %lyricist", "%year %title", proposals, false, true);
    EXPECT_EQ(proposedOf(proposals),
              (std::vector<Proposed>{{SongField::Artist, u"The Beatles"},
                                     {SongField::Composer, u"the beatles"}}));
}

TEST_F(NamePattern, WritesExtinfTextsByThePattern)
{
    LibrarySettings settings;
    // Installed once, before either pattern is set, so the pattern has to be looked up at each
    // call and not here.
    installExtinfPatternExpander(settings);
    const FileSong& s = song({.year = 0});
    settings.extinfPattern = "%artist - %title";
    EXPECT_EQ(extinfText(s, settings), u"Abba - Waterloo");
    // With no year the pattern cannot be filled, and the text falls back to the song's title
    // instead of "Abba ()".
    settings.extinfPattern = "%artist (%year)";
    EXPECT_EQ(extinfText(s, settings), u"Waterloo");
}

} // namespace
} // namespace sonavix
