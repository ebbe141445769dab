// Languages: catalogues made by msgfmt, the language list, the switch at run time and the
// catalogue reader's checks.
#include "controller/Languages.h"
#include "library/text/LocalizedText.h"
#include "library/text/MoCatalogue.h"
#include "library/text/StringTable.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <vector>

namespace sonavix {
namespace {

namespace fs = std::filesystem;

// One subfolder per byte order, "little" and "big", holds the .mo files that the tests copy from
// or read directly.
const fs::path kCatalogues = fs::path(SONAVIX_STARTUP_FILES);

std::vector<uint8_t> readBytes(const fs::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that does not open gives an empty
    // vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LanguagesTest : public ::testing::Test {
protected:
    // The catalogue folder is the test's own temporary folder, so what is offered depends on what
    // the test installs there.
    void SetUp() override { languages.setFolder(folder.path().string() + "/"); }
    // the loaded texts are the process's
    void TearDown() override { languages.load(9); }
    // copy_file throws when the target already exists, so a test that installs the same name twice
    // has to remove the first copy.
    void install(const std::string& order, const std::string& name)
    {
        fs::copy_file(kCatalogues / order / name, folder / name);
    }

    test::TempDir folder;
    Languages languages;
};

TEST_F(LanguagesTest, WithoutCataloguesOnlyEnglishIsOffered)
{
    languages.findModules();
    const std::vector<LanguageEntry> offered = languages.available();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, 9);
    EXPECT_EQ(offered[0].name, u"English");
    // A failed load returns false and leaves the English texts in place, so 40013 still reads
    // "OK".
    EXPECT_FALSE(languages.load(7));
    EXPECT_EQ(loadString(40013), u"OK");
}

TEST_F(LanguagesTest, EveryCatalogueFoundIsOfferedInTableOrder)
{
    // French goes in before German, yet German is expected first: the offered order does not
    // follow the order of installing.
    install("little", "francais.mo");
    install("big", "deutsch.mo");
    fs::create_directory(folder / "svenska.mo"); // a folder is no catalogue
    languages.findModules();
    const std::vector<LanguageEntry> offered = languages.available();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1].id, 7);
    EXPECT_EQ(offered[1].name, u"Deutsch");
    EXPECT_EQ(offered[2].id, 12);
    EXPECT_EQ(offered[2].name, u"Français");
}

TEST_F(LanguagesTest, TextsFollowTheLanguageInBothByteOrders)
{
    for (const std::string order : {"little", "big"}) {
        SCOPED_TRACE(order);
        // Does nothing in the first round. In the second it clears the little-endian copy, which
        // would make install() throw.
        fs::remove(folder / "deutsch.mo");
        install(order, "deutsch.mo");
        // The three texts are made before the switch and read again after it, so the same object
        // has to deliver the new language without being built anew.
        LocalizedText ok(40013);
        LocalizedText tip(44000);
        LocalizedText untranslated(44001);
        EXPECT_EQ(ok.text(), u"OK");
        ASSERT_TRUE(languages.load(7));
        EXPECT_EQ(languages.code(), u"DE");
        EXPECT_EQ(ok.text(), u"Jawohl");
        EXPECT_EQ(tip.text(), u"Tipp Nr. 1: Überall Musik");
        // 44001 has no German entry and falls back to the English text.
        EXPECT_EQ(untranslated.text().substr(0, 6), u"Tip #2");
        // 99999 exists in the catalogue alone. The next id, 12345, is found nowhere and gives the
        // word "null".
        EXPECT_EQ(loadString(99999), u"Nur hier");
        EXPECT_EQ(loadString(12345), u"null");
        // English has to be back before the next round, whose first check expects "OK".
        languages.load(9);
        EXPECT_EQ(ok.text(), u"OK");
        EXPECT_EQ(languages.code(), u"EN");
    }
}

TEST_F(LanguagesTest, SwitchFromGermanToFrenchWhileAWorkerReads)
{
    install("little", "deutsch.mo");
    install("little", "francais.mo");
    LocalizedText tip(44000);
    ASSERT_TRUE(languages.load(7));
    EXPECT_EQ(tip.text(), u"Tipp Nr. 1: Überall Musik");
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!stop) {
            const std::u16string text = tip.text();
            // A text from any of the three languages passes. Anything else, such as a
            // half-exchanged string, is counted and judged after the join.
            if (text != u"Tipp Nr. 1: Überall Musik" && text != u"Astuce nº 1" &&
                text.substr(0, 6) != u"Tip #1")
                ++odd;
        }
    });
    // Even rounds load French and odd ones German, so round 199 ends on German and the load below
    // is a real change to French.
    for (int round = 0; round < 200; ++round)
        languages.load(round % 2 ? 7 : 12);
    ASSERT_TRUE(languages.load(12));
    // The reader's loop ends on this flag, so it has to be set before join(), which would
    // otherwise wait forever.
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(tip.text(), u"Astuce nº 1");
}

TEST(LanguageOfLocale, EnvironmentNames)
{
    // Territory, character set and modifier have no say: "sv_SE@euro" gives 29 and "fr_CA" gives
    // 12. Names without a known language, the path-like one included, give English, 9.
    const struct {
        const char* name;
        uint16_t id;
    } cases[] = {{"", 9},      {"C", 9},           {"POSIX", 9},  {"C.UTF-8", 9},
                 {"en_GB", 9}, {"de_DE.UTF-8", 7}, {"fr_CA", 12}, {"sv_SE@euro", 29},
                 {"ru", 25},   {"it_IT", 16},      {"es", 10},    {"nl_NL.UTF-8", 19},
                 {"xx_YY", 9}, {"../../x", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(languageOfLocaleName(c.name), c.id) << c.name;
}

TEST(LanguageOfLocale, FirstNonEmptyVariableDecides)
{
    // The pointers only tell later whether a variable was set. Its text is copied at once, because
    // setenv and unsetenv may invalidate what getenv returned.
    const char* saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        copies[i] = saved[i] ? saved[i] : "";
    }
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // LC_ALL is set but empty, so it is passed over and LC_MESSAGES decides. Removing that hands
    // the decision to LANG, and with LANG gone too the result is English.
    EXPECT_EQ(defaultLanguage(), 12);
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(defaultLanguage(), 7);
    ::unsetenv("LANG");
    EXPECT_EQ(defaultLanguage(), 9);
    // A variable that was set to an empty text gets the empty text back, and one that was not set
    // is removed again.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], copies[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

TEST(LanguageNames, NativeNamesAndCodes)
{
    EXPECT_EQ(nativeLanguageName(7), u"Deutsch");
    EXPECT_EQ(nativeLanguageName(10), u"Español");
    EXPECT_EQ(nativeLanguageName(25), u"Русский");
    EXPECT_EQ(nativeLanguageName(29), u"Svenska");
    EXPECT_EQ(languageCodeFor(9), u"EN");
    EXPECT_EQ(languageCodeFor(29), u"SV");
    EXPECT_EQ(languageCodeFor(12), u"FR");
}

// A catalogue put together by hand, little-endian: one entry whose strings the test chooses.
std::vector<uint8_t> catalogue(const std::string& key, const std::string& value,
                               uint32_t revision = 0)
{
    std::vector<uint8_t> bytes;
    // Appends the low byte first: 0x950412de becomes de 12 04 95.
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The header takes 28 bytes, and the key and translation tables 8 each, at 28 and 36, so the
    // key starts at 44. With the 8-byte key "40013", 0x04, "OK", the translation starts at 44 + 8
    // + 1 = 53.
    const uint32_t keyAt = 28 + 16;
    const uint32_t valueAt = keyAt + static_cast<uint32_t>(key.size()) + 1;
    word(0x950412de);
    word(revision);
    word(1);
    word(28);
    word(36);
    word(0);
    word(0);
    // The stored lengths leave out the closing zero byte, which is appended after each string
    // below.
    word(static_cast<uint32_t>(key.size()));
    word(keyAt);
    word(static_cast<uint32_t>(value.size()));
    word(valueAt);
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

TEST(MoCatalogueReader, EntriesAndDamage)
{
    // gettext joins context and message with the byte 0x04. The context carries the text's number.
    const std::string ctx = std::string("40013") + '\x04' + "OK";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Whether the reader returns a table at all. A flaw in a single entry, such as invalid
        // UTF-8, keeps the table readable and just leaves 40013 without a text.
        bool readable;
        std::optional<std::u16string> text40013;
    };
    std::vector<Case> cases = {
        {"plain entry", catalogue(ctx, "Bon"), true, u"Bon"},
        {"plural forms: the first", catalogue(ctx, std::string("Un\0Deux", 7)), true, u"Un"},
        {"no context", catalogue("OK", "Bon"), true, std::nullopt},
        {"context not a number", catalogue(std::string("4x") + '\x04' + "OK", "Bon"), true,
         std::nullopt},
        {"invalid UTF-8", catalogue(ctx, "\xff\xfe"), true, std::nullopt},
        {"empty translation", catalogue(ctx, ""), true, std::nullopt},
        {"Latin-1 header", catalogue("", "Content-Type: text/plain; charset=ISO-8859-1\n"), false,
         std::nullopt},
        {"newer revision", catalogue(ctx, "Bon", 0x20000), false, std::nullopt},
        {"bad magic", std::vector<uint8_t>(40, 0), false, std::nullopt},
        {"too short", std::vector<uint8_t>(12, 0), false, std::nullopt},
    };
    std::vector<uint8_t> pastEnd = catalogue(ctx, "Bon");
    // Byte 40 is the low byte of the translation's offset: 53 becomes 240, while the data is 57
    // bytes long.
    pastEnd[40] = 0xF0; // the translation's offset beyond the data
    cases.push_back({"offset past the end", pastEnd, false, std::nullopt});
    std::vector<uint8_t> hugeCount = catalogue(ctx, "Bon");
    // Bytes 8 to 11 hold the entry count, which becomes 0x7F0000FF. Times eight bytes per table
    // entry, that no longer fits in 32 bits.
    hugeCount[8] = 0xFF;
    hugeCount[11] = 0x7F;
    cases.push_back({"count beyond the data", hugeCount, false, std::nullopt});
    std::vector<uint8_t> cut = catalogue(ctx, "Bon");
    // 54 of 57 bytes remain: the table still promises three bytes at 53, but "B" is the last one
    // there.
    cut.resize(cut.size() - 3);
    cases.push_back({"cut in the last string", cut, false, std::nullopt});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::shared_ptr<MoStringTable> table = readMoCatalogue(c.bytes, &error);
        ASSERT_EQ(table != nullptr, c.readable) << error;
        if (!table)
            continue;
        const std::optional<std::u16string_view> found = table->find(40013);
        EXPECT_EQ(found.has_value(), c.text40013.has_value());
        // A difference in presence is already reported above; this keeps an empty optional from
        // being read.
        if (found && c.text40013) {
            EXPECT_EQ(*found, *c.text40013);
        }
    }
}

TEST(MoCatalogueReader, MsgfmtCatalogue)
{
    const std::shared_ptr<MoStringTable> table =
        readMoCatalogue(readBytes(kCatalogues / "big" / "deutsch.mo"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 4u); // 40013, 40014, 44000, 99999
}

} // namespace
} // namespace sonavix
