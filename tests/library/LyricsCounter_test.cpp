#include "library/Library.h"
#include "library/lyrics/LyricsCounter.h"
#include "library/lyrics/LyricsIndex.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <set>

namespace sonavix {
namespace {

using Values = std::array<int16_t, LyricsStats::kValueCount>;
using Words = std::vector<std::string>;

struct Counted {
    Words words;
    Values values;
    std::map<std::string, int32_t> occurrences;
};

Counted count(std::u16string_view lyrics)
{
    LyricsCounter counter;
    counter.analyze(lyrics);
    Counted result{{}, counter.values(), counter.wordCounts()};
    for (const auto& [word, n] : counter.wordCounts())
        result.words.push_back(word);
    return result;
}

TEST(LyricsCounter, WorkedExamples)
{
    struct Case {
        std::u16string_view lyrics;
        Words words;
        Values values;
    };
    const Case cases[] = {
        // W 2, S 1, 10 letters, 3 syllables (H is no vowel; the final o counts).
        // Fog 0.4 x 2 = 0.8; grade 0.39 x 2 + 11.8 x 1.5 - 15.59 = 2.89.
        {u"Hello world.", {"hello", "world"}, {5, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2,
                                               0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0}},
        // The full stop after Mrs ends nothing; the dots end the one sentence of 3 words.
        // 13 letters, 5 syllables (Robinson 3: complex and long), 2 capitalised words after
        // the first, 4 punctuation tokens. Fog 0.4 x (3 + 100 / 3) = 14.53; grade
        // 0.39 x 3 + 11.8 x 5 / 3 - 15.59 = 5.25.
        {u"Oh ! ! ! Mrs. Robinson ...",
         {"mrs", "oh", "robinson"},
         {4, 1, 0, 0, 0, 0, 0, 0, 0, 3, 1, 3, 0, 14, 5, 0, 3, 0, 0, 1, 0, 0, 0}},
        // Two stanzas; the sentences "We said Go home" and "They ran" (6 words), the last
        // 4 words left open. Go and home are quoted (2 quoted words, 2 quote marks).
        // 31 letters, 10 syllables; Go is capitalised inside its sentence. Fog
        // 0.4 x 10 / 2 = 2; grade 0.39 x 3 + 11.8 - 15.59 = -2.62.
        {u"We said \"Go home.\"\nThey ran.\n\nFuck it, 42 dogs",
         {"42", "dogs", "fuck", "go", "home", "it", "ran", "said", "they", "we"},
         {3, 1, 0, 0, 0, 0, 0, 0, 0, 10, 2, 3, 0, 2, -2, 2, 5, 0, 0, 0, 0, 0, 0}},
        // Without a full stop nor a stanza break: no sentence, so values 10 to 14 are 0.
        {u"I don't know", {"do", "i", "know"}, {3, 1, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0,
                                                0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}},
        {u"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.lyrics));
        const Counted counted = count(c.lyrics);
        EXPECT_EQ(counted.words, c.words);
        EXPECT_EQ(counted.values, c.values);
    }
}

TEST(LyricsCounter, CountsBehindTheValues)
{
    LyricsCounter counter;
    counter.analyze(u"We said \"Go home.\"\nThey ran.\n\nFuck it, 42 dogs");
    const LyricsCounter::Counts& c = counter.counts();
    EXPECT_EQ(c.words, 10);
    EXPECT_EQ(c.sentences, 2);
    EXPECT_EQ(c.sentenceWordsTotal, 6);
    EXPECT_EQ(c.stanzas, 2);
    EXPECT_EQ(c.quoteMarks, 2);
    EXPECT_EQ(c.quotedWords, 2);
    EXPECT_EQ(c.commonWords, 6); // we, said, go, home, they, it
    EXPECT_EQ(c.firstPerson, 1);
    EXPECT_EQ(c.thirdPerson, 1);
    EXPECT_EQ(c.pronouns, 3);
    EXPECT_EQ(c.profanities, 1);
    EXPECT_EQ(c.numbers, 1);
    EXPECT_EQ(c.capitalizedWords, 1);
    EXPECT_EQ(c.punctuationTokens, 4); // " ." , .
    // "I don't know": i is first person; don't is common through its base.
    counter.reset();
    counter.analyze(u"I don't know");
    EXPECT_EQ(counter.counts().firstPerson, 1);
    EXPECT_EQ(counter.counts().commonWords, 3);
}

TEST(LyricsCounter, WordKeys)
{
    const std::pair<std::u16string_view, Words> cases[] = {
        {u"can't won't", {"can", "will"}},
        {u"wouldn't ain't isn't", {"ain't", "is", "would"}},
        {u"singin' y'all it's rock'n'roll John's",
         {"it", "john", "rock'n'roll", "singin", "y'all"}},
        {u"'Tis", {"tis"}}, // an apostrophe outside a word is punctuation
        {u"LOUD Loud loud", {"loud"}},
        {u"café naïve 東京", {"??", "caf\xE9", "na\xEFve"}}, // the legacy code page
        {u"one,two.three!four", {"four", "one", "three", "two"}},
    };
    for (const auto& [lyrics, words] : cases) {
        SCOPED_TRACE(wideToUtf8(lyrics));
        EXPECT_EQ(count(lyrics).words, words);
    }
    EXPECT_EQ(count(u"la la la").occurrences, (std::map<std::string, int32_t>{{"la", 3}}));
}

TEST(LyricsCounter, SyllablesAndNumbers)
{
    const std::pair<std::string_view, int> syllables[] = {
        {"the", 1},   {"music", 2},     {"Apple", 1}, {"rhythm", 1}, {"area", 2},
        {"queue", 1}, {"beautiful", 3}, {"42", 1},    {"yay", 1},    {"", 1},
    };
    for (const auto& [word, expected] : syllables)
        EXPECT_EQ(countSyllables(word), expected) << word;
    for (const std::string_view word : {"42", "1,000", "-3.5", "+1"})
        EXPECT_TRUE(isNumberWord(word)) << word;
    for (const std::string_view word : {"", "4x4", "one"})
        EXPECT_FALSE(isNumberWord(word)) << word;
}

TEST(LyricsCounter, WordTables)
{
    const std::set<std::string_view> common(lyricsCommonWords.begin(), lyricsCommonWords.end());
    EXPECT_EQ(common.size(), 290u);
    const std::set<std::string_view> offensive(lyricsOffensiveWords.begin(),
                                               lyricsOffensiveWords.end());
    EXPECT_EQ(offensive.size(), lyricsOffensiveWords.size());
    for (const std::string_view word : offensive) {
        EXPECT_FALSE(word.empty());
        for (const char c : word)
            EXPECT_TRUE(c >= 'a' && c <= 'z') << word;
    }
    // Each offensive word counts, in any case.
    for (const std::string_view word : lyricsOffensiveWords) {
        LyricsCounter counter;
        counter.addWord(word, 0);
        std::string upper(word);
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        counter.addWord(upper, 0);
        EXPECT_EQ(counter.counts().profanities, 2) << word;
    }
}

TEST(LyricsIndex, UpdateSongReplacesTheSongsWords)
{
    Library library;
    FileSong* first = test::addSong(library, {.path = u"/music/1.mp3", .title = u"1"});
    FileSong* second = test::addSong(library, {.path = u"/music/2.mp3", .title = u"2"});
    LyricsIndex index;
    index.updateSong(*first, u"love love me do");
    index.updateSong(*second, u"I love you");
    ASSERT_NE(first->lyricsStats(), nullptr);
    EXPECT_EQ(first->lyricsStats()->words, (Words{"do", "love", "me"}));
    EXPECT_EQ(first->lyricsStats()->values[9], 4);
    const auto& love = index.words().at("love");
    ASSERT_EQ(love.size(), 2u);
    EXPECT_EQ(love[0].song, first);
    EXPECT_EQ(love[0].occurrences, 2);
    EXPECT_EQ(love[1].song, second);
    EXPECT_EQ(love[1].occurrences, 1);

    // Counting again takes the old words out first; a word left without songs stays.
    const LyricsStats* stats = first->lyricsStats();
    index.updateSong(*first, u"yesterday");
    EXPECT_EQ(first->lyricsStats(), stats);
    EXPECT_EQ(stats->words, Words{"yesterday"});
    EXPECT_TRUE(index.words().at("do").empty());
    ASSERT_EQ(index.words().at("love").size(), 1u);
    EXPECT_EQ(index.words().at("love")[0].song, second);
}

TEST(LyricsIndex, RoundTripThroughTheCache)
{
    test::TempDir dir;
    const std::u16string path = utf8ToWide((dir / "lyrics.vxlib").string());
    Library library;
    library.setLyricsIndex(std::make_unique<LyricsIndex>());
    const char16_t* texts[] = {u"Hello world.", u"Hello darkness, my old friend.",
                               u"la la la\n\nla", u"gone soon"};
    std::vector<FileSong*> songs;
    for (int i = 0; i < 4; ++i) {
        const std::u16string name(1, static_cast<char16_t>(u'a' + i));
        songs.push_back(test::addSong(
            library,
            {.path = u"/music/" + name + u".mp3", .title = name, .flags = SongFlag::kHasLyrics}));
        library.lyricsIndex()->updateSong(*songs.back(), texts[i]);
    }
    library.removeSong(songs[3]); // leaves "gone" and "soon" without entries
    ASSERT_TRUE(library.save(path));

    const auto loaded = Library::load(path, false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->lyricsIndex(), nullptr);
    const LyricsIndex::WordMap& before = library.lyricsIndex()->words();
    const LyricsIndex::WordMap& after = loaded->lyricsIndex()->words();
    EXPECT_TRUE(before.at("gone").empty());
    EXPECT_FALSE(after.contains("gone") || after.contains("soon"));
    EXPECT_EQ(after.size(), before.size() - 2);
    for (const auto& [word, entries] : after) {
        SCOPED_TRACE(word);
        const auto& original = before.at(word);
        ASSERT_EQ(entries.size(), original.size());
        for (size_t e = 0; e < entries.size(); ++e) {
            EXPECT_EQ(loaded->indexOfSong(entries[e].song), library.indexOfSong(original[e].song));
            EXPECT_EQ(entries[e].occurrences, original[e].occurrences);
        }
    }
    for (size_t i = 0; i < loaded->songCount(); ++i) {
        const LyricsStats* stats = loaded->songAt(i)->lyricsStats();
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->words, library.songAt(i)->lyricsStats()->words);
        EXPECT_EQ(stats->values, library.songAt(i)->lyricsStats()->values);
    }
    EXPECT_EQ(after.at("la")[0].occurrences, 4);
}

// A word longer than the cache's text field keeps the start that the field holds: an e-acute
// takes two bytes there, so 32767 of them.
TEST(LyricsIndex, AWordTooLongForTheCacheIsKeptByItsStart)
{
    test::TempDir dir;
    const std::u16string path = utf8ToWide((dir / "lyrics.vxlib").string());
    Library library;
    library.setLyricsIndex(std::make_unique<LyricsIndex>());
    FileSong* song = test::addSong(
        library, {.path = u"/music/a.mp3", .title = u"a", .flags = SongFlag::kHasLyrics});
    library.lyricsIndex()->updateSong(*song, u"la " + std::u16string(40000, u'\u00e9'));
    const std::string kept(32767, '\xE9');
    EXPECT_EQ(library.lyricsIndex()->words().count(kept), 1u);
    ASSERT_TRUE(library.save(path));
    const auto loaded = Library::load(path, false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->lyricsIndex(), nullptr);
    EXPECT_EQ(loaded->lyricsIndex()->words().count(kept), 1u);
    EXPECT_EQ(loaded->songAt(0)->lyricsStats()->words, song->lyricsStats()->words);
}

} // namespace
} // namespace sonavix
