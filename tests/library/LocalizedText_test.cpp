/*
 * Checks the texts, numbers and dates that are shown in the user's language. Texts are looked up
 * by number in a language table with English behind it, and LocalizedText objects cache what they
 * fetched. Table and language number are shared by the whole process, so tests that change them
 * use the LanguageTest fixture, which restores English afterwards. A new table reaches the cached
 * texts only through dropAll, which is why the two calls go together.
 */
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unicode/timezone.h>
#include <vector>

namespace sonavix {
namespace {

// A language table that counts how often it is asked.
class CountingTable : public StringTable {
public:
    explicit CountingTable(std::map<int, std::u16string> texts) : texts_(std::move(texts)) {}
    // The view points into the map, so it holds only as long as this table lives. A missing number
    // gives nullopt, which is not the same as an empty text.
    std::optional<std::u16string_view> find(int id) const override
    {
        ++lookups;
        const auto found = texts_.find(id);
        if (found == texts_.end())
            return std::nullopt;
        return found->second;
    }
    // Mutable because find is const, and atomic because several threads look up texts at once in
    // the worker test.
    mutable std::atomic<int> lookups{0};

private:
    std::map<int, std::u16string> texts_;
};

// Installs a language table for one test and leaves English behind.
class LanguageTest : public testing::Test {
protected:
    // Installs the table before dropping the cached texts. The other way round, a reader in
    // between could fetch the old text again and keep it. The returned pointer lets a test read
    // the count even after another table has replaced this one.
    std::shared_ptr<CountingTable> use(std::map<int, std::u16string> texts)
    {
        auto table = std::make_shared<CountingTable>(std::move(texts));
        setLanguageTable(table);
        LocalizedText::dropAll();
        return table;
    }
    void TearDown() override
    {
        setLanguageTable(nullptr);
        LocalizedText::dropAll();
        // Number 9 is English.
        setUiLanguage(9);
    }
};

TEST_F(LanguageTest, TextIsFetchedOnceAndAgainAfterALanguageChange)
{
    const auto german = use({{40500, u"Lieder"}, {40501, u"Alben"}});
    // Creating a text fetches nothing. The album text is never read under the German table, so one
    // lookup remains for the song text.
    LocalizedText empty(0), songs(40500), albums(40501);

    EXPECT_EQ(empty.text(), u"");
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(songs.text(), u"Lieder");
    EXPECT_EQ(songs.text(), u"Lieder");
    EXPECT_EQ(songs.length(), 6u);
    EXPECT_EQ(german->lookups, 1) << "number 0 never asks, a cached text is not fetched again";

    const auto french = use({{40500, u"Chansons"}, {40501, u"Albums"}});
    // Asking for the length fetches the text as well, so the two texts cost one lookup each.
    EXPECT_EQ(songs.length(), 8u);
    EXPECT_EQ(albums.length(), 6u);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(french->lookups, 2);

    // Drops this one text, and only it is fetched again: the count goes from 2 to 3.
    songs.drop();
    EXPECT_EQ(songs.text(), u"Chansons");
    EXPECT_EQ(french->lookups, 3);
    EXPECT_EQ(german->lookups, 1);
}

TEST_F(LanguageTest, MissingTextsFallBackToEnglishThenNull)
{
    // An empty entry counts as missing, so 40014 falls back to English. 43999 is in neither table
    // and gives the word "null".
    use({{40013, u"Ja"}, {40014, u""}});
    EXPECT_EQ(loadString(40013), u"Ja");
    EXPECT_EQ(loadString(40014), u"Cancel");
    EXPECT_EQ(loadString(43999), u"null");
    setLanguageTable(nullptr);
    EXPECT_EQ(loadString(40013), u"OK");
}

TEST_F(LanguageTest, LongTextsAreCutWithoutSplittingACharacter)
{
    // The limit is 2046 UTF-16 units. In the second text the character after the 2045 letters
    // takes units 2046 and 2047; a plain cut would keep its first half, so the whole character
    // goes.
    use({{1, std::u16string(3000, u'x')}, {2, std::u16string(2045, u'x') + u"\U0001D11E" + u"y"}});
    EXPECT_EQ(loadString(1).size(), 2046u);
    EXPECT_EQ(loadString(2), std::u16string(2045, u'x'));
}

// dropAll reaches all living texts through a registry, so the destructor has to take its object
// out.
TEST_F(LanguageTest, ADestroyedTextLeavesTheRegistry)
{
    use({{40500, u"a"}});
    {
        LocalizedText shortLived(40500);
        EXPECT_EQ(shortLived.text(), u"a");
    }
    LocalizedText::dropAll(); // must not reach the destroyed object
    LocalizedText kept(40500);
    EXPECT_EQ(kept.text(), u"a");
}

TEST_F(LanguageTest, WorkersReadTextsWhileTheLanguageChanges)
{
    // The workers start under a table of the test's own, so the English text never shows.
    use({{40500, u"two"}});
    LocalizedText text(40500);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                // Each worker compares its own copy, which a change of language cannot alter.
                const std::u16string seen = text.text();
                ASSERT_TRUE(seen == u"one" || seen == u"two" || seen == u"null");
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        setLanguageTable(std::make_shared<CountingTable>(
            std::map<int, std::u16string>{{40500, i % 2 ? u"one" : u"two"}}));
        LocalizedText::dropAll();
    }
    // Must come before the joins, since the workers loop until they see it. They have to be joined
    // before text goes out of scope, because they read it by reference.
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
}

TEST(FormatLocalized, FillsTheFirstPlaceholderOnly)
{
    const struct {
        std::u16string format;
        std::u16string expected;
    } cases[] = {
        {u"No songs need analysis.", u"No songs need analysis."},
        {u"Title: %s", u"Title: ARG"},
        {u"%s and %s", u"ARG and %s"},
        {u"100%% of %s", u"100% of ARG"},
        {u"%%s %s", u"%s ARG"},
        {u"%d %ls %n %x %", u"%d %ls %n %x %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocalized(c.format, u"ARG"), c.expected);
    // The argument is taken as it is, never as a format.
    EXPECT_EQ(formatLocalized(u"[%s]", u"%s %% %d"), u"[%s %% %d]");
}

TEST_F(LanguageTest, LocalizedDateFillsTheLongDate)
{
    use({{40600, u"Added on %s."}});
    const LocalizedText format(40600);
    EXPECT_EQ(formatLocalizedDate(format, 0), u"Added on Thursday, January 1, 1970.");
}

TEST_F(LanguageTest, IntegersCarryTheLanguagesSeparator)
{
    const struct {
        uint16_t language;
        int32_t value;
        std::u16string expected;
    } cases[] = {
        {9, -1234, u"-1,234"},
        {9, 999, u"999"},
        {9, -999, u"-999"},
        {9, 0, u"0"},
        {9, 1000, u"1,000"},
        {9, 1234567, u"1,234,567"},
        {9, INT_MAX, u"2,147,483,647"},
        {9, INT_MIN, u"-2,147,483,648"},
        {7, 1234567, u"1.234.567"},
        {7, -1234, u"-1.234"},
    };
    for (const auto& c : cases) {
        setUiLanguage(c.language);
        EXPECT_EQ(formatInteger(c.value), c.expected) << c.value << " in " << c.language;
    }
}

TEST_F(LanguageTest, DatesAreTheUtcDateWhateverTheTimeZone)
{
    const struct {
        uint16_t language;
        int32_t seconds;
        bool longForm;
        std::u16string expected;
    } cases[] = {
        {9, 0, true, u"Thursday, January 1, 1970"},
        {9, 0, false, u"1/1/1970"},
        {9, 86400, true, u"Friday, January 2, 1970"},
        {9, 86400, false, u"1/2/1970"},
        {9, 86399, false, u"1/1/1970"},
        {9, -1, false, u"12/31/1969"},
        {9, INT_MAX, false, u"1/19/2038"},
        {7, 0, true, u"Donnerstag, 1. Januar 1970"},
        {7, 86400, false, u"2.1.1970"},
        {12, 86400, true, u"vendredi 2 janvier 1970"},
    };
    // Copied because setenv may invalidate the string getenv returned. After that the pointer is
    // only tested for null, which tells an unset TZ from an empty one.
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata"}) {
        // The C library and ICU each keep a default zone, so both are set. The zones lie on either
        // side of UTC, where a local date would differ from the UTC one.
        setenv("TZ", zone, 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone)));
        for (const auto& c : cases) {
            setUiLanguage(c.language);
            EXPECT_EQ(formatDate(c.seconds, c.longForm), c.expected)
                << zone << " " << c.seconds << " in " << c.language;
        }
    }
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Comes after TZ is restored, because ICU detects the host's zone anew here.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

} // namespace
} // namespace sonavix
