// Thousands separators agree with glibc's printf "%'d" under the matching locale, and with
// ICU's own number formatter.
#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"
#include "platform/Locale.h"
#include "platform/Text.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace sonavix {
namespace {

struct Language {
    uint16_t id;
    const char* locale;
};
constexpr Language kLanguages[] = {{9, "en_US"}, {7, "de_DE"}};
constexpr int32_t kValues[] = {-1234, 1234567};

class Grouping : public testing::Test {
protected:
    void TearDown() override { setUiLanguage(9); }
};

TEST_F(Grouping, AgreesWithGlibcPrintf)
{
    if (!test::programOnPath("localedef") || !test::programOnPath("printf"))
        GTEST_SKIP() << "localedef or printf is missing";
    // The locales are built into a folder of the test's own, so nothing of the machine
    // changes and an installed locale is not needed.
    test::TempDir locales;
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale);
        const std::string name = std::string(language.locale) + ".UTF-8";
        test::runProgram(
            {"localedef", "-i", language.locale, "-f", "UTF-8", (locales / name).string()});
        if (!std::filesystem::exists(locales / name / "LC_NUMERIC"))
            GTEST_SKIP() << "localedef could not build " << name;
        setUiLanguage(language.id);
        for (const int32_t value : kValues) {
            std::string theirs;
            ASSERT_EQ(test::runProgram({"printf", "%'d", std::to_string(value)}, &theirs,
                                       {"LOCPATH=" + locales.path().string(), "LC_ALL=" + name}),
                      0);
            EXPECT_EQ(wideToUtf8(formatInteger(value)), theirs);
        }
    }
}

TEST_F(Grouping, AgreesWithIcuNumberFormat)
{
    for (const Language& language : kLanguages) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(
            icu::NumberFormat::createInstance(icu::Locale(language.locale), status));
        ASSERT_TRUE(U_SUCCESS(status));
        setUiLanguage(language.id);
        for (const int32_t value : kValues) {
            icu::UnicodeString theirs;
            format->format(value, theirs);
            EXPECT_EQ(formatInteger(value),
                      std::u16string(theirs.getBuffer(), static_cast<size_t>(theirs.length())))
                << language.locale << " " << value;
        }
    }
}

} // namespace
} // namespace sonavix
