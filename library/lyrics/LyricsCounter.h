#pragma once

#include "library/lyrics/LyricsStats.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// The built-in word lists that classify lyrics words. Words are lower case; a word is looked
// up by exact match.
extern const std::array<std::string_view, 10> lyricsFirstPersonWords;
extern const std::array<std::string_view, 4> lyricsSecondPersonWords;
extern const std::array<std::string_view, 16> lyricsThirdPersonWords;
extern const std::array<std::string_view, 14> lyricsOtherPronounWords;
extern const std::array<std::string_view, 31> lyricsOffensiveWords;
// 293 entries, 290 of them distinct.
extern const std::array<std::string_view, 293> lyricsCommonWords;

// The groups of consecutive vowels (a, e, i, o, u, y, lower case only) in a word, a final e
// not counted; at least 1.
int countSyllables(std::string_view word);
// True when every character is a digit or one of + , - . (and there is at least one).
bool isNumberWord(std::string_view word);

// The working state of one lyrics analysis: splits a text into word and punctuation tokens,
// counts words, sentences, stanzas, syllables and word classes, and keeps every word's
// occurrences under its key (lower case, contractions reduced to their base).
class LyricsCounter {
public:
    struct Counts {
        int64_t words = 0;
        int64_t quotedWords = 0;
        int64_t commonWords = 0;
        int64_t letters = 0;
        int64_t sentences = 0;
        int64_t syllables = 0;
        int64_t sentenceWords = 0; // words of the sentence still open
        int64_t complexWords = 0;  // of more than 2 syllables
        int64_t longWords = 0;     // of more than 6 characters
        int64_t quoteMarks = 0;
        int64_t capitalizedWords = 0;
        // Kept in the statistics (values 17 and 18) but never counted.
        int64_t reservedFirst = 0;
        int64_t reservedSecond = 0;
        int64_t punctuationTokens = 0;
        int64_t numbers = 0;
        int64_t pronouns = 0;
        int64_t profanities = 0;
        int64_t sentenceWordsTotal = 0; // words of the finished sentences
        int64_t stanzas = 0;
        int64_t firstPerson = 0;
        int64_t secondPerson = 0;
        int64_t thirdPerson = 0;
        int64_t lastLine = -2;
    };

    void reset() { *this = LyricsCounter(); }
    // One pass over the text; words and punctuation tokens reach addWord and addPunctuation
    // in the legacy code page.
    void analyze(std::u16string_view text);
    // A word as written, with the number of the line it ended on.
    void addWord(std::string_view word, int64_t line);
    void addPunctuation(std::string_view token);

    const Counts& counts() const { return counts_; }
    // Occurrences by key, ascending by bytes.
    const std::map<std::string, int32_t>& wordCounts() const { return wordCounts_; }
    // The 23 statistics, each the integer part of its formula (0 where a divisor is 0).
    std::array<int16_t, LyricsStats::kValueCount> values() const;

private:
    void endSentence();

    Counts counts_;
    std::map<std::string, int32_t> wordCounts_;
};

} // namespace sonavix
