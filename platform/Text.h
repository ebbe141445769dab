#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sonavix {

// Wide text is UTF-16 (the stored formats count UTF-16 code units); narrow text is UTF-8.

// UTF-8 to UTF-16. A byte that does not start or continue a valid UTF-8 sequence becomes
// U+DC80..U+DCFF (0xDC00 + byte), so every Linux file name survives a round trip.
std::u16string utf8ToWide(std::string_view text);

// UTF-16 to UTF-8. U+DC80..U+DCFF alone become their original bytes again; any other
// unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::u16string_view text);
// The same, appended to out: listings of many names build one string without a temporary each.
void appendWideAsUtf8(std::string& out, std::u16string_view text);

// The legacy 8-bit code page for bytes that came from Windows (windows-1252): every byte
// 0x01-0xFF maps to one character; the five undefined bytes map to U+0081, U+008D, U+008F,
// U+0090, U+009D; byte 0 is U+0000. Characters the code page cannot hold become '?' (one
// '?' for a surrogate pair).
std::u16string ansiToWide(std::string_view text);
std::string wideToAnsi(std::u16string_view text);

// Character classes and case through ICU (never the "C" locale), one UTF-16 code unit at a
// time; surrogate units are neither space nor cased.
// White space: the Unicode White_Space property (tab to carriage return, blank, U+0085, the
// no-break and typographic spaces, line and paragraph separators, ideographic space).
bool isWideSpace(char16_t c);
// Upper case: the Unicode Uppercase property. Case mappings are the simple one-to-one ones;
// a unit whose mapping would leave the 16-bit range stays as it is.
bool isWideUpper(char16_t c);
// Letter: the Unicode Alphabetic property.
bool isWideLetter(char16_t c);
// Digit: a decimal digit of any script (general category Nd).
bool isWideDigit(char16_t c);
char16_t toWideLower(char16_t c);
char16_t toWideUpper(char16_t c);

// ASCII letters lowered, every other byte kept: for keys and words that are ASCII by
// definition, where a locale must not matter.
std::string asciiLower(std::string_view text);
// The value of a hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);
// A number from text by the C library's atoi rules: leading white space, an optional sign,
// then the leading decimal digits; 0 without digits; clamped to the 32-bit range.
int32_t textToInt(std::u16string_view text);

// A text kept on one line: a backslash, a line feed and a carriage return are written "\\",
// "\n" and "\r"; reading takes any other character after a backslash as itself, and a lone
// backslash at the end as a backslash.
std::string escapeLineBreaks(std::string_view text);
std::string unescapeLineBreaks(std::string_view text);

} // namespace sonavix
