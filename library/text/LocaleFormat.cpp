/*
 * Turns numbers and dates into text for the language that uiLanguage() reports at the moment of
 * each call, so nothing here has to be dropped when the language changes.
 */
#include "library/text/LocaleFormat.h"

#include "library/text/StringTable.h"
#include "platform/Locale.h"

namespace sonavix {

std::u16string formatInteger(int32_t value)
{
    const std::u16string separator = groupingSeparator(uiLanguage());
    // The magnitude of the smallest value does not fit in 32 bits.
    int64_t magnitude = value;
    std::u16string result;
    if (magnitude < 0) {
        result += u'-';
        magnitude = -magnitude;
    }
    const std::u16string digits = [&] {
        std::u16string text;
        // The body runs at least once, so 0 gives "0" and not an empty text.
        do {
            text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
            magnitude /= 10;
        } while (magnitude > 0);
        return text;
    }();
    for (size_t i = 0; i < digits.size(); ++i) {
        result += digits[i];
        const size_t remaining = digits.size() - 1 - i;
        // For 1234567 a separator follows where 6 and then 3 digits remain, giving "1,234,567" in
        // English.
        if (remaining > 0 && remaining % 3 == 0)
            result += separator;
    }
    return result;
}

std::u16string formatDate(int32_t secondsSince1970, bool longForm)
{
    return formatUtcDate(secondsSince1970, uiLanguage(), longForm);
}

} // namespace sonavix
