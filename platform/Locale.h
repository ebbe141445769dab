#pragma once

#include <cstdint>
#include <string>

namespace sonavix {

// The user-interface language is stored as a Windows primary language id (the low 10 bits
// of a language id: 9 English, 7 German, 12 French, ...). Locale data comes from ICU, for
// the language's main country (its default sub-language).

// The ICU locale name for a primary language id ("en_US", "de_DE", ...); "en_US" for an id
// that names no known language.
std::string localeNameForLanguage(uint16_t primaryLanguage);

// The language's thousands separator ("," for English, "." for German).
std::u16string groupingSeparator(uint16_t primaryLanguage);
// The language's decimal separator ("." for English, "," for German).
std::u16string decimalSeparator(uint16_t primaryLanguage);

// The calendar date of a time in seconds since 1970, taken in UTC whatever the machine's
// time zone, in the language's long form (weekday, day, month name and year: "Thursday,
// January 1, 1970") or short form (numeric with a four-digit year: "1/1/1970").
std::u16string formatUtcDate(int64_t secondsSince1970, uint16_t primaryLanguage, bool longForm);

} // namespace sonavix
