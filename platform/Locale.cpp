#include "platform/Locale.h"

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>
#include <utility>

namespace sonavix {

namespace {

// The languages the program ships texts for, with the country a user of each most likely
// expects; ICU's own table of Windows locale ids answers for the others.
struct LanguageLocale {
    uint16_t id;
    const char* locale;
};
constexpr LanguageLocale kLanguages[] = {
    {7, "de_DE"},  {9, "en_US"},  {10, "es_ES"}, {12, "fr_FR"},
    {16, "it_IT"}, {25, "ru_RU"}, {29, "sv_SE"},
};
constexpr uint16_t kDefaultSubLanguage = 0x400;

std::u16string toU16(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// Formatters are costly to build and not safe to share between threads, so each is built
// once per language and form and used under one lock.
std::mutex& formatLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::unique_ptr<icu::DateFormat> makeDateFormat(const icu::Locale& locale, bool longForm)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    if (longForm) {
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status)) {
            const icu::UnicodeString pattern = generator->getBestPattern(u"yMd", status);
            if (U_SUCCESS(status))
                format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        }
        if (U_FAILURE(status) || !format)
            format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    }
    if (format)
        format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return format;
}

} // namespace

std::string localeNameForLanguage(uint16_t primaryLanguage)
{
    for (const LanguageLocale& entry : kLanguages) {
        if (entry.id == primaryLanguage)
            return entry.locale;
    }
    if (primaryLanguage != 0 && primaryLanguage < kDefaultSubLanguage) {
        char name[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getLocaleForLCID(primaryLanguage | kDefaultSubLanguage, name,
                                                     sizeof name - 1, &status);
        if (U_SUCCESS(status) && length > 0)
            return std::string(name, static_cast<size_t>(length));
    }
    return "en_US";
}

namespace {

// One number symbol of the language, cached per language.
std::u16string numberSymbol(uint16_t primaryLanguage,
                            icu::DecimalFormatSymbols::ENumberFormatSymbol which,
                            std::u16string_view fallback)
{
    std::lock_guard guard(formatLock());
    static auto* cache = new std::map<std::pair<uint16_t, int>, std::u16string>;
    const std::pair<uint16_t, int> key{primaryLanguage, static_cast<int>(which)};
    const auto found = cache->find(key);
    if (found != cache->end())
        return found->second;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(
        icu::Locale(localeNameForLanguage(primaryLanguage).c_str()), status);
    std::u16string symbol(fallback);
    if (U_SUCCESS(status))
        symbol = toU16(symbols.getConstSymbol(which));
    cache->emplace(key, symbol);
    return symbol;
}

} // namespace

std::u16string groupingSeparator(uint16_t primaryLanguage)
{
    return numberSymbol(primaryLanguage, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, u",");
}

std::u16string decimalSeparator(uint16_t primaryLanguage)
{
    return numberSymbol(primaryLanguage, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, u".");
}

std::u16string formatUtcDate(int64_t secondsSince1970, uint16_t primaryLanguage, bool longForm)
{
    std::lock_guard guard(formatLock());
    static auto* cache = new std::map<std::pair<uint16_t, bool>, std::unique_ptr<icu::DateFormat>>;
    auto& format = (*cache)[{primaryLanguage, longForm}];
    if (!format)
        format =
            makeDateFormat(icu::Locale(localeNameForLanguage(primaryLanguage).c_str()), longForm);
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(secondsSince1970) * 1000.0, text);
    return toU16(text);
}

} // namespace sonavix
