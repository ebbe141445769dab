#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(LocaleNameForLanguage, KnownAndUnknownIds)
{
    const struct {
        uint16_t id;
        const char* locale;
    } cases[] = {
        {9, "en_US"},  {7, "de_DE"},     {10, "es_ES"},     {12, "fr_FR"},
        {16, "it_IT"}, {25, "ru_RU"},    {29, "sv_SE"},     {19, "nl_NL"},
        {0, "en_US"},  {0x3FF, "en_US"}, {0xFFFF, "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localeNameForLanguage(c.id), c.locale) << c.id;
}

} // namespace
} // namespace sonavix
