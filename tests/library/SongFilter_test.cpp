/*
 * Exercises the table that describes the song fields, and the filters whose rules are built on it.
 * A rule names a field, an operator number and up to two text values; the field's kind decides how
 * the operator is read and what is taken from the song. Songs live in a Library, which rules also
 * need to find other filters by name and to read the music sources of its settings. Rule dates
 * mean local days, so the date test fixes the process time zone before it matches anything. Saved
 * filters are read in three versions, and damaged ones must be refused.
 */
#include "library/CratefulSong.h"
#include "library/Library.h"
#include "library/SongFilter.h"
#include "library/records/MusicSource.h"
#include "library/text/StringTable.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/Hex.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace sonavix {
namespace {

using test::addSong;
using Rule = SongFilter::Rule;

// Seconds since 1970 of a UTC time.
int64_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    // The tm structure counts years from 1900 and months from 0, so January 2005 is year 105,
    // month 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says. Expected times therefore stay independent
    // of the zone that the filter under test works in.
    return static_cast<int64_t>(timegm(&fields));
}

// Runs a test in a fixed time zone and puts the old one back.
class TimeZoneScope {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes. TZ belongs to the whole process, so no
    // other thread should use local time or the environment while a scope is alive.
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value now.
        tzset();
    }
    // A TZ that was not set before is removed again, since an empty TZ is not the same as none: it
    // selects UTC, not the system's zone.
    ~TimeZoneScope()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back a second time, possibly in the middle of another scope.
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> saved_;
};

// Rules keep the order given here, so a rule's place in the list is the index that getValue and
// matchRule take.
SongFilter filterOf(std::vector<Rule> rules, bool matchAll = true, std::u16string name = {})
{
    SongFilter filter;
    filter.name = std::move(name);
    filter.setRules(std::move(rules), matchAll);
    return filter;
}

TEST(SongField, CaptionsAndOperatorsHaveTexts)
{
    EXPECT_EQ(loadString(songFieldCaptionId(SongField::Album)), u"Album");
    EXPECT_EQ(loadString(songFieldCaptionId(SongField::Orchestra)), u"Orchestra/Band");
    EXPECT_EQ(loadString(songFieldCaptionId(SongField::Security)), u"Security");
    // Field numbers run from 0 to kSongFieldCount - 1, and the first number past them has caption
    // id 0.
    EXPECT_EQ(songFieldCaptionId(kSongFieldCount), 0);
    for (int field = 0; field < kSongFieldCount; ++field) {
        // The text "null" is treated as the sign of a caption that cannot be loaded.
        EXPECT_NE(loadString(songFieldCaptionId(field)), u"null") << field;
        const SongFieldKind kind = songFieldKind(field);
        // Operator numbers start again at 0 for each kind, so a number means nothing without its
        // kind. The first number past a kind's operators must give caption id 0, which catches a
        // count that is too small.
        for (int op = 0; op < FilterOperator::count(kind); ++op)
            EXPECT_NE(loadString(FilterOperator::captionId(kind, op)), u"null") << field;
        EXPECT_EQ(FilterOperator::captionId(kind, FilterOperator::count(kind)), 0);
    }
    EXPECT_EQ(
        loadString(FilterOperator::captionId(SongFieldKind::Date, FilterOperator::kNotInLastDays)),
        u"is not in the last (days)");
    EXPECT_EQ(loadString(FilterOperator::captionId(SongFieldKind::PresentOrMissing,
                                                   FilterOperator::kMissing)),
              u"is missing");
}

// Every field's row as the song list, the options and the filters have always seen it: a row
// that is missing, out of place or filled in wrongly shows here by name.
TEST(SongField, EveryFieldHasOneRowWithItsColumnSortAndRuleFacts)
{
    Library library;
    FileSong* song = addSong(library, {.path = u"/music/Abba/01 Waterloo.mp3",
                                       .title = u"Waterloo",
                                       .artist = u"ABBA",
                                       .album = u"Waterloo",
                                       .track = 1,
                                       .seconds = 61});
    // The values set from here on are the ones the number columns below expect back.
    song->year = 1974;
    song->size = 1234567;
    song->kbps = 192;
    song->flags = SongFlag::kAnalysed | SongFlag::kConfirmed;
    song->setAttributeNumber(SongAttributeType::kRating, 3);
    // The library holds one song by this artist, so the 7 expected below can only come from this
    // counter and not from a fresh count.
    song->artist->songCount = 7;
    // Dates beyond 32 bits: the column sorts by their low 32 bits, a rule compares them whole.
    song->dateAdded = 0x100000005;
    // The low 32 bits of this date, read as a signed number, are INT32_MIN, so the column sorts it
    // before every other date. The rule number stays 0x80000000.
    song->lastModified = 0x80000000;

    using F = SongField;
    using K = SongFieldKind;
    using S = SongSortKey;
    using T = SongAttributeType;
    // Marks a row that has no number function. Zero would not do, because Status has a real sort
    // number of 0 for this song.
    constexpr int64_t kNone = INT64_MIN;
    struct Case {
        SongField field;
        std::u16string caption;
        SongFieldKind kind;
        int unitHintId;
        bool offered;
        int minimum, maximum;
        bool right;
        // In the table below a sort number goes with the key Number and with no other key. The
        // keys Title, Text, ArtistName, AlbumName and Role leave it at kNone.
        SongSortKey sortKey;
        int64_t sortNumber; // kNone: no number
        // Rows of kind Number and Date have a rule number, the others have none. It is independent
        // of the sort number: Status sorts by number but is matched as text, and the song counts
        // are the other way round.
        int64_t ruleNumber; // kNone: no number
        // Set for the PresentOrMissing rows alone, whose rules test this flag of the song.
        uint32_t presenceFlag;
        // Names the attribute behind the four role fields and is 0 for the other rows.
        int roleType;
    };
    // clang-format off
    const Case cases[] = {
        {F::Album, u"Album", K::Text, 0, true, 50, 0, false, S::AlbumName, kNone, kNone, 0, 0},
        {F::Artist, u"Artist", K::Text, 0, true, 50, 0, false, S::ArtistName, kNone, kNone, 0, 0},
        {F::Length, u"Length", K::Number, 40323, true, 60, 60, true, S::Number, 61, 61, 0, 0},
        {F::Title, u"Title", K::Text, 0, true, 50, 0, false, S::Title, kNone, kNone, 0, 0},
        {F::Track, u"Track", K::Number, 0, true, 50, 50, true, S::Number, 1, 1, 0, 0},
        {F::Year, u"Year", K::Number, 0, true, 50, 50, true, S::Number, 1974, 1974, 0, 0},
        {F::Status, u"Status", K::Text, 0, true, 50, 0, false, S::Number, 0, kNone, 0, 0},
        {F::Size, u"Size", K::Number, 40324, true, 50, 150, true, S::Number, 1234567, 1234567, 0, 0},
        {F::Genre, u"Genre", K::Text, 0, true, 50, 0, false, S::Text, kNone, kNone, 0, 0},
        {F::File, u"File", K::Text, 0, true, 50, 0, false, S::Text, kNone, kNone, 0, 0},
        {F::DateAdded, u"Date Added", K::Date, 40325, true, 50, 0, false, S::Number, 5, 0x100000005, 0, 0},
        {F::ArtistType, u"Artist Type", K::Text, 0, true, 50, 0, false, S::Text, kNone, kNone, 0, 0},
        {F::Filter, u"Filter", K::FilterReference, 0, false, 0, 0, false, S::Text, kNone, kNone, 0, 0},
        {F::SongsByArtist, u"# Songs by Artist", K::Number, 0, false, 0, 0, false, S::Text, kNone, 7, 0, 0},
        {F::Composer, u"Composer", K::Text, 0, true, 50, 0, false, S::Role, kNone, kNone, 0, T::kComposer},
        {F::Conductor, u"Conductor", K::Text, 0, true, 50, 0, false, S::Role, kNone, kNone, 0, T::kConductor},
        {F::Orchestra, u"Orchestra/Band", K::Text, 0, true, 80, 0, false, S::Role, kNone, kNone, 0, T::kOrchestra},
        {F::Lyricist, u"Lyricist", K::Text, 0, true, 50, 0, false, S::Role, kNone, kNone, 0, T::kLyricist},
        {F::Bitrate, u"Bitrate", K::Number, 0, true, 50, 100, true, S::Number, 192, 192, 0, 0},
        {F::Rating, u"Rating", K::Number, 0, true, 50, 50, false, S::Number, 3, 3, 0, 0},
        {F::Image, u"Image", K::PresentOrMissing, 0, false, 0, 0, false, S::Text, kNone, kNone, SongFlag::kHasPicture, 0},
        {F::Lyrics, u"Lyrics", K::PresentOrMissing, 0, false, 0, 0, false, S::Text, kNone, kNone, SongFlag::kHasLyrics, 0},
        {F::StoredAnalysis, u"Stored Analysis", K::PresentOrMissing, 0, false, 0, 0, false, S::Text, kNone, kNone, SongFlag::kHasAnalysisTag, 0},
        {F::LastModified, u"Last Modified", K::Date, 40325, true, 50, 0, false, S::Number, INT32_MIN, 0x80000000, 0, 0},
        {F::Duplicates, u"Duplicates", K::PresentOrMissing, 0, false, 0, 0, false, S::Text, kNone, kNone, SongFlag::kDuplicate, 0},
        {F::SongsOnAlbum, u"# Songs on Album", K::Number, 0, false, 0, 0, false, S::Text, kNone, 1, 0, 0},
        {F::ArtistsOnAlbum, u"# Artists on Album", K::Number, 0, false, 0, 0, false, S::Text, kNone, 1, 0, 0},
        {F::Security, u"Security", K::PresentOrMissing, 0, false, 0, 0, false, S::Text, kNone, kNone, SongFlag::kProtected, 0},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), static_cast<size_t>(kSongFieldCount));
    // The loop below indexes the table by field number, so the size has to be right before it
    // starts.
    ASSERT_EQ(songFields().size(), std::size(cases));
    for (const Case& c : cases) {
        const SongFieldRow* row = songFieldRow(c.field);
        ASSERT_NE(row, nullptr) << fieldNumber(c.field);
        const std::string what = wideToUtf8(c.caption);
        // Comparing addresses shows that the lookup returns the table's own row and that a field's
        // number is its place in the table. A new field must therefore be added at the matching
        // place in both.
        EXPECT_EQ(row, &songFields()[static_cast<size_t>(fieldNumber(c.field))]) << what;
        EXPECT_EQ(row->field, c.field) << what;
        EXPECT_EQ(loadString(row->captionId), c.caption) << what;
        EXPECT_EQ(row->kind, c.kind) << what;
        EXPECT_EQ(row->unitHintId, c.unitHintId) << what;
        EXPECT_EQ(row->offeredAsColumn, c.offered) << what;
        EXPECT_EQ(row->columnMinimum, c.minimum) << what;
        EXPECT_EQ(row->columnMaximum, c.maximum) << what;
        EXPECT_EQ(row->rightAligned, c.right) << what;
        EXPECT_EQ(row->sortKey, c.sortKey) << what;
        // A row without a number function holds null, which must be tested before the call.
        EXPECT_EQ(row->sortNumber ? row->sortNumber(*song) : kNone, c.sortNumber) << what;
        EXPECT_EQ(row->ruleNumber ? row->ruleNumber(*song) : kNone, c.ruleNumber) << what;
        EXPECT_EQ(row->presenceFlag, c.presenceFlag) << what;
        EXPECT_EQ(row->roleType, c.roleType) << what;
        EXPECT_EQ(roleAttributeType(fieldNumber(c.field)), c.roleType) << what;
    }
    // Numbers from outside, such as those in a saved filter, may name no field. They give no row,
    // an empty text and the kind Text instead of an index past the table.
    for (const int number : {-1, kSongFieldCount, INT32_MAX}) {
        EXPECT_EQ(songFieldRow(number), nullptr) << number;
        EXPECT_EQ(songFieldText(*song, number, true, MusicSourceList()), u"") << number;
        EXPECT_EQ(songFieldKind(number), SongFieldKind::Text) << number;
    }
}

TEST(SongField, DisplayTexts)
{
    Library library;
    FileSong* song = addSong(library, {.path = u"/music/Abba/01 Waterloo.mp3",
                                       .title = u"Waterloo",
                                       .artist = u"ABBA",
                                       .album = u"Waterloo",
                                       .genre = u"Pop",
                                       .track = 1,
                                       .seconds = 61,
                                       .composer = u"Benny"});
    song->year = 1974;
    song->size = 1234567;
    song->kbps = 192;
    // Three flags at once show that Status and Duplicates each read their own part of the word.
    song->flags = SongFlag::kAnalysed | SongFlag::kConfirmed | SongFlag::kDuplicate;
    song->setAttributeNumber(SongAttributeType::kRating, 3);
    // Artist type is a code: 10 shows as "Group", while the 7 used further down has no text and
    // shows as empty.
    song->artist->type = 10;
    song->artist->songCount = 7;

    struct Case {
        SongField field;
        std::u16string text;
    };
    // Display texts are formatted, not raw: 61 seconds become 1:01, the size gets thousands
    // separators, and a rating of 3 becomes three stars.
    const Case cases[] = {
        {SongField::Album, u"Waterloo"},
        {SongField::Artist, u"ABBA"},
        {SongField::Length, u"1:01"},
        {SongField::Track, u"1"},
        {SongField::Year, u"1974"},
        {SongField::Status, u"Analyzed"},
        {SongField::Size, u"1,234,567"},
        {SongField::Genre, u"Pop"},
        {SongField::File, u"/music/Abba/01 Waterloo.mp3"},
        {SongField::ArtistType, u"Group"},
        {SongField::Filter, u""},
        {SongField::SongsByArtist, u"7"},
        {SongField::Composer, u"Benny"},
        {SongField::Conductor, u""},
        {SongField::Bitrate, u"192kbps"},
        {SongField::Rating, u"***"},
        {SongField::Image, u""},
        {SongField::Duplicates, u"Yes"},
        {SongField::SongsOnAlbum, u"1"},
        {SongField::ArtistsOnAlbum, u"1"},
        {static_cast<SongField>(-1), u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(songFieldText(*song, c.field, true, MusicSourceList()), c.text)
            << "field " << fieldNumber(c.field);

    // Empty where the value is missing or out of range.
    song->seconds = 0;
    // Zero stands for a missing number in track, length, size and bitrate, and a negative year is
    // treated alike. The rating of 6 lies just above the range that is shown as stars.
    song->track = 0;
    song->year = -5;
    song->size = 0;
    song->kbps = 0;
    song->setAttributeNumber(SongAttributeType::kRating, 6);
    song->artist->type = 7;
    song->flags = 0;
    for (const SongField field :
         {SongField::Length, SongField::Track, SongField::Year, SongField::Size, SongField::Bitrate,
          SongField::Rating, SongField::ArtistType})
        EXPECT_EQ(songFieldText(*song, field, false, MusicSourceList()), u"")
            << "field " << fieldNumber(field);
    // Duplicates is a yes or no question, so a cleared flag shows "No" where the fields above show
    // nothing.
    EXPECT_EQ(songFieldText(*song, SongField::Duplicates, false, MusicSourceList()), u"No");
}

TEST(SongField, StatusTexts)
{
    struct Case {
        uint32_t flags;
        std::u16string text;
    };
    // The flags are read in combination: kConfirmed turns "Identified (to be verified)" into
    // "Analyzed", and kNoResources adds its reason to "Unanalyzable". No flags at all means that
    // the song still waits for analysis.
    const Case cases[] = {
        {SongFlag::kAnalysed | SongFlag::kConfirmed, u"Analyzed"},
        {SongFlag::kAnalysed, u"Identified (to be verified)"},
        {SongFlag::kUnanalyzable | SongFlag::kNoResources,
         u"Unanalyzable (insufficient resources)"},
        {SongFlag::kUnanalyzable, u"Unanalyzable"},
        {0, u"To be analyzed"},
    };
    FileSong song;
    for (const Case& c : cases) {
        song.flags = c.flags;
        EXPECT_EQ(songFieldText(song, SongField::Status, false, MusicSourceList()), c.text);
    }

    // A recommended song names its source of the list it is given, and shows that in place
    // of a path; a filter's text rule reads the list of its library's settings.
    LibrarySettings settings;
    // The ids 3 and 5 differ from the positions 0 and 1, so a lookup that mixes up the two fails
    // below.
    settings.musicSources.set({{3, u"Radio"}, {5, u"Store"}});
    const MusicSourceList& sources = settings.musicSources;
    CratefulSong known(5);
    CratefulSong unknown(9);
    EXPECT_EQ(songFieldText(known, SongField::Status, false, sources), u"Store Recommendation");
    EXPECT_EQ(songFieldText(known, SongField::File, false, sources), u"Store Recommendation");
    // Source 9 is not in the list, so the text falls back to the bare word without a name. An
    // empty list does the same to source 5.
    EXPECT_EQ(songFieldText(unknown, SongField::Status, false, sources), u"Recommendation");
    EXPECT_EQ(songFieldText(known, SongField::Status, false, MusicSourceList()), u"Recommendation");
    ASSERT_TRUE(sources.find(5));
    EXPECT_EQ(sources.find(5)->index, 1);
    const SongFilter storeOnly =
        filterOf({{SongField::Status, FilterOperator::kContains, u"Store", u""}});
    // The same song and filter give two answers, because the text depends on the library: with the
    // settings it is "Store Recommendation", which contains "Store", and without them it is only
    // "Recommendation".
    EXPECT_TRUE(storeOnly.matches(Library(settings), &known));
    EXPECT_FALSE(storeOnly.matches(Library(), &known));
}

TEST(SongFilter, RulesWithoutSongOrRules)
{
    Library library;
    FileSong* song = addSong(library, {});
    for (const bool all : {true, false}) {
        const SongFilter empty = filterOf({}, all);
        // With no rules there is nothing to fail, so the filter passes in both modes, even without
        // a song. A plain loop for "any" would start from false and get this wrong.
        EXPECT_TRUE(empty.matches(library, song));
        EXPECT_TRUE(empty.matches(library, nullptr));
    }
    // An empty text is contained in every title, so this rule passes any song that exists. Without
    // a song it fails, since there is nothing to test.
    const SongFilter ruled = filterOf({{SongField::Title, FilterOperator::kContains, u"", u""}});
    EXPECT_FALSE(ruled.matches(library, nullptr));
    EXPECT_TRUE(ruled.matches(library, song));
}

TEST(SongFilter, AllOrAnyRule)
{
    Library library;
    FileSong* song = addSong(library, {.title = u"Yesterday", .genre = u"Pop"});
    // The rule's lower-case text matches "Yesterday", as text comparison ignores case.
    const Rule pass{SongField::Title, FilterOperator::kTextIs, u"yesterday", u""};
    const Rule fail{SongField::Genre, FilterOperator::kTextIs, u"Rock", u""};
    // One passing and one failing rule tell the modes apart: "all" fails on the second, "any" is
    // content with the first.
    EXPECT_FALSE(filterOf({pass, fail}, true).matches(library, song));
    EXPECT_TRUE(filterOf({pass, fail}, false).matches(library, song));
    EXPECT_FALSE(filterOf({fail, fail}, false).matches(library, song));
    EXPECT_TRUE(filterOf({pass, pass}, true).matches(library, song));
}

TEST(SongFilter, TextAndPresenceRules)
{
    Library library;
    FileSong* song = addSong(library, {.title = u"Crazy in Love", .artist = u"Beyoncé"});
    song->flags = SongFlag::kHasPicture;
    struct Case {
        Rule rule;
        bool passes;
    };
    // Comparison ignores accents as well as case, so "beyonce" finds "Beyoncé". A start text
    // longer than the title must simply fail. Operators 99 and 7 do not exist for their kinds and
    // leave the result at the match-all value, here true.
    const Case cases[] = {
        {{SongField::Artist, FilterOperator::kContains, u"beyonce", u""}, true},
        {{SongField::Artist, FilterOperator::kDoesNotContain, u"beyonce", u""}, false},
        {{SongField::Title, FilterOperator::kContains, u"LOVE", u""}, true},
        {{SongField::Title, FilterOperator::kTextIs, u"crazy in love", u""}, true},
        {{SongField::Title, FilterOperator::kTextIsNot, u"crazy in love", u""}, false},
        {{SongField::Title, FilterOperator::kStartsWith, u"CRAZY", u""}, true},
        {{SongField::Title, FilterOperator::kStartsWith, u"Crazy in Love again", u""}, false},
        {{SongField::Title, FilterOperator::kEndsWith, u"in love", u""}, true},
        {{SongField::Title, FilterOperator::kEndsWith, u"crazy", u""}, false},
        {{SongField::Composer, FilterOperator::kTextIsMissing, u"", u""}, true},
        {{SongField::Title, FilterOperator::kTextIsMissing, u"", u""}, false},
        {{SongField::Title, 99, u"", u""}, true},
        {{SongField::Image, FilterOperator::kPresent, u"", u""}, true},
        {{SongField::Image, FilterOperator::kMissing, u"", u""}, false},
        {{SongField::Lyrics, FilterOperator::kPresent, u"", u""}, false},
        {{SongField::Lyrics, 7, u"", u""}, true},
        {{static_cast<SongField>(kSongFieldCount), 0, u"", u""},
         true}, // no such field: the match-all value
    };
    for (const Case& c : cases) {
        // With a single rule the whole filter and rule 0 asked alone must agree.
        const SongFilter filter = filterOf({c.rule});
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "field " << fieldNumber(c.rule.field) << " operator " << c.rule.op << " "
            << wideToUtf8(c.rule.value);
        EXPECT_EQ(filter.matchRule(library, 0, *song), c.passes);
    }
}

TEST(SongFilter, NumberRules)
{
    Library library;
    FileSong* song = addSong(library, {.artist = u"Various Artists", .seconds = 200});
    song->year = 1999;
    song->kbps = 192;
    song->size = 5000000;
    song->setAttributeNumber(SongAttributeType::kRating, 4);
    // The count of 30 is there to be ignored: the case for SongsByArtist expects 0 because of the
    // artist's name.
    song->artist->songCount = 30;
    // The album name is in capitals to show that the special album is recognised whatever its
    // case.
    FileSong* misc = addSong(library, {.path = u"/m/x.mp3", .album = u"MISCELLANEOUS"});
    struct Case {
        SongField field;
        int op;
        std::u16string value;
        std::u16string value2;
        bool matchAll;
        bool passes;
    };
    // Rule values are text and are read leniently: leading space, a plus sign and trailing words
    // are accepted, so " 200 seconds" is 200. A range includes its upper end, as 192 lies within
    // 128 to 192, while less-than is strict. The unknown operator 17 gives the match-all value,
    // true under "all" and false under "any", so that in either mode it has no say in the result.
    const Case cases[] = {
        {SongField::Length, FilterOperator::kNumberIs, u" 200 seconds", u"", true, true},
        {SongField::Length, FilterOperator::kNumberIsNot, u"200", u"", true, false},
        {SongField::Year, FilterOperator::kGreaterThan, u"1998", u"", true, true},
        {SongField::Year, FilterOperator::kLessThan, u"1999", u"", true, false},
        {SongField::Bitrate, FilterOperator::kNumberInRange, u"128", u"192", true, true},
        {SongField::Bitrate, FilterOperator::kNumberInRange, u"193", u"320", true, false},
        {SongField::Size, FilterOperator::kGreaterThan, u"4999999", u"", true, true},
        {SongField::Rating, FilterOperator::kNumberIs, u"+4", u"", true, true},
        {SongField::Track, FilterOperator::kNumberIsMissing, u"", u"", true, true},
        {SongField::Year, FilterOperator::kNumberIsMissing, u"", u"", true, false},
        // "Various Artists" counts no songs, whatever its count.
        {SongField::SongsByArtist, FilterOperator::kNumberIs, u"0", u"", true, true},
        {SongField::SongsOnAlbum, FilterOperator::kNumberIs, u"1", u"", true, true},
        {SongField::Length, FilterOperator::kGreaterThan, u"-99999999999", u"", true, true},
        {SongField::Length, 17, u"", u"", true, true},
        {SongField::Length, 17, u"", u"", false, false},
    };
    for (const Case& c : cases) {
        const SongFilter filter = filterOf({{c.field, c.op, c.value, c.value2}}, c.matchAll);
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "field " << fieldNumber(c.field) << " operator " << c.op << " "
            << wideToUtf8(c.value);
    }
    // The album named "Miscellaneous" counts neither songs nor artists.
    for (const SongField field : {SongField::SongsOnAlbum, SongField::ArtistsOnAlbum})
        EXPECT_TRUE(
            filterOf({{field, FilterOperator::kNumberIsMissing, u"", u""}}).matches(library, misc));
}

TEST(SongFilter, DateRules)
{
    // Has to come before the first match, and its destructor restores the zone even when an
    // assertion ends the test early.
    const TimeZoneScope zone("America/New_York");
    Library library;
    FileSong* song = addSong(library, {});
    struct Case {
        int64_t added;
        int op;
        std::u16string value;
        std::u16string value2;
        bool passes;
    };
    // 01/31/2005 runs from 05:00:00 UTC that day to 04:59:59 UTC the next.
    const int64_t lastSecond = utc(2005, 2, 1, 4, 59, 59);
    // One second after lastSecond. These two times and firstSecond bracket the day, so an error of
    // a single second or a wrong zone offset shows.
    const int64_t nextDay = utc(2005, 2, 1, 5, 0, 0);
    const int64_t firstSecond = utc(2005, 1, 31, 5, 0, 0);
    // A day is taken whole: kAfter starts with the next day, kBefore ends one second before
    // midnight, and a range includes all of its last day. The range ending 02/01/2005 thus passes
    // midnight of that day and fails midnight of 02/02.
    const Case cases[] = {
        {lastSecond, FilterOperator::kDateIs, u"01/31/2005", u"", true},
        {nextDay, FilterOperator::kDateIs, u"01/31/2005", u"", false},
        {firstSecond, FilterOperator::kDateIs, u"01/31/2005", u"", true},
        {firstSecond - 1, FilterOperator::kDateIs, u"1/31/2005", u"", false},
        {nextDay, FilterOperator::kDateIsNot, u"01/31/2005", u"", true},
        {nextDay, FilterOperator::kAfter, u"01/31/2005", u"", true},
        {lastSecond, FilterOperator::kAfter, u"01/31/2005", u"", false},
        {firstSecond - 1, FilterOperator::kBefore, u"01/31/2005", u"", true},
        {firstSecond, FilterOperator::kBefore, u"01/31/2005", u"", false},
        {nextDay, FilterOperator::kDateInRange, u"01/31/2005", u"02/01/2005", true},
        {utc(2005, 2, 2, 5, 0, 0), FilterOperator::kDateInRange, u"01/31/2005", u"02/01/2005",
         false},
        // On a summer day the zone is four hours behind, not five.
        {utc(2005, 7, 15, 4, 0, 0), FilterOperator::kDateIs, u"07/15/2005", u"", true},
        {utc(2005, 7, 15, 3, 59, 59), FilterOperator::kDateIs, u"07/15/2005", u"", false},
        // A value that is no date fails the rule, whichever way it is asked.
        {lastSecond, FilterOperator::kDateIs, u"yesterday", u"", false},
        {lastSecond, FilterOperator::kDateIsNot, u"01/31", u"", false},
        {lastSecond, FilterOperator::kDateInRange, u"01/31/2005", u"soon", false},
        {lastSecond, 9, u"", u"", true},
    };
    // One song serves all cases, with only its date replaced. Filters therefore have to read the
    // date afresh at each match.
    for (const Case& c : cases) {
        song->dateAdded = c.added;
        const SongFilter filter = filterOf({{SongField::DateAdded, c.op, c.value, c.value2}});
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "operator " << c.op << " " << wideToUtf8(c.value) << " at " << c.added;
    }

    // "In the last (days)" counts back from now; 0 days passes what is added from now on.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    const SongFilter today =
        filterOf({{SongField::LastModified, FilterOperator::kInLastDays, u"0", u""}});
    const SongFilter notThisWeek =
        filterOf({{SongField::LastModified, FilterOperator::kNotInLastDays, u"7", u""}});
    // The filter reads the clock itself, a little later than this test did. Ten seconds ahead
    // keeps the song "from now on" even if the test runs slowly.
    song->lastModified = now + 10;
    EXPECT_TRUE(today.matches(library, song));
    EXPECT_FALSE(notThisWeek.matches(library, song));
    song->lastModified = now - 100;
    EXPECT_FALSE(today.matches(library, song));
    // Eight days are 691200 seconds, safely past the 604800 of the seven-day limit.
    song->lastModified = now - 8 * 86400;
    EXPECT_TRUE(notThisWeek.matches(library, song));
}

TEST(SongFilter, ReferencesAndCycles)
{
    Library library;
    FileSong* rock = addSong(library, {.genre = u"Rock"});
    FileSong* jazz = addSong(library, {.path = u"/m/j.mp3", .genre = u"Jazz"});
    // The library takes ownership, and the returned pointer is good only while the library holds
    // the filter.
    const auto add = [&](std::u16string name, std::vector<Rule> rules) {
        return library.addFilter(
            std::make_unique<SongFilter>(filterOf(std::move(rules), true, std::move(name))));
    };
    add(u"Rock", {{SongField::Genre, FilterOperator::kTextIs, u"rock", u""}});
    SongFilter* notRock =
        add(u"Not Rock", {{SongField::Filter, FilterOperator::kFilterIsNot, u"Rock", u""}});
    SongFilter* gone =
        add(u"Gone", {{SongField::Filter, FilterOperator::kFilterIs, u"Deleted", u""}});
    // Differs from "Rock" only in case, which is ignored in a song's texts but not in filter
    // names. It therefore counts as a reference to nothing.
    SongFilter* wrongCase =
        add(u"Case", {{SongField::Filter, FilterOperator::kFilterIs, u"ROCK", u""}});
    EXPECT_FALSE(notRock->matches(library, rock));
    EXPECT_TRUE(notRock->matches(library, jazz));
    // A filter that no longer exists (names match exactly) passes every song.
    EXPECT_TRUE(gone->matches(library, jazz));
    EXPECT_TRUE(wrongCase->matches(library, jazz));

    // A cycle: the reference that closes it counts as a missing filter.
    SongFilter* a = add(u"A", {{SongField::Filter, FilterOperator::kFilterIs, u"B", u""},
                               {SongField::Genre, FilterOperator::kTextIs, u"Rock", u""}});
    // A was added before B existed, which works because names are looked up when a filter is
    // matched, not when it is added.
    SongFilter* b = add(u"B", {{SongField::Filter, FilterOperator::kFilterIs, u"A", u""}});
    SongFilter* self =
        add(u"Self", {{SongField::Filter, FilterOperator::kFilterIsNot, u"Self", u""}});
    EXPECT_TRUE(a->matches(library, rock));
    // For the jazz song A asks B, B asks A again, and that closing reference passes. B passes as
    // well, so it is A's own genre rule that fails the song.
    EXPECT_FALSE(a->matches(library, jazz));
    // Asked from B the cycle closes inside A, whose genre rule fails, so B fails too. The answer
    // depends on which filter is asked first.
    EXPECT_FALSE(b->matches(library, jazz));
    // The closing reference passes as a whole and is not negated afterwards, so "is not Self" is
    // true here.
    EXPECT_TRUE(self->matches(library, jazz));
    // refersTo follows references through other filters, so A reaches itself by way of B.
    EXPECT_TRUE(a->refersTo(library, u"A"));
    EXPECT_TRUE(a->refersTo(library, u"B"));
    // A holds the text "Rock" only as a genre; values of rules on other fields are not references.
    EXPECT_FALSE(a->refersTo(library, u"Rock"));
    EXPECT_TRUE(notRock->refersTo(library, u"Rock"));

    std::vector<std::u16string> names;
    library.filtersReferringTo(*library.findFilter(u"Rock"), names);
    // "Case" is left out because it names ROCK, and A because its "Rock" is a genre.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Not Rock"}));

    // A chain longer than the nesting limit neither overflows nor runs away.
    for (int i = 0; i < 300; ++i)
        add(u"Chain " + utf8ToWide(std::to_string(i)),
            {{SongField::Filter, FilterOperator::kFilterIs,
              u"Chain " + utf8ToWide(std::to_string(i + 1)), u""}});
    add(u"Chain 300", {{SongField::Genre, FilterOperator::kTextIs, u"Rock", u""}});
    // Followed to its end, the chain would fail the jazz song at "Chain 300", and that failure
    // would pass back through every link. The result is true because matching stops at the limit
    // and treats the next reference as a missing filter.
    EXPECT_TRUE(library.findFilter(u"Chain 0")->matches(library, jazz));
    // The search for references is not cut short there and still finds the far end of the chain.
    EXPECT_TRUE(library.findFilter(u"Chain 0")->refersTo(library, u"Chain 300"));
}

TEST(SongFilter, RenameAndDropReferences)
{
    SongFilter filter = filterOf({{SongField::Filter, FilterOperator::kFilterIs, u"Old", u""},
                                  {SongField::Title, FilterOperator::kContains, u"Old", u""},
                                  {SongField::Filter, FilterOperator::kFilterIsNot, u"old", u""},
                                  {SongField::Filter, FilterOperator::kFilterIsNot, u"Old", u""}});
    // Renaming touches references with exactly this name, whichever operator they use. The title
    // rule and the lower-case "old" have to stay.
    filter.renameReference(u"Old", u"New");
    EXPECT_EQ(filter.getValue(0), u"New");
    EXPECT_EQ(filter.getValue(1), u"Old"); // not a reference
    EXPECT_EQ(filter.getValue(2), u"old");
    EXPECT_EQ(filter.getValue(3), u"New");
    // An index past the last rule gives an empty text.
    EXPECT_EQ(filter.getValue(4), u"");
    // The return value tells whether a reference was cleared. After the renaming none is called
    // "Old", though a title rule still holds that text.
    EXPECT_FALSE(filter.dropReference(u"Old"));
    EXPECT_TRUE(filter.dropReference(u"New"));
    // Dropping empties the value but keeps the rule, so the indexes of later rules do not move.
    EXPECT_EQ(filter.getValue(0), u"");
    EXPECT_EQ(filter.getValue(3), u"");
    EXPECT_EQ(filter.getValue(2), u"old");
}

TEST(SongFilter, StreamForm)
{
    SongFilter filter = filterOf(
        {{SongField::Year, FilterOperator::kNumberInRange, u"1970", u"1979"}}, false, u"70s");
    filter.showOnMixMenu = false;
    MemoryDataOutput out;
    filter.write(out);
    // Field and operator are saved as numbers, so renumbering either would change the meaning of
    // filters already stored.
    EXPECT_EQ(test::toHex(out.bytes()), "03 00 00 03 37 30 73 00 00 00 00 01 00 00 00 05 00 00 00 "
                                        "04 00 04 31 39 37 30 00 04 31 39 37 39");

    struct Case {
        const char* hex;
        std::u16string name;
        bool showOnMixMenu;
        bool matchAll;
        size_t rules;
    };
    // The older versions carry less: version 1 has no name, and neither 1 nor 2 stores
    // showOnMixMenu, which then reads as true.
    const Case cases[] = {
        {"03 00 00 03 37 30 73 00 00 00 00 01 00 00 00 05 00 00 00 04 00 04 31 39 37 30 00 04 "
         "31 39 37 39",
         u"70s", false, false, 1},
        {"02 00 02 41 42 01 00 00 00 00", u"AB", true, true, 0},
        {"01 00 00 00 00 01 00 00 00 03 00 00 00 00 00 01 78 00 00", u"", true, false, 1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = test::fromHex(c.hex);
        MemoryDataInput in(bytes.data(), bytes.size());
        SongFilter read;
        // Starts from the opposite of what is expected, so read has to set the member even when
        // the data does not contain it.
        read.showOnMixMenu = !c.showOnMixMenu;
        read.read(in);
        EXPECT_FALSE(in.failed()) << c.hex;
        // Bytes left over would be taken for the start of whatever follows in the same stream.
        EXPECT_EQ(in.remainingBytes(), 0u) << c.hex;
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.showOnMixMenu, c.showOnMixMenu) << c.hex;
        EXPECT_EQ(read.matchAll, c.matchAll);
        EXPECT_EQ(read.rules().size(), c.rules);
    }

    // One version above the newest and one below the oldest. Both throw, unlike a bad rule count,
    // which only marks the input as failed.
    for (const char* hex : {"04 00", "00"}) {
        const std::vector<uint8_t> bytes = test::fromHex(hex);
        MemoryDataInput in(bytes.data(), bytes.size());
        SongFilter read;
        try {
            read.read(in);
            // Reached only when read returns normally. The failure does not end the test, so the
            // second version is still tried.
            ADD_FAILURE() << "no exception for " << hex;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unsupported version (SongFilter)");
        }
    }

    // A rule count that the data cannot hold fails the stream before any rule is made.
    const std::vector<uint8_t> huge = test::fromHex("01 01 7F FF FF FF 00 00 00 00");
    MemoryDataInput in(huge.data(), huge.size());
    SongFilter read;
    read.read(in);
    // The count is 2147483647 with four bytes left, too few for even one rule. It must be held
    // against the remaining data first, as reserving room for that many rules could exhaust
    // memory.
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(read.ruleCount(), 0);
}

} // namespace
} // namespace sonavix
