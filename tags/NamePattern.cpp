#include "tags/NamePattern.h"

#include "library/PatternSource.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/SongPatternField.h"
#include "library/core/NameRules.h"
#include "library/playlists/PlaylistFiles.h"
#include "library/text/TitleCase.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "tags/TagHelpers.h"

#include <algorithm>
#include <optional>

namespace sonavix {

namespace {

enum Modifier : unsigned {
    kCaseDown = 1,    // ^ : lower case when writing, upper case when reading
    kCaseUp = 2,      // , : the reverse
    kUnderscore = 4,  // _
    kFold = 8,        // @
    kSpaceCaps = 16,  // #
    kTitleSmall = 32, // ~
    kTitleAll = 64,   // !
};

unsigned modifierBit(char16_t c)
{
    switch (c) {
    case u'^':
        return kCaseDown;
    case u',':
        return kCaseUp;
    case u'_':
        return kUnderscore;
    case u'@':
        return kFold;
    case u'#':
        return kSpaceCaps;
    case u'~':
        return kTitleSmall;
    case u'!':
        return kTitleAll;
    default:
        return 0;
    }
}

bool isKeyCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A run of literal characters, or a field.
struct PatternPiece {
    bool isField = false;
    std::u16string literal;
    unsigned modifiers = 0;
    std::string key; // ASCII
};

struct SplitPattern {
    std::vector<PatternPiece> pieces;
    bool endsWithLonePercent = false;
};

SplitPattern splitPattern(std::string_view utf8)
{
    const std::u16string p = utf8ToWide(utf8);
    SplitPattern out;
    auto addLiteral = [&out](char16_t c) {
        if (out.pieces.empty() || out.pieces.back().isField)
            out.pieces.emplace_back();
        out.pieces.back().literal += c;
    };
    size_t i = 0;
    while (i < p.size()) {
        if (p[i] != u'%') {
            addLiteral(p[i++]);
            continue;
        }
        if (i + 1 == p.size()) {
            addLiteral(u'%');
            out.endsWithLonePercent = true;
            break;
        }
        if (p[i + 1] == u'%' || p[i + 1] == u'.') {
            if (p[i + 1] == u'%')
                addLiteral(u'%');
            i += 2;
            continue;
        }
        PatternPiece field;
        field.isField = true;
        size_t j = i + 1;
        while (j < p.size() && modifierBit(p[j]) != 0)
            field.modifiers |= modifierBit(p[j++]);
        while (j < p.size() && isKeyCharacter(p[j]))
            field.key += static_cast<char>(p[j++]);
        out.pieces.push_back(std::move(field));
        i = j;
    }
    return out;
}

std::u16string wholeTextModifiers(std::u16string text, unsigned modifiers)
{
    if (modifiers & kSpaceCaps)
        text = spaceBeforeCapitals(text);
    if (modifiers & kTitleSmall)
        text = titleCaseWords(text, true);
    if (modifiers & kTitleAll)
        text = titleCaseWords(text, false);
    return text;
}

// Characters that a file name cannot hold here or on the disks songs are copied to.
bool unfitForFileName(char16_t c)
{
    return c < 0x20 || c == 0x7F || c == u':' || c == u'*' || c == u'?' || c == u'\\' ||
           c == u'/' || c == u'"';
}

std::u16string writtenValue(std::u16string_view text, unsigned modifiers, bool forFileName)
{
    if (modifiers == 0 && !forFileName)
        return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (forFileName && unfitForFileName(c))
            c = u'_';
        if ((modifiers & kCaseDown) && isWideUpper(c))
            c = toWideLower(c);
        if (modifiers & kCaseUp)
            c = toWideUpper(c);
        if ((modifiers & kUnderscore) && isWideSpace(c))
            c = u'_';
        if (modifiers & kFold)
            c = foldAccent(c);
        if (c != 0)
            out += c;
    }
    out = wholeTextModifiers(std::move(out), modifiers);
    // "." and ".." name the folder itself and the one above it.
    if (forFileName && !out.empty() &&
        std::all_of(out.begin(), out.end(), [](char16_t c) { return c == u'.'; }))
        out = u"_";
    return out;
}

std::u16string readValue(std::u16string_view text, unsigned modifiers)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (modifiers & kCaseDown)
            c = toWideUpper(c);
        if ((modifiers & kCaseUp) && isWideUpper(c))
            c = toWideLower(c);
        if (!(modifiers & kUnderscore) && c == u'_')
            c = u' ';
        if (modifiers & kFold)
            c = foldAccent(c);
        if (c != 0)
            out += c;
    }
    return wholeTextModifiers(std::move(out), modifiers);
}

// The song field that a parsed key proposes a change of; none for keys that propose nothing.
std::optional<SongField> proposedField(const std::string& key)
{
    struct Entry {
        std::string_view key;
        SongField field;
    };
    static constexpr Entry kFields[] = {
        {"name", SongField::Title},
        {"n", SongField::Title},
        {"title", SongField::Title},
        {"artist", SongField::Artist},
        {"a", SongField::Artist},
        {"album", SongField::Album},
        {"composer", SongField::Composer},
        {"lyricist", SongField::Lyricist},
        {"conductor", SongField::Conductor},
        {"orchestra", SongField::Orchestra},
        {"year", SongField::Year},
        {"y", SongField::Year},
        {"t", SongField::Track},
        {"track", SongField::Track},
        {"0t", SongField::Track},
        {"0track", SongField::Track},
        {"genre", SongField::Genre},
        {"g", SongField::Genre},
    };
    for (const Entry& entry : kFields) {
        if (entry.key == key)
            return entry.field;
    }
    return std::nullopt;
}

struct ParseToken {
    enum class Kind { Literal, Separator, Field } kind = Kind::Literal;
    std::u16string literal;
    unsigned modifiers = 0;
    std::string key; // lower case
    bool number = false;
};

std::vector<ParseToken> parseTokens(const SplitPattern& pattern, bool folderSeparators)
{
    std::vector<ParseToken> tokens;
    auto addLiteral = [&tokens](std::u16string_view text) {
        if (!text.empty())
            tokens.push_back({ParseToken::Kind::Literal, std::u16string(text), 0, {}, false});
    };
    for (const PatternPiece& piece : pattern.pieces) {
        if (piece.isField) {
            const std::string key = asciiLower(piece.key);
            const bool number =
                key == "t" || key == "0t" || key == "track" || key == "0track" || key == "year";
            tokens.push_back({ParseToken::Kind::Field, {}, piece.modifiers, key, number});
            continue;
        }
        if (!folderSeparators) {
            addLiteral(piece.literal);
            continue;
        }
        std::u16string_view rest = piece.literal;
        for (size_t slash; (slash = rest.find(u'/')) != std::u16string_view::npos;) {
            addLiteral(rest.substr(0, slash));
            tokens.push_back({ParseToken::Kind::Separator, {}, 0, {}, false});
            rest.remove_prefix(slash + 1);
        }
        addLiteral(rest);
    }
    return tokens;
}

struct ParsedField {
    const ParseToken* token;
    std::u16string_view value;
};

// The value of each field token as the text gives it; false when the text does not fit.
bool matchTokens(const std::vector<ParseToken>& tokens, std::u16string_view text,
                 std::vector<ParsedField>& fields)
{
    size_t pos = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const ParseToken& token = tokens[t];
        switch (token.kind) {
        case ParseToken::Kind::Literal:
            if (text.substr(pos).substr(0, token.literal.size()) != token.literal)
                return false;
            pos += token.literal.size();
            break;
        case ParseToken::Kind::Separator:
            if (pos >= text.size() || text[pos] != u'/')
                return false;
            ++pos;
            break;
        case ParseToken::Kind::Field: {
            if (token.number) {
                size_t end = pos;
                while (end < text.size() && isDigit(text[end]))
                    ++end;
                if (end == pos)
                    return false;
                fields.push_back({&token, text.substr(pos, end - pos)});
                pos = end;
                break;
            }
            if (t + 1 == tokens.size()) {
                fields.push_back({&token, text.substr(pos)});
                pos = text.size();
                break;
            }
            const ParseToken& next = tokens[t + 1];
            if (next.kind == ParseToken::Kind::Field)
                return false;
            // At least one character, up to where the next literal or separator first occurs.
            const std::u16string_view until =
                next.kind == ParseToken::Kind::Literal ? std::u16string_view(next.literal) : u"/";
            const size_t found = pos < text.size() ? text.find(until, pos + 1) : text.npos;
            if (found == std::u16string_view::npos)
                return false;
            fields.push_back({&token, text.substr(pos, found - pos)});
            pos = found + until.size();
            ++t;
            break;
        }
        }
    }
    return true;
}

bool expandForExtinf(const Song& song, std::string_view pattern, std::u16string& text)
{
    bool complete = true;
    text = cleanFileName(pattern, song, complete, false);
    return complete;
}

} // namespace

std::u16string cleanFileName(std::string_view pattern, const PatternSource& source, bool& complete,
                             bool forFileName)
{
    complete = true;
    std::u16string out;
    for (const PatternPiece& piece : splitPattern(pattern).pieces) {
        if (!piece.isField) {
            out += piece.literal;
            continue;
        }
        bool found = false;
        const std::u16string text = source.fieldText(piece.key, found);
        if (!found) {
            complete = false;
            continue;
        }
        out += writtenValue(text, piece.modifiers, forFileName);
    }
    return out;
}

bool listPatternKeys(std::string_view pattern, const PatternSource& source)
{
    const SplitPattern split = splitPattern(pattern);
    if (split.endsWithLonePercent)
        return false;
    for (const PatternPiece& piece : split.pieces) {
        bool found = false;
        if (piece.isField) {
            source.fieldText(piece.key, found);
            if (!found)
                return false;
        }
    }
    return true;
}

void proposeTagsFromPattern(const Song& song, std::u16string_view text, std::string_view pattern,
                            std::vector<TagProposal>& proposals, bool folderSeparators,
                            bool ignoreCase, bool ignoreOuterSpace)
{
    const std::vector<ParseToken> tokens = parseTokens(splitPattern(pattern), folderSeparators);
    std::vector<ParsedField> fields;
    if (!matchTokens(tokens, text, fields))
        return;
    for (const ParsedField& parsed : fields) {
        const ParseToken& token = *parsed.token;
        bool found = false;
        const std::u16string current = songPatternField(song, token.key, found);
        const std::u16string value = readValue(trimSpaces(parsed.value), token.modifiers);
        bool differs;
        if (!found)
            differs = true;
        else if (token.number)
            differs = textToInt(value) != textToInt(current);
        else
            differs = !textsMatch(value, current, ignoreCase, ignoreOuterSpace);
        const std::optional<SongField> field = proposedField(token.key);
        if (!differs || !field)
            continue;
        std::u16string newValue = value;
        if (token.key == "t" || token.key == "track")
            newValue = formatText(u"%d", textToInt(value));
        else if (token.key == "0t" || token.key == "0track")
            newValue = formatText(u"%02d", textToInt(value));
        proposals.push_back({song.fullPath(), std::u16string(song.fileName()), *field, current,
                             std::move(newValue), 1});
    }
}

void buildPatternFileName(const Song& song, std::string_view patternA, std::string_view patternB,
                          std::vector<TagProposal>& proposals, bool ignoreCase,
                          bool ignoreOuterSpace)
{
    bool complete = true;
    const std::u16string text = cleanFileName(patternA, song, complete, false);
    if (complete)
        proposeTagsFromPattern(song, text, patternB, proposals, false, ignoreCase,
                               ignoreOuterSpace);
}

void parseSourcePattern(const Song& song, std::string_view pattern,
                        std::vector<TagProposal>& proposals, bool ignoreCase, bool ignoreOuterSpace)
{
    const size_t folders = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '/'));
    std::u16string text;
    if (folders == 0) {
        text = song.fileName();
    } else {
        const std::u16string path = song.fullPath();
        size_t end = path.size();
        size_t slash = std::u16string::npos;
        for (size_t k = 0; k <= folders; ++k) {
            if (end == 0)
                return;
            slash = path.rfind(u'/', end - 1);
            if (slash == std::u16string::npos)
                return;
            end = slash;
        }
        text = path.substr(slash + 1);
    }
    const size_t lastSlash = text.rfind(u'/');
    const size_t dot = text.rfind(u'.');
    if (dot != std::u16string::npos && (lastSlash == std::u16string::npos || dot > lastSlash))
        text.resize(dot);
    proposeTagsFromPattern(song, text, pattern, proposals, true, ignoreCase, ignoreOuterSpace);
}

void installExtinfPatternExpander(LibrarySettings& settings)
{
    settings.extinfExpander = &expandForExtinf;
}

} // namespace sonavix
