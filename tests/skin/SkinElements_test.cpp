/*
 * Checks the table of skin elements and the search for their picture files in a folder listing.
 * The table's order carries meaning: an element's index is its identity, and a fallback has to
 * come before the elements that borrow from it. The file search works on a plain list of names, so
 * no folder is needed.
 */
#include "skin/rules/SkinElements.h"

#include <gmock/gmock.h>
#include <set>

namespace sonavix {
namespace {

TEST(SkinElements, TableHoldsEveryElementOnceWithFallbacksLoadedFirst)
{
    std::set<std::string_view> names;
    std::set<int> resources;
    for (int i = 0; i < skinElementCount; ++i) {
        const SkinElementInfo& e = skinElementNames[static_cast<size_t>(i)];
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        // Zero means no built-in picture and may occur many times, so it stays out of the
        // uniqueness check.
        if (e.resource) {
            EXPECT_TRUE(resources.insert(e.resource).second) << e.name;
        }
        if (!e.fallback.empty()) {
            // a fallback is loaded before the element that may borrow its picture
            EXPECT_LT(skinElement(e.fallback), i) << e.name;
            // An element that borrows a picture has no resource of its own.
            EXPECT_EQ(e.resource, 0) << e.name;
        }
    }
    EXPECT_EQ(resources.size(), 79u);
    static_assert(skinElement("title") == 0 && skinElement("topright5") == 99);
    EXPECT_EQ(skinElementNames[static_cast<size_t>(skinElement("btn_store_inact"))].resource, 362);
    EXPECT_EQ(skinElementNames[static_cast<size_t>(skinElement("top3"))].fallback, "top2");
    EXPECT_EQ(skinElement("nothing"), -1);
}

TEST(SkinElements, FilesMatchWithoutRegardToCaseAndPreferTheLanguage)
{
    // The two spellings of top and the mixed-case language suffixes are deliberate: they separate
    // exact matches from matches that ignore case.
    const std::vector<std::string> folder{"Btn_Play.BMP", "btn_play_de.bmp", "TOP.bmp", "top.bmp",
                                          "left_DE.bmp",  "Left.bmp",        "skin.ini"};
    struct Case {
        const char* element;
        const char* language;
        const char* file;
    };
    const Case cases[] = {
        {"btn_play", "", "Btn_Play.BMP"},
        {"btn_play", "de", "btn_play_de.bmp"},
        {"btn_play", "fr", "Btn_Play.BMP"},
        {"top", "", "top.bmp"}, // the exactly spelt name wins
        {"left", "de", "left_DE.bmp"},
        {"bottom", "de", ""},
        {"skin", "", ""},
    };
    // An empty result means no file was found; skin.ini does not count as a picture for "skin".
    for (const Case& c : cases)
        EXPECT_EQ(findElementFile(folder, c.element, c.language), c.file) << c.element;
    EXPECT_EQ(findFileIgnoringCase({"SKIN.INI"}, "skin.ini"), "SKIN.INI");
}

} // namespace
} // namespace sonavix
