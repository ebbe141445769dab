#include "library/GenreSetFilter.h"
#include "mix/Measures.h"
#include "mix/SimilarityQueries.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// A profile at distance d (squared distance d * d) from the origin along component 0.
std::unique_ptr<Profile> profileAt(double d)
{
    auto profile = std::make_unique<Profile>();
    profile->sampleCount = 6;
    profile->value[0] = d;
    return profile;
}

std::vector<std::u16string> names(const std::vector<Artist*>& artists)
{
    std::vector<std::u16string> result;
    for (const Artist* artist : artists)
        result.push_back(artist->name);
    return result;
}

std::vector<std::u16string> names(const std::vector<Album*>& albums)
{
    std::vector<std::u16string> result;
    for (const Album* album : albums)
        result.push_back(album->name);
    return result;
}

// Artists and albums A..E at profile distances 0..4 from the origin (album E has no profile),
// in genres Rock (A, B, C) and Jazz (D, E), and artist F without profile.
class Similarity : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char16_t* genreOf = u"RRRJJ";
        for (int i = 0; i < 5; ++i) {
            const std::u16string name(1, static_cast<char16_t>(u'A' + i));
            addSong(library_, {.path = u"/music/" + name + u".mp3",
                               .title = name,
                               .artist = name,
                               .album = name,
                               .genre = genreOf[i] == u'R' ? u"Rock" : u"Jazz"});
        }
        addSong(library_, {.path = u"/music/F.mp3", .artist = u"F", .album = u"F"});
        library_.applyFilter();
        for (int i = 0; i < 5; ++i) {
            const std::u16string name(1, static_cast<char16_t>(u'A' + i));
            library_.findArtist(name)->setCurrentProfile(profileAt(i));
            if (i < 4)
                album(name)->setProfile(profileAt(i));
        }
    }

    Album* album(std::u16string_view name)
    {
        for (size_t i = 0; i < library_.albumCount(); ++i) {
            if (library_.albumAt(i)->name == name)
                return library_.albumAt(i);
        }
        return nullptr;
    }

    Library library_;
    const std::unique_ptr<Profile> origin_ = profileAt(0);
};

} // namespace

TEST_F(Similarity, NearestAndRankedRecords)
{
    using Names = std::vector<std::u16string>;
    GenreSetFilter jazz({library_.findGenre(u"Jazz")});
    const Profile* reference = library_.findArtist(u"A")->currentProfile();

    // More wanted than qualify: all of them, nearest first, the reference itself first.
    EXPECT_EQ(names(nearestArtists(library_, nullptr, *reference, 50)),
              (Names{u"A", u"B", u"C", u"D", u"E"}));
    EXPECT_EQ(names(nearestArtists(library_, nullptr, *origin_, 2)), (Names{u"A", u"B"}));
    EXPECT_TRUE(nearestArtists(library_, nullptr, *origin_, 0).empty());
    // An album without profile is never an answer.
    EXPECT_EQ(names(nearestAlbums(library_, nullptr, *origin_, 50)),
              (Names{u"A", u"B", u"C", u"D"}));
    // The genre filter leaves out the nearest records when they are not of its genres.
    EXPECT_EQ(names(nearestArtists(library_, &jazz, *origin_, 50)), (Names{u"D", u"E"}));
    EXPECT_EQ(names(nearestAlbums(library_, &jazz, *origin_, 50)), (Names{u"D"}));

    // Ranked by a measure whose first target is the reference: the reference itself is left
    // out, and so is whatever an avoided profile is nearer to.
    NearestProfileMeasure measure;
    measure.targets.push_back(reference);
    const auto avoided = profileAt(4);
    measure.avoided.push_back(avoided.get());
    EXPECT_EQ(names(rankArtists(library_, nullptr, 50, measure)), (Names{u"B", u"C"}));
    EXPECT_EQ(names(rankArtists(library_, &jazz, 50, measure)), Names{});
    measure.targets[0] = album(u"A")->profile();
    EXPECT_EQ(names(rankAlbums(library_, nullptr, 50, measure)), (Names{u"B", u"C"}));
}

TEST_F(Similarity, HiddenRecordsAreLeftOutOfNearestButRanked)
{
    using Names = std::vector<std::u16string>;
    library_.findArtist(u"B")->setHidden(true);
    album(u"B")->hidden = true;
    EXPECT_EQ(names(nearestArtists(library_, nullptr, *origin_, 3)), (Names{u"A", u"C", u"D"}));
    EXPECT_EQ(names(nearestAlbums(library_, nullptr, *origin_, 3)), (Names{u"A", u"C", u"D"}));

    NearestProfileMeasure measure;
    const auto far = profileAt(100);
    measure.targets.push_back(far.get()); // the reference: no record has it
    measure.targets.push_back(origin_.get());
    EXPECT_EQ(names(rankArtists(library_, nullptr, 3, measure)), (Names{u"A", u"B", u"C"}));
    EXPECT_EQ(names(rankAlbums(library_, nullptr, 3, measure)), (Names{u"A", u"B", u"C"}));
}
