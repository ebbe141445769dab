#include "library/Library.h"
#include "library/NameDifferences.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

struct Case {
    const char16_t* current;
    const char16_t* edited;
    bool differs;
};

void check(const char* what, bool (*differs)(std::u16string_view, std::u16string_view),
           std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(differs(c.current, c.edited), c.differs)
            << what << ": " << wideToUtf8(c.current) << " -> " << wideToUtf8(c.edited);
    }
}

TEST(NameDifferences, EditedTextsThatMeanAChange)
{
    Library library;
    FileSong song;
    song.setPath(u"/m/track01.mp3", library);
    for (const Case& c : {Case{u"track01", u"", false}, Case{u"Song", u"", true},
                          Case{u"Song", u"song", true}, Case{u"Song", u"Song", false}})
        EXPECT_EQ(titleDiffers(song, c.current, c.edited), c.differs) << wideToUtf8(c.current);
    FileSong bare;
    bare.setPath(u"/m/.mp3", library);
    EXPECT_FALSE(titleDiffers(bare, u"Untitled", u""));

    check("album", albumNameDiffers,
          {{u"Miscellaneous", u"", false},
           {u"miscellaneous", u"", true},
           {u"Blue", u"BLUE", false},
           {u"Blue", u"Blue ", true}});
    check("genre", genreNameDiffers, {{u"Miscellaneous", u"", false}, {u"Jazz", u"jazz", false}});

    for (const bool exact : {false, true}) {
        library.setExactNames(exact);
        EXPECT_FALSE(artistNameDiffers(library, u"Various Artists", u""));
        EXPECT_TRUE(personNameDiffers(library, u"Various Artists", u""));
        EXPECT_EQ(artistNameDiffers(library, u"The Beatles", u"beatles"), exact);
        EXPECT_EQ(personNameDiffers(library, u"AC/DC", u"acdc"), exact);
        EXPECT_TRUE(artistNameDiffers(library, u"Beatles", u"Stones"));
    }
}

TEST(NameDifferences, DefaultsForEmptyTags)
{
    EXPECT_EQ(trimmedOrDefault(u" \t x y \n", u"d"), u"x y");
    EXPECT_EQ(trimmedOrDefault(u" \u00A0 ", u"Various Artists"), u"Various Artists");
    EXPECT_EQ(defaultSongTitle(u"a.b.mp3"), u"a.b");
    EXPECT_EQ(defaultSongTitle(u"noext"), u"noext");
    EXPECT_EQ(defaultSongTitle(u".mp3"), u"Untitled");
}

} // namespace
} // namespace sonavix
