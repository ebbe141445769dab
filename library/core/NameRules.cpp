#include "library/core/NameRules.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace sonavix {

char16_t foldAccent(char16_t c)
{
    if (c < 0x9A || c > 0x159)
        return c;
    if (c >= 0xC0 && c <= 0xFF) {
        // Latin-1 letters by position; 0 marks a letter that keeps its own shape.
        static constexpr char16_t kLatin1[64] = {
            u'A', u'A', u'A', u'A', u'A', 0,    0,    u'C', u'E', u'E', u'E', u'E', u'I',
            u'I', u'I', u'I', 0,    u'N', u'O', u'O', u'O', u'O', u'O', 0,    0,    u'U',
            u'U', u'U', u'U', u'Y', 0,    0,    u'a', u'a', u'a', u'a', u'a', 0,    0,
            u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i', 0,    u'n', u'o', u'o',
            u'o', u'o', u'o', 0,    0,    u'u', u'u', u'u', u'u', u'y', 0,    u'y',
        };
        const char16_t folded = kLatin1[c - 0xC0];
        return folded ? folded : c;
    }
    switch (c) {
    case 0x9A:
        return u's';
    case 0xB4:
        return u'a';
    case 0x10D:
        return u'c';
    case 0x159:
        return u'r';
    default:
        return c;
    }
}

char16_t foldedLower(char16_t c)
{
    const char16_t folded = foldAccent(c);
    return isWideUpper(folded) ? toWideLower(folded) : folded;
}

bool isNamePunctuation(char16_t c)
{
    switch (c) {
    case u'-':
    case u',':
    case u'"':
    case u'\'':
    case u'.':
    case u':':
    case u'_':
    case u';':
    case u'/':
    case u'\\':
    case u'+':
    case u'!':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'?':
        return true;
    default:
        return false;
    }
}

char16_t nameCharAt(std::u16string_view text, size_t index)
{
    return index < text.size() ? foldedLower(text[index]) : 0;
}

namespace {

// The index just past the run of white space that starts at `start`.
size_t endOfSpaceRun(std::u16string_view text, size_t start)
{
    size_t end = start + 1;
    while (end < text.size() && isWideSpace(text[end]))
        ++end;
    return end;
}

} // namespace

// Each name reads as a sequence of significant characters: punctuation drops out, a run of
// white space counts as its first character, and a run that ends the name is an end mark
// of its own that sorts after the plain end but before every character. Treating such a
// run alike on both sides keeps every name equal to itself, which sorting and lookups need.
int compareNames(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size()) {
        const char16_t ca = a[i];
        if (isWideSpace(ca)) {
            const size_t runEnd = endOfSpaceRun(a, i);
            if (runEnd == a.size()) {
                while (j < b.size() && isNamePunctuation(b[j]))
                    ++j;
                if (j == b.size())
                    return 1;
                return isWideSpace(b[j]) && endOfSpaceRun(b, j) == b.size() ? 0 : -1;
            }
            i = runEnd;
        } else {
            ++i;
            if (isNamePunctuation(ca))
                continue;
        }

        char16_t cb = 0;
        for (;;) {
            if (j >= b.size())
                return 1;
            cb = b[j];
            if (isWideSpace(cb)) {
                j = endOfSpaceRun(b, j);
                if (j == b.size())
                    return 1;
                break;
            }
            ++j;
            if (!isNamePunctuation(cb))
                break;
        }

        const char16_t c1 = foldedLower(ca);
        const char16_t c2 = foldedLower(cb);
        if (c1 != c2)
            return static_cast<int>(c1) - static_cast<int>(c2);
    }
    for (; j < b.size(); ++j) {
        if (!isNamePunctuation(b[j]))
            return -1;
    }
    return 0;
}

std::u16string_view skipLeadingArticle(std::u16string_view name)
{
    auto letterAt = [&](size_t index, char16_t upper) {
        return index < name.size() && (name[index] == upper || name[index] == upper + 32);
    };
    auto spaceAt = [&](size_t index) { return index < name.size() && isWideSpace(name[index]); };

    if (letterAt(0, u'T') && letterAt(1, u'H') && letterAt(2, u'E') && spaceAt(3))
        return name.substr(4);
    if (letterAt(0, u'A') && spaceAt(1))
        return name.substr(2);
    if (letterAt(0, u'A') && letterAt(1, u'N') && spaceAt(2))
        return name.substr(3);
    return name;
}

std::u16string nameSortKey(std::u16string_view name)
{
    std::u16string key;
    appendNameSortKey(name, key);
    return key;
}

void appendNameSortKey(std::u16string_view name, std::u16string& key)
{
    // For each ASCII unit: 0 dropped (punctuation), 1 white space, else the unit it becomes.
    static constexpr auto kAscii = [] {
        std::array<char16_t, 128> table{};
        for (char16_t c = 0; c < 128; ++c)
            table[c] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        for (const char16_t c : std::u16string_view(u"-,\"'.:_;/\\+!()[]?"))
            table[c] = 0;
        for (const char16_t c : std::u16string_view(u" \t\n\v\f\r"))
            table[c] = 1;
        return table;
    }();
    key.reserve(key.size() + name.size());
    for (size_t i = 0; i < name.size();) {
        const char16_t c = name[i];
        if (c < 128 && kAscii[c] != 1) {
            ++i;
            if (kAscii[c] != 0 || c == 0)
                key.push_back(kAscii[c]);
            continue;
        }
        if (isWideSpace(c)) {
            const size_t runEnd = endOfSpaceRun(name, i);
            // A run that ends the name sorts after its plain end and before any character.
            key.push_back(runEnd == name.size() ? u'\0' : foldedLower(c));
            i = runEnd;
            continue;
        }
        ++i;
        if (!isNamePunctuation(c))
            key.push_back(foldedLower(c));
    }
}

std::u16string normalizedName(std::u16string_view name)
{
    std::u16string out;
    out.reserve(name.size());
    for (char16_t c : name) {
        if (isWideSpace(c)) {
            if (out.empty() || !isWideSpace(out.back()))
                out.push_back(c);
            continue;
        }
        const char16_t folded = foldedLower(c);
        if (!isNamePunctuation(folded))
            out.push_back(folded);
    }
    return out;
}

int findNameInText(std::u16string_view text, std::u16string_view searchName)
{
    if (text.empty())
        return searchName.empty() ? 0 : -1;
    if (searchName.empty())
        return 0;
    if (searchName.size() > text.size())
        return -1;
    for (size_t i = 0; i + searchName.size() <= text.size(); ++i) {
        if (nameCharAt(text, i) != searchName[0])
            continue;
        size_t windowEnd = i + searchName.size();
        size_t n = 1;
        bool matched = true;
        for (size_t k = i + 1; k < windowEnd; ++k) {
            const char16_t c = text[k];
            if (isNamePunctuation(c) && !isWideSpace(c)) {
                // Punctuation in the text is skipped by widening the window; once the window
                // no longer fits in the text no later start can match either.
                if (++windowEnd > text.size())
                    return -1;
                continue;
            }
            if (foldedLower(c) != searchName[n++]) {
                matched = false;
                break;
            }
        }
        if (matched)
            return static_cast<int>(i);
    }
    return -1;
}

int indexOfFolded(std::u16string_view text, std::u16string_view pattern)
{
    if (pattern.empty())
        return 0;
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && foldedLower(pattern[k]) == foldedLower(text[i + k]))
            ++k;
        if (k == pattern.size())
            return static_cast<int>(i);
    }
    return -1;
}

std::u16string trimSpaces(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWideSpace(text[begin]))
        ++begin;
    while (end > begin && isWideSpace(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

bool textsMatch(std::u16string_view a, std::u16string_view b, bool ignoreCase,
                bool ignoreOuterSpace)
{
    std::u16string trimmedA;
    std::u16string trimmedB;
    if (ignoreOuterSpace) {
        trimmedA = trimSpaces(a);
        trimmedB = trimSpaces(b);
        a = trimmedA;
        b = trimmedB;
    }
    return ignoreCase ? equalsCaseBlind(a, b) : a == b;
}

int compareCaseBlind(std::u16string_view a, std::u16string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t ca = toWideLower(a[i]);
        const char16_t cb = toWideLower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace sonavix
