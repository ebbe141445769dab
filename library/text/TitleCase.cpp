#include "library/text/TitleCase.h"

#include "platform/Text.h"

#include <algorithm>

namespace sonavix {

const std::array<std::u16string_view, 33> smallWords = {
    u"a",   u"and", u"an", u"as",  u"at", u"but", u"by", u"for", u"in",  u"'n'", u"n'",
    u"nor", u"of",  u"o'", u"on",  u"or", u"the", u"to", u"der", u"und", u"de",  u"du",
    u"et",  u"la",  u"le", u"les", u"un", u"une", u"y",  u"con", u"di",  u"da",  u"del",
};

const std::array<std::u16string_view, 26> keptWords = {
    u"vs",  u"vs.",  u"feat", u"featuring", u"feat.", u"DJ",   u"MC",  u"TV",  u"MTV",
    u"EP",  u"LP",   u"I",    u"II",        u"III",   u"IIII", u"IV",  u"V",   u"VI",
    u"VII", u"VIII", u"IX",   u"X",         u"BWV",   u"YMCA", u"NYC", u"R&B",
};

namespace {

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return toWideLower(x) == toWideLower(y); });
}

template <size_t N>
const std::u16string_view* findWord(const std::array<std::u16string_view, N>& list,
                                    std::u16string_view word)
{
    for (const std::u16string_view& entry : list) {
        if (equalsIgnoringCase(entry, word))
            return &entry;
    }
    return nullptr;
}

} // namespace

std::u16string titleCaseWord(std::u16string_view word, bool first, bool useSmallWords)
{
    if (useSmallWords) {
        if (const std::u16string_view* small = findWord(smallWords, word)) {
            std::u16string result(*small);
            if (first) {
                const auto letter = std::find_if(result.begin(), result.end(), isWideLetter);
                if (letter != result.end())
                    *letter = toWideUpper(*letter);
            }
            return result;
        }
    }
    if (const std::u16string_view* kept = findWord(keptWords, word))
        return std::u16string(*kept);

    std::u16string result(word);
    bool startsPart = true;
    for (char16_t& c : result) {
        if (isWideLetter(c)) {
            c = startsPart ? toWideUpper(c) : toWideLower(c);
            startsPart = false;
        } else if (c == u'.' || c == u'-') {
            startsPart = true;
        }
    }
    return result;
}

std::u16string titleCaseWords(std::u16string_view text, bool useSmallWords)
{
    std::u16string result;
    bool first = true;
    size_t i = 0;
    while (true) {
        while (i < text.size() && isWideSpace(text[i]))
            ++i;
        if (i >= text.size())
            break;
        size_t end = i;
        while (end < text.size() && !isWideSpace(text[end]))
            ++end;
        if (!first)
            result += u' ';
        result += titleCaseWord(text.substr(i, end - i), first, useSmallWords);
        first = false;
        i = end;
    }
    return result;
}

std::u16string spaceBeforeCapitals(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    bool inWord = false;
    for (const char16_t c : text) {
        if (isWideSpace(c)) {
            inWord = false;
        } else if (isWideLetter(c)) {
            if (inWord && isWideUpper(c))
                result += u' ';
            inWord = true;
        }
        result += c;
    }
    return result;
}

} // namespace sonavix
