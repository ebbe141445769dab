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
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

// Runs a test in a fixed time zone and puts the old one back.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> saved_;
};

SongFilter filterOf(std::vector<Rule> rules, bool matchAll = true, std::u16string name = {})
{
    SongFilter filter;
    filter.name = std::move(name);
    filter.setRules(std::move(rules), matchAll);
    return filter;
}

TEST(SongField, CaptionsAndOperatorsHaveTexts)
{
    EXPECT_EQ(loadString(songFieldCaptionId(kFieldAlbum)), u"Album");
    EXPECT_EQ(loadString(songFieldCaptionId(kFieldOrchestra)), u"Orchestra/Band");
    EXPECT_EQ(loadString(songFieldCaptionId(kFieldSecurity)), u"Security");
    EXPECT_EQ(songFieldCaptionId(kSongFieldCount), 0);
    for (int field = 0; field < kSongFieldCount; ++field) {
        EXPECT_NE(loadString(songFieldCaptionId(field)), u"null") << field;
        const SongFieldKind kind = songFieldKinds[field];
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
    song->flags = SongFlag::kAnalysed | SongFlag::kConfirmed | SongFlag::kDuplicate;
    song->setAttributeNumber(SongAttributeType::kRating, 3);
    song->artist->type = 10;
    song->artist->songCount = 7;

    struct Case {
        int field;
        std::u16string text;
    };
    const Case cases[] = {
        {kFieldAlbum, u"Waterloo"},
        {kFieldArtist, u"ABBA"},
        {kFieldLength, u"1:01"},
        {kFieldTrack, u"1"},
        {kFieldYear, u"1974"},
        {kFieldStatus, u"Analyzed"},
        {kFieldSize, u"1,234,567"},
        {kFieldGenre, u"Pop"},
        {kFieldFile, u"/music/Abba/01 Waterloo.mp3"},
        {kFieldArtistType, u"Group"},
        {kFieldFilter, u""},
        {kFieldSongsByArtist, u"7"},
        {kFieldComposer, u"Benny"},
        {kFieldConductor, u""},
        {kFieldBitrate, u"192kbps"},
        {kFieldRating, u"***"},
        {kFieldImage, u""},
        {kFieldDuplicates, u"Yes"},
        {kFieldSongsOnAlbum, u"1"},
        {kFieldArtistsOnAlbum, u"1"},
        {-1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(songFieldText(*song, c.field, true), c.text) << "field " << c.field;

    // Empty where the value is missing or out of range.
    song->seconds = 0;
    song->track = 0;
    song->year = -5;
    song->size = 0;
    song->kbps = 0;
    song->setAttributeNumber(SongAttributeType::kRating, 6);
    song->artist->type = 7;
    song->flags = 0;
    for (const int field : {kFieldLength, kFieldTrack, kFieldYear, kFieldSize, kFieldBitrate,
                            kFieldRating, kFieldArtistType})
        EXPECT_EQ(songFieldText(*song, field, false), u"") << "field " << field;
    EXPECT_EQ(songFieldText(*song, kFieldDuplicates, false), u"No");
}

TEST(SongField, StatusTexts)
{
    struct Case {
        uint32_t flags;
        std::u16string text;
    };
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
        EXPECT_EQ(songFieldText(song, kFieldStatus, false), c.text);
    }

    // A recommended song names its source, and shows that in place of a path.
    setMusicSources({{3, u"Radio"}, {5, u"Store"}});
    CratefulSong known(5);
    CratefulSong unknown(9);
    EXPECT_EQ(songFieldText(known, kFieldStatus, false), u"Store Recommendation");
    EXPECT_EQ(songFieldText(known, kFieldFile, false), u"Store Recommendation");
    EXPECT_EQ(songFieldText(unknown, kFieldStatus, false), u"Recommendation");
    ASSERT_TRUE(findMusicSource(5));
    EXPECT_EQ(findMusicSource(5)->index, 1);
    setMusicSources({});
}

TEST(SongFilter, RulesWithoutSongOrRules)
{
    Library library;
    FileSong* song = addSong(library, {});
    for (const bool all : {true, false}) {
        const SongFilter empty = filterOf({}, all);
        EXPECT_TRUE(empty.matches(library, song));
        EXPECT_TRUE(empty.matches(library, nullptr));
    }
    const SongFilter ruled = filterOf({{kFieldTitle, FilterOperator::kContains, u"", u""}});
    EXPECT_FALSE(ruled.matches(library, nullptr));
    EXPECT_TRUE(ruled.matches(library, song));
}

TEST(SongFilter, AllOrAnyRule)
{
    Library library;
    FileSong* song = addSong(library, {.title = u"Yesterday", .genre = u"Pop"});
    const Rule pass{kFieldTitle, FilterOperator::kTextIs, u"yesterday", u""};
    const Rule fail{kFieldGenre, FilterOperator::kTextIs, u"Rock", u""};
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
    const Case cases[] = {
        {{kFieldArtist, FilterOperator::kContains, u"beyonce", u""}, true},
        {{kFieldArtist, FilterOperator::kDoesNotContain, u"beyonce", u""}, false},
        {{kFieldTitle, FilterOperator::kContains, u"LOVE", u""}, true},
        {{kFieldTitle, FilterOperator::kTextIs, u"crazy in love", u""}, true},
        {{kFieldTitle, FilterOperator::kTextIsNot, u"crazy in love", u""}, false},
        {{kFieldTitle, FilterOperator::kStartsWith, u"CRAZY", u""}, true},
        {{kFieldTitle, FilterOperator::kStartsWith, u"Crazy in Love again", u""}, false},
        {{kFieldTitle, FilterOperator::kEndsWith, u"in love", u""}, true},
        {{kFieldTitle, FilterOperator::kEndsWith, u"crazy", u""}, false},
        {{kFieldComposer, FilterOperator::kTextIsMissing, u"", u""}, true},
        {{kFieldTitle, FilterOperator::kTextIsMissing, u"", u""}, false},
        {{kFieldTitle, 99, u"", u""}, true},
        {{kFieldImage, FilterOperator::kPresent, u"", u""}, true},
        {{kFieldImage, FilterOperator::kMissing, u"", u""}, false},
        {{kFieldLyrics, FilterOperator::kPresent, u"", u""}, false},
        {{kFieldLyrics, 7, u"", u""}, true},
        {{kSongFieldCount, 0, u"", u""}, true}, // no such field: the match-all value
    };
    for (const Case& c : cases) {
        const SongFilter filter = filterOf({c.rule});
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "field " << c.rule.field << " operator " << c.rule.op << " "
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
    song->artist->songCount = 30;
    FileSong* misc = addSong(library, {.path = u"/m/x.mp3", .album = u"MISCELLANEOUS"});
    struct Case {
        int field;
        int op;
        std::u16string value;
        std::u16string value2;
        bool matchAll;
        bool passes;
    };
    const Case cases[] = {
        {kFieldLength, FilterOperator::kNumberIs, u" 200 seconds", u"", true, true},
        {kFieldLength, FilterOperator::kNumberIsNot, u"200", u"", true, false},
        {kFieldYear, FilterOperator::kGreaterThan, u"1998", u"", true, true},
        {kFieldYear, FilterOperator::kLessThan, u"1999", u"", true, false},
        {kFieldBitrate, FilterOperator::kNumberInRange, u"128", u"192", true, true},
        {kFieldBitrate, FilterOperator::kNumberInRange, u"193", u"320", true, false},
        {kFieldSize, FilterOperator::kGreaterThan, u"4999999", u"", true, true},
        {kFieldRating, FilterOperator::kNumberIs, u"+4", u"", true, true},
        {kFieldTrack, FilterOperator::kNumberIsMissing, u"", u"", true, true},
        {kFieldYear, FilterOperator::kNumberIsMissing, u"", u"", true, false},
        // "Various Artists" counts no songs, whatever its count.
        {kFieldSongsByArtist, FilterOperator::kNumberIs, u"0", u"", true, true},
        {kFieldSongsOnAlbum, FilterOperator::kNumberIs, u"1", u"", true, true},
        {kFieldLength, FilterOperator::kGreaterThan, u"-99999999999", u"", true, true},
        {kFieldLength, 17, u"", u"", true, true},
        {kFieldLength, 17, u"", u"", false, false},
    };
    for (const Case& c : cases) {
        const SongFilter filter = filterOf({{c.field, c.op, c.value, c.value2}}, c.matchAll);
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "field " << c.field << " operator " << c.op << " " << wideToUtf8(c.value);
    }
    // The album named "Miscellaneous" counts neither songs nor artists.
    for (const int field : {kFieldSongsOnAlbum, kFieldArtistsOnAlbum})
        EXPECT_TRUE(
            filterOf({{field, FilterOperator::kNumberIsMissing, u"", u""}}).matches(library, misc));
}

TEST(SongFilter, DateRules)
{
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
    const int64_t nextDay = utc(2005, 2, 1, 5, 0, 0);
    const int64_t firstSecond = utc(2005, 1, 31, 5, 0, 0);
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
    for (const Case& c : cases) {
        song->dateAdded = c.added;
        const SongFilter filter = filterOf({{kFieldDateAdded, c.op, c.value, c.value2}});
        EXPECT_EQ(filter.matches(library, song), c.passes)
            << "operator " << c.op << " " << wideToUtf8(c.value) << " at " << c.added;
    }

    // "In the last (days)" counts back from now; 0 days passes what is added from now on.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    const SongFilter today =
        filterOf({{kFieldLastModified, FilterOperator::kInLastDays, u"0", u""}});
    const SongFilter notThisWeek =
        filterOf({{kFieldLastModified, FilterOperator::kNotInLastDays, u"7", u""}});
    song->lastModified = now + 10;
    EXPECT_TRUE(today.matches(library, song));
    EXPECT_FALSE(notThisWeek.matches(library, song));
    song->lastModified = now - 100;
    EXPECT_FALSE(today.matches(library, song));
    song->lastModified = now - 8 * 86400;
    EXPECT_TRUE(notThisWeek.matches(library, song));
}

TEST(SongFilter, ReferencesAndCycles)
{
    Library library;
    FileSong* rock = addSong(library, {.genre = u"Rock"});
    FileSong* jazz = addSong(library, {.path = u"/m/j.mp3", .genre = u"Jazz"});
    const auto add = [&](std::u16string name, std::vector<Rule> rules) {
        return library.addFilter(
            std::make_unique<SongFilter>(filterOf(std::move(rules), true, std::move(name))));
    };
    add(u"Rock", {{kFieldGenre, FilterOperator::kTextIs, u"rock", u""}});
    SongFilter* notRock =
        add(u"Not Rock", {{kFieldFilter, FilterOperator::kFilterIsNot, u"Rock", u""}});
    SongFilter* gone = add(u"Gone", {{kFieldFilter, FilterOperator::kFilterIs, u"Deleted", u""}});
    SongFilter* wrongCase = add(u"Case", {{kFieldFilter, FilterOperator::kFilterIs, u"ROCK", u""}});
    EXPECT_FALSE(notRock->matches(library, rock));
    EXPECT_TRUE(notRock->matches(library, jazz));
    // A filter that no longer exists (names match exactly) passes every song.
    EXPECT_TRUE(gone->matches(library, jazz));
    EXPECT_TRUE(wrongCase->matches(library, jazz));

    // A cycle: the reference that closes it counts as a missing filter.
    SongFilter* a = add(u"A", {{kFieldFilter, FilterOperator::kFilterIs, u"B", u""},
                               {kFieldGenre, FilterOperator::kTextIs, u"Rock", u""}});
    SongFilter* b = add(u"B", {{kFieldFilter, FilterOperator::kFilterIs, u"A", u""}});
    SongFilter* self = add(u"Self", {{kFieldFilter, FilterOperator::kFilterIsNot, u"Self", u""}});
    EXPECT_TRUE(a->matches(library, rock));
    EXPECT_FALSE(a->matches(library, jazz));
    EXPECT_FALSE(b->matches(library, jazz));
    EXPECT_TRUE(self->matches(library, jazz));
    EXPECT_TRUE(a->refersTo(library, u"A"));
    EXPECT_TRUE(a->refersTo(library, u"B"));
    EXPECT_FALSE(a->refersTo(library, u"Rock"));
    EXPECT_TRUE(notRock->refersTo(library, u"Rock"));

    std::vector<std::u16string> names;
    library.filtersReferringTo(*library.findFilter(u"Rock"), names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Not Rock"}));

    // A chain longer than the nesting limit neither overflows nor runs away.
    for (int i = 0; i < 300; ++i)
        add(u"Chain " + utf8ToWide(std::to_string(i)),
            {{kFieldFilter, FilterOperator::kFilterIs,
              u"Chain " + utf8ToWide(std::to_string(i + 1)), u""}});
    add(u"Chain 300", {{kFieldGenre, FilterOperator::kTextIs, u"Rock", u""}});
    EXPECT_TRUE(library.findFilter(u"Chain 0")->matches(library, jazz));
    EXPECT_TRUE(library.findFilter(u"Chain 0")->refersTo(library, u"Chain 300"));
}

TEST(SongFilter, RenameAndDropReferences)
{
    SongFilter filter = filterOf({{kFieldFilter, FilterOperator::kFilterIs, u"Old", u""},
                                  {kFieldTitle, FilterOperator::kContains, u"Old", u""},
                                  {kFieldFilter, FilterOperator::kFilterIsNot, u"old", u""},
                                  {kFieldFilter, FilterOperator::kFilterIsNot, u"Old", u""}});
    filter.renameReference(u"Old", u"New");
    EXPECT_EQ(filter.getValue(0), u"New");
    EXPECT_EQ(filter.getValue(1), u"Old"); // not a reference
    EXPECT_EQ(filter.getValue(2), u"old");
    EXPECT_EQ(filter.getValue(3), u"New");
    EXPECT_EQ(filter.getValue(4), u"");
    EXPECT_FALSE(filter.dropReference(u"Old"));
    EXPECT_TRUE(filter.dropReference(u"New"));
    EXPECT_EQ(filter.getValue(0), u"");
    EXPECT_EQ(filter.getValue(3), u"");
    EXPECT_EQ(filter.getValue(2), u"old");
}

TEST(SongFilter, StreamForm)
{
    SongFilter filter =
        filterOf({{kFieldYear, FilterOperator::kNumberInRange, u"1970", u"1979"}}, false, u"70s");
    filter.showOnMixMenu = false;
    MemoryDataOutput out;
    filter.write(out);
    EXPECT_EQ(test::toHex(out.bytes()), "03 00 00 03 37 30 73 00 00 00 00 01 00 00 00 05 00 00 00 "
                                        "04 00 04 31 39 37 30 00 04 31 39 37 39");

    struct Case {
        const char* hex;
        std::u16string name;
        bool showOnMixMenu;
        bool matchAll;
        size_t rules;
    };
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
        read.showOnMixMenu = !c.showOnMixMenu;
        read.read(in);
        EXPECT_FALSE(in.failed()) << c.hex;
        EXPECT_EQ(in.remainingBytes(), 0u) << c.hex;
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.showOnMixMenu, c.showOnMixMenu) << c.hex;
        EXPECT_EQ(read.matchAll, c.matchAll);
        EXPECT_EQ(read.rules().size(), c.rules);
    }

    for (const char* hex : {"04 00", "00"}) {
        const std::vector<uint8_t> bytes = test::fromHex(hex);
        MemoryDataInput in(bytes.data(), bytes.size());
        SongFilter read;
        try {
            read.read(in);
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
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(read.ruleCount(), 0);
}

} // namespace
} // namespace sonavix
