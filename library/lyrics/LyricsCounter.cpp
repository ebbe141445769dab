/*
 * Splits lyrics into word and punctuation tokens and keeps running tallies, from which readability
 * and vocabulary figures are worked out. analyze cuts the text and hands each finished token to
 * addWord or addPunctuation, which update the shared counts_; addWord also fills wordCounts_, the
 * occurrences of each normalised word. Sentences, stanzas and quotations follow from full stops,
 * line jumps and quote marks, so tokens must arrive in text order. values only reads the tallies,
 * so it belongs after the texts have been analysed.
 */
#include "library/lyrics/LyricsCounter.h"

#include "library/core/DataOutput.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace sonavix {

const std::array<std::string_view, 10> lyricsFirstPersonWords = {
    "i", "me", "my", "mine", "myself", "we", "us", "ours", "ourself", "ourselves",
};

const std::array<std::string_view, 4> lyricsSecondPersonWords = {"you", "your", "yours",
                                                                 "yourself"};

const std::array<std::string_view, 16> lyricsThirdPersonWords = {
    "he",      "she",  "him",  "her",   "his",    "hers",        "himself",    "hisself",
    "herself", "they", "them", "their", "theirs", "theirselves", "themselves", "theirself",
};

const std::array<std::string_view, 14> lyricsOtherPronounWords = {
    "it",   "its",   "these",     "those", "this", "that",    "there",
    "here", "which", "whichever", "who",   "whom", "whoever", "whomever",
};

// Common English swear words in the forms lyrics use them.
const std::array<std::string_view, 31> lyricsOffensiveWords = {
    "fuck",   "fucked",   "fucking", "fucker",  "motherfucker", "motherfucking", "shit",
    "shitty", "bullshit", "ass",     "asshole", "bitch",        "bitches",       "bastard",
    "damn",   "damned",   "goddamn", "dick",    "dickhead",     "cock",          "cunt",
    "piss",   "pissed",   "pissing", "crap",    "whore",        "slut",          "hell",
    "prick",  "twat",     "wanker",
};

// A word listed twice, such as "two", collapses in the set built from this list. A pronoun may
// stand here as well: "himself" raises both the common words and the third person.
const std::array<std::string_view, 293> lyricsCommonWords = {
    "the",       "of",       "and",     "a",       "to",      "in",      "is",        "you",
    "that",      "it",       "he",      "for",     "was",     "on",      "are",       "as",
    "with",      "his",      "they",    "at",      "be",      "this",    "from",      "i",
    "have",      "or",       "by",      "one",     "had",     "not",     "but",       "what",
    "all",       "were",     "when",    "we",      "there",   "can",     "an",        "your",
    "which",     "their",    "said",    "if",      "do",      "will",    "each",      "about",
    "how",       "up",       "out",     "them",    "then",    "she",     "many",      "some",
    "so",        "these",    "would",   "other",   "into",    "has",     "more",      "her",
    "two",       "like",     "him",     "see",     "time",    "could",   "no",        "make",
    "than",      "first",    "been",    "its",     "who",     "now",     "people",    "my",
    "made",      "over",     "did",     "down",    "only",    "way",     "find",      "use",
    "may",       "water",    "long",    "little",  "very",    "after",   "words",     "called",
    "just",      "where",    "most",    "know",    "get",     "through", "back",      "much",
    "before",    "go",       "good",    "new",     "write",   "our",     "used",      "me",
    "man",       "too",      "any",     "day",     "same",    "right",   "look",      "think",
    "also",      "around",   "another", "came",    "come",    "work",    "three",     "word",
    "must",      "because",  "does",    "part",    "even",    "place",   "well",      "such",
    "here",      "take",     "why",     "things",  "help",    "put",     "years",     "different",
    "away",      "again",    "off",     "went",    "old",     "number",  "great",     "tell",
    "men",       "say",      "small",   "every",   "found",   "still",   "between",   "name",
    "should",    "mr",       "home",    "big",     "give",    "air",     "line",      "set",
    "own",       "under",    "read",    "last",    "never",   "us",      "left",      "end",
    "along",     "while",    "might",   "next",    "sound",   "below",   "saw",       "something",
    "thought",   "both",     "few",     "those",   "always",  "looked",  "show",      "large",
    "often",     "together", "asked",   "house",   "don't",   "world",   "going",     "want",
    "important", "until",    "one",     "form",    "food",    "keep",    "feet",      "land",
    "side",      "without",  "boy",     "once",    "life",    "enough",  "took",      "sometimes",
    "four",      "head",     "above",   "kind",    "began",   "almost",  "live",      "page",
    "got",       "earth",    "need",    "far",     "hand",    "high",    "year",      "mother",
    "light",     "parts",    "country", "father",  "let",     "night",   "following", "two",
    "picture",   "being",    "study",   "second",  "eyes",    "soon",    "times",     "story",
    "boys",      "since",    "white",   "days",    "ever",    "paper",   "hard",      "near",
    "better",    "best",     "across",  "during",  "today",   "others",  "however",   "sure",
    "means",     "knew",     "it's",    "try",     "told",    "young",   "miles",     "ways",
    "thing",     "whole",    "hear",    "example", "heard",   "several", "change",    "answer",
    "room",      "against",  "top",     "turned",  "three",   "learn",   "point",     "play",
    "toward",    "five",     "using",   "himself", "usually",
};

namespace {

using WordSet = std::unordered_set<std::string_view>;

// The lookup sets, built at the first use and kept for the life of the process.
struct WordTables {
    // The sets hold views of string literals, which last for the whole program, so no text is
    // copied.
    WordSet firstPerson{lyricsFirstPersonWords.begin(), lyricsFirstPersonWords.end()};
    WordSet secondPerson{lyricsSecondPersonWords.begin(), lyricsSecondPersonWords.end()};
    WordSet thirdPerson{lyricsThirdPersonWords.begin(), lyricsThirdPersonWords.end()};
    WordSet otherPronouns{lyricsOtherPronounWords.begin(), lyricsOtherPronounWords.end()};
    WordSet offensive{lyricsOffensiveWords.begin(), lyricsOffensiveWords.end()};
    WordSet common{lyricsCommonWords.begin(), lyricsCommonWords.end()};
};

const WordTables& wordTables()
{
    // A function-local static is built once, even when several threads arrive together.
    static const WordTables tables;
    return tables;
}

bool isVowel(char c)
{
    // With y among the vowels, "baby" has two vowel groups and "rhythm" one.
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Case as the "C" locale sees narrow characters: ASCII letters only.
bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isWordCharacter(char16_t c)
{
    // The apostrophe is left to analyze, which takes it only into a word already begun: "goin'" is
    // one word, but the mark before "'cause" is punctuation.
    return isWideLetter(c) || isWideDigit(c);
}

// A statistic is stored as the integer part of its value, within what 16 bits hold.
int16_t storedValue(double value)
{
    // NaN must go first: clamping does not remove it, and converting it to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // Clamped before the cast, which is undefined for a value out of range: 40000 becomes 32767.
    return static_cast<int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

} // namespace

// Each vowel at the start or after a non-vowel opens a syllable, so a run of vowels counts once,
// and a final e is left out. "because" gives 2, for the first e and for "au"; "the" finds none and
// is raised to 1.
int countSyllables(std::string_view word)
{
    if (word.empty())
        return 1;
    int count = isVowel(word[0]) ? 1 : 0;
    size_t end = word.size();
    if (word.back() == 'e')
        --end;
    for (size_t i = 1; i < end; ++i) {
        if (isVowel(word[i]) && !isVowel(word[i - 1]))
            ++count;
    }
    return std::max(count, 1);
}

bool isNumberWord(std::string_view word)
{
    // The empty word is ruled out apart, since all_of holds for an empty range.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.';
    });
}

// A small state machine: token is the kind being built and pending its characters. Each character
// extends the token, ends it, or ends it and starts another. Tallies carry on from one call to the
// next, while line numbers start at 0 again.
void LyricsCounter::analyze(std::u16string_view text)
{
    enum class Token { None, Word, Punctuation };
    Token token = Token::None;
    std::u16string pending;
    int64_t line = 0;

    // With no token open this only resets the state, so several separators in a row are harmless.
    const auto finishToken = [&] {
        if (token == Token::Word)
            addWord(wideToAnsi(pending), line);
        else if (token == Token::Punctuation)
            addPunctuation(wideToAnsi(pending));
        token = Token::None;
        pending.clear();
    };
    const auto start = [&](Token kind, char16_t c) {
        finishToken();
        token = kind;
        pending.push_back(c);
    };

    for (const char16_t c : text) {
        if (c == u'\n') {
            // The word that a line feed ends already belongs to the next line.
            ++line;
            finishToken();
        } else if (isWideSpace(c)) {
            finishToken();
        } else if (isWordCharacter(c)) {
            if (token == Token::Word)
                pending.push_back(c);
            else
                start(Token::Word, c);
        } else if (token == Token::Punctuation || (token == Token::Word && c == u'\'')) {
            // A run of marks stays one token, so "..." ends one sentence, not three. After a word
            // only the apostrophe joins, which keeps "don't" whole.
            pending.push_back(c);
        } else if (token == Token::Word && c == u'.' &&
                   (pending == u"Mr" || pending == u"Mrs" || pending == u"Ms")) {
            // The full stop of a title ends no sentence.
            finishToken();
        } else {
            start(Token::Punctuation, c);
        }
    }
    // The last token has no separator behind it to end it.
    finishToken();
}

// Without words since the last break nothing happens, so a full stop right after a closed sentence
// adds no empty one.
void LyricsCounter::endSentence()
{
    if (counts_.sentenceWords > 0) {
        ++counts_.sentences;
        counts_.sentenceWordsTotal += counts_.sentenceWords;
        counts_.sentenceWords = 0;
    }
}

void LyricsCounter::addPunctuation(std::string_view token)
{
    ++counts_.punctuationTokens;
    if (token.find('.') != std::string_view::npos)
        endSentence();
    // The count is odd between an opening mark and its closing one, which is how addWord
    // recognises a quoted word.
    if (token.find('"') != std::string_view::npos)
        ++counts_.quoteMarks;
}

// The order of steps matters: a stanza break closes the old sentence before this word joins the
// new one, and the test for capitals at the end expects sentenceWords to include the word already.
void LyricsCounter::addWord(std::string_view word, int64_t line)
{
    Counts& c = counts_;
    // A line number two or more above the last word's opens a stanza: 3 after 1 does, 2 after 1
    // does not. It also closes a sentence left without a full stop.
    if (line > c.lastLine + 1) {
        ++c.stanzas;
        endSentence();
    }
    c.lastLine = line;

    ++c.words;
    if (c.quoteMarks % 2 != 0)
        ++c.quotedWords;
    // Counts bytes of the narrow text, apostrophes included: "don't" adds 5.
    c.letters += static_cast<int64_t>(word.size());
    ++c.sentenceWords;

    const WordTables& tables = wordTables();
    const std::string lower = asciiLower(word);
    if (isNumberWord(word))
        ++c.numbers;

    // key is the form counted in wordCounts_, base the form looked up in the word lists. They can
    // differ: "ain't" has the base "ai" but is counted whole.
    std::string key = lower;
    std::string base = lower;
    bool common = false;
    const size_t apostrophe = lower.find('\'');
    if (apostrophe == std::string::npos || apostrophe == 0) {
        common = tables.common.contains(lower);
    } else {
        const size_t n = lower.size();
        // The n belongs to the ending, so "couldn't" is cut to "could" rather than at the
        // apostrophe. "can't" and "won't" would leave "ca" and "wo", so their verbs are set by
        // hand.
        if (n > 4 && lower.compare(n - 3, 3, "n't") == 0) {
            if (n == 5 && lower.starts_with("ca"))
                base = "can";
            else if (n == 5 && lower.starts_with("wo"))
                base = "will";
            else
                base = lower.substr(0, n - 3);
        } else {
            base = lower.substr(0, apostrophe);
        }
        // A contraction of a common word is counted under that word: "she'll" adds to "she".
        if (tables.common.contains(base)) {
            common = true;
            // Otherwise only a possessive or a closing apostrophe is dropped: "mary's" is counted
            // as "mary" and "goin'" as "goin", while "o'clock" stays whole.
            key = base;
        } else if ((n > 3 && lower.ends_with("'s")) || apostrophe == n - 1) {
            key = base;
        }
    }

    // The first list that holds the word decides. Words of all four pronoun lists add to pronouns;
    // the first three also have tallies of their own.
    if (tables.firstPerson.contains(base)) {
        ++c.firstPerson;
        ++c.pronouns;
    } else if (tables.secondPerson.contains(base)) {
        ++c.secondPerson;
        ++c.pronouns;
    } else if (tables.thirdPerson.contains(base)) {
        ++c.thirdPerson;
        ++c.pronouns;
    } else if (tables.otherPronouns.contains(base)) {
        ++c.pronouns;
    } else if (tables.offensive.contains(base)) {
        ++c.profanities;
    }
    if (common)
        ++c.commonWords;

    // The words are kept in the library cache, whose texts hold 65535 bytes: a longer word
    // (every byte of it can take three) is kept by its start.
    if (key.size() > kCacheFieldBytes / 3) {
        std::u16string wide = ansiToWide(key);
        fitToCacheField(wide);
        key = wideToAnsi(wide);
    }
    // A new key starts at 0. The count stops at the largest value instead of overflowing.
    int32_t& occurrences = wordCounts_[key];
    if (occurrences < std::numeric_limits<int32_t>::max())
        ++occurrences;

    const int syllables = countSyllables(word);
    c.syllables += syllables;
    if (syllables > 2)
        ++c.complexWords;
    if (word.size() > 6)
        ++c.longWords;
    // The first word of a sentence is passed over, as its capital says nothing. A small second
    // letter is required, so neither "I" nor a word all in capitals counts.
    if (c.sentenceWords != 1 && word.size() >= 2 && isAsciiUpper(word[0]) && isAsciiLower(word[1]))
        ++c.capitalizedWords;
}

std::array<int16_t, LyricsStats::kValueCount> LyricsCounter::values() const
{
    const Counts& c = counts_;
    const double w = static_cast<double>(c.words);
    const double s = static_cast<double>(c.sentences);
    // The zero tests give 0 instead of a division by zero. Lyrics with no closed sentence
    // therefore have 0 for every value per sentence, however many words they hold.
    const auto perWord = [w](int64_t count) { return w != 0 ? count / w : 0.0; };
    const auto perSentence = [s](double amount) { return s != 0 ? amount / s : 0.0; };
    const bool both = w != 0 && s != 0;

    std::array<double, LyricsStats::kValueCount> v{};
    v[0] = perWord(c.letters);
    v[1] = perWord(c.syllables);
    v[2] = perWord(c.complexWords);
    v[3] = perWord(c.longWords);
    v[4] = perWord(c.commonWords);
    v[5] = perWord(c.firstPerson);
    v[6] = perWord(c.secondPerson);
    v[7] = perWord(c.thirdPerson);
    v[8] = perWord(c.capitalizedWords);
    v[9] = w;
    v[10] = s;
    v[11] = perSentence(static_cast<double>(c.sentenceWordsTotal));
    // Two marks make one quotation, hence the half.
    v[12] = perSentence(static_cast<double>(c.quoteMarks) * 0.5);
    // The Gunning fog index: 100 words in 5 sentences with 10 complex words give 0.4 * (20 + 10) =
    // 12.
    v[13] = both ? 0.4 * (w / s + 100.0 * static_cast<double>(c.complexWords) / w) : 0.0;
    // The Flesch-Kincaid grade level: 100 words, all in 5 closed sentences, with 150 syllables
    // give 7.8 + 17.7 - 15.59 = 9.91, stored as 9. Short, simple lyrics can fall below zero.
    v[14] = both ? 0.39 * static_cast<double>(c.sentenceWordsTotal) / s +
                       11.8 * static_cast<double>(c.syllables) / w - 15.59
                 : 0.0;
    // Words per quotation: 8 quoted words between 4 marks give 4.
    v[15] = c.quoteMarks != 0
                ? 2.0 * static_cast<double>(c.quotedWords) / static_cast<double>(c.quoteMarks)
                : 0.0;
    v[16] = c.words != 0 && c.stanzas != 0 ? w / static_cast<double>(c.stanzas) : 0.0;
    v[17] = perSentence(static_cast<double>(c.reservedFirst) * 100.0);
    v[18] = perSentence(static_cast<double>(c.reservedSecond) * 100.0);
    v[19] = perWord(c.punctuationTokens);
    v[20] = perWord(c.pronouns);
    v[21] = perWord(c.numbers);
    v[22] = perWord(c.profanities);

    std::array<int16_t, LyricsStats::kValueCount> stored{};
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = storedValue(v[i]);
    return stored;
}

} // namespace sonavix
