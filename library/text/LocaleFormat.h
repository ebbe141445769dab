#pragma once

#include <cstdint>
#include <string>

namespace sonavix {

// Numbers and dates in the user-interface language (uiLanguage).

// The number in decimal with the language's thousands separator after every third digit
// from the right, and a leading "-" when negative: -1234 gives "-1,234" in English.
std::u16string formatInteger(int32_t value);

// The date of a stored time (seconds since 1970), always as a date in UTC so that it does
// not depend on the machine's time zone; long form "Thursday, January 1, 1970", short form
// "1/1/1970" in English.
std::u16string formatDate(int32_t secondsSince1970, bool longForm);

} // namespace sonavix
