#include "library/core/Print.h"
#include "mix/DuplicateFinder.h"
#include "mix/MixAccumulator.h"
#include "platform/Text.h"
#include "tests/mix/MixSongs.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/TempDir.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using namespace sonavix;
using namespace sonavix::test;

namespace {

using Keys = std::array<uint8_t, 4>;
constexpr Keys kKeys = {9, 8, 7, 6};

// A song with a print of the shape, every value moved by offset (a band distance of
// sqrt(40) x offset in each of the 7 bands: 3000 is too far at the usual tolerance, 2000 is
// close).
FileSong* printed(Library& library, std::u16string title, int shape, int offset = 0,
                  Keys keys = kKeys, uint32_t flags = 0)
{
    FileSong* song =
        addSong(library, {.path = u"/music/" + title + u".mp3", .title = title, .flags = flags});
    auto print = makePrint(shape, keys);
    for (int16_t& value : print->values)
        value = static_cast<int16_t>(value + offset);
    givePrint(*song, std::move(print));
    return song;
}

std::vector<std::u16string> duplicates(Library& library, double factor = 1.0)
{
    std::vector<Song*> out;
    findDuplicates(library, out, factor);
    return titlesOf(out);
}

// The search as plainly as it can be written: every song under each of its four key
// triples, each list walked whole, group membership by looking.
std::vector<Song*> plainSearch(Library& library, double tolerance)
{
    std::map<std::array<uint8_t, 3>, std::vector<Song*>> index;
    for (size_t i = 0; i < library.songCount(); ++i) {
        Song* song = library.songAt(i);
        if (song->isExcluded() || !song->print)
            continue;
        const Keys k = song->print.keys();
        for (const auto& triple :
             {std::array<uint8_t, 3>{k[0], k[1], k[2]}, std::array<uint8_t, 3>{k[0], k[1], k[3]},
              std::array<uint8_t, 3>{k[0], k[2], k[3]}, std::array<uint8_t, 3>{k[1], k[2], k[3]}})
            index[triple].push_back(song);
    }
    std::set<const Song*> grouped;
    std::vector<std::vector<Song*>> groups;
    for (size_t i = 0; i < library.songCount(); ++i) {
        Song* s = library.songAt(i);
        if (!s->print || s->isExcluded() || grouped.contains(s))
            continue;
        std::vector<Song*> group;
        size_t marked = 0;
        const auto add = [&](Song* song) {
            group.push_back(song);
            grouped.insert(song);
            marked += (song->flags & SongFlag::kIgnoreDuplicate) ? 1 : 0;
        };
        const Keys k = s->print.keys();
        for (const auto& triple :
             {std::array<uint8_t, 3>{k[0], k[1], k[2]}, std::array<uint8_t, 3>{k[0], k[1], k[3]},
              std::array<uint8_t, 3>{k[0], k[2], k[3]}, std::array<uint8_t, 3>{k[1], k[2], k[3]}}) {
            for (Song* t : index[triple]) {
                if (t == s || !s->print.load()->isClose(*t->print.load(), tolerance))
                    continue;
                if (group.empty())
                    add(s);
                if (std::find(group.begin(), group.end(), t) == group.end())
                    add(t);
            }
        }
        if (!group.empty() && marked != group.size()) {
            std::stable_sort(group.begin(), group.end(),
                             [](const Song* a, const Song* b) { return compareSongs(*a, *b); });
            groups.push_back(group);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return compareSongs(*a.front(), *b.front());
    });
    std::vector<Song*> out;
    for (const auto& group : groups)
        out.insert(out.end(), group.begin(), group.end());
    return out;
}

} // namespace

TEST(FindDuplicates, Groups)
{
    using Titles = std::vector<std::u16string>;
    struct Case {
        const char* name;
        std::function<void(Library&)> make;
        Titles expected;
    };
    constexpr uint32_t kIgnore = SongFlag::kIgnoreDuplicate;
    const Case cases[] = {
        {"identical prints form one group, in song order",
         [](Library& l) {
             printed(l, u"B", 1);
             printed(l, u"A", 1);
             printed(l, u"C", 2);
         },
         {u"A", u"B"}},
        {"three key bytes in place are enough, two never",
         [](Library& l) {
             printed(l, u"A", 1, 0, {9, 8, 7, 6});
             printed(l, u"B", 1, 0, {8, 7, 6, 5}); // shares (8, 7, 6)
             printed(l, u"C", 1, 0, {9, 8, 5, 4}); // shares (9, 8) with A, (8, 5) with B
         },
         {u"A", u"B"}},
        {"the same key bytes in another order are never compared",
         [](Library& l) {
             printed(l, u"A", 1, 0, {9, 8, 7, 6});
             printed(l, u"B", 1, 0, {6, 7, 8, 9});
         },
         {}},
        {"repeated key bytes",
         [](Library& l) {
             printed(l, u"A", 1, 0, {0, 0, 0, 0});
             printed(l, u"B", 1, 0, {0, 0, 0, 0});
             printed(l, u"C", 1, 0, {5, 0, 0, 0});
         },
         {u"A", u"B", u"C"}},
        {"a song close to two songs that are not close joins both groups",
         [](Library& l) {
             printed(l, u"A", 1, 0);
             printed(l, u"B", 1, 2000);
             printed(l, u"C", 1, 4000);
         },
         {u"A", u"B", u"B", u"C"}},
        {"groups in the order of their first songs",
         [](Library& l) {
             printed(l, u"D", 1);
             printed(l, u"B", 2);
             printed(l, u"E", 1);
             printed(l, u"A", 2);
         },
         {u"A", u"B", u"D", u"E"}},
        {"a group of marked songs only is not reported, one unmarked member reports it whole",
         [](Library& l) {
             printed(l, u"A", 1, 0, kKeys, kIgnore);
             printed(l, u"B", 1, 0, kKeys, kIgnore);
             printed(l, u"C", 2, 0, kKeys, kIgnore);
             printed(l, u"D", 2, 0, kKeys);
         },
         {u"C", u"D"}},
        {"songs without print or excluded take no part",
         [](Library& l) {
             printed(l, u"A", 1);
             printed(l, u"B", 1, 0, kKeys, SongFlag::kExcluded);
             addSong(l, {.path = u"/music/C.mp3", .title = u"C"});
         },
         {}},
        {"far enough at the usual tolerance",
         [](Library& l) {
             printed(l, u"A", 1, 0);
             printed(l, u"B", 1, 3000);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        c.make(library);
        EXPECT_EQ(duplicates(library), c.expected);
        EXPECT_EQ(plainSearch(library, 50.0), [&] {
            std::vector<Song*> out;
            findDuplicates(library, out);
            return out;
        }());
    }
}

TEST(FindDuplicates, FlagsAndTheDuplicateFactor)
{
    Library library;
    FileSong* a = printed(library, u"A", 1, 0);
    FileSong* b = printed(library, u"B", 1, 3000);
    FileSong* markedC = printed(library, u"C", 2, 0, kKeys, SongFlag::kIgnoreDuplicate);
    FileSong* markedD = printed(library, u"D", 2, 0, kKeys, SongFlag::kIgnoreDuplicate);
    FileSong* excludedDuplicate =
        printed(library, u"E", 1, 0, kKeys, SongFlag::kExcluded | SongFlag::kDuplicate);
    FileSong* excludedPlain = printed(library, u"F", 1, 0, kKeys, SongFlag::kExcluded);
    FileSong* unprinted = addSong(library, {.path = u"/music/G.mp3", .title = u"G"});
    unprinted->flags |= SongFlag::kDuplicate;
    library.dirty = false;

    // The search alone changes nothing (others may read beside it); it tells what to mark.
    const uint64_t changes = library.changeCount();
    const DuplicateSearch found = searchDuplicates(library);
    EXPECT_TRUE(found.groups.empty());
    EXPECT_EQ(titlesOf(found.met), (std::vector<std::u16string>{u"C", u"D"}));
    EXPECT_FALSE(library.dirty);
    EXPECT_EQ(library.changeCount(), changes);
    EXPECT_TRUE(unprinted->flags & SongFlag::kDuplicate);
    EXPECT_FALSE(markedC->flags & SongFlag::kDuplicate);

    EXPECT_EQ(duplicates(library), std::vector<std::u16string>{});
    EXPECT_TRUE(library.dirty);
    // The marked pair is not reported but its songs were met as duplicates; a stale flag of
    // a song without print is cleared; excluded songs keep theirs.
    EXPECT_FALSE(a->flags & SongFlag::kDuplicate);
    EXPECT_TRUE(markedC->flags & markedD->flags & SongFlag::kDuplicate);
    EXPECT_FALSE(unprinted->flags & SongFlag::kDuplicate);
    EXPECT_TRUE(excludedDuplicate->flags & SongFlag::kDuplicate);
    EXPECT_FALSE(excludedPlain->flags & SongFlag::kDuplicate);

    EXPECT_EQ(duplicates(library, 2.0), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_TRUE(b->flags & SongFlag::kDuplicate);
    EXPECT_EQ(library.settings().printTolerance.load(), 50.0);
    EXPECT_EQ(duplicates(library), std::vector<std::u16string>{});
    EXPECT_FALSE(b->flags & SongFlag::kDuplicate);
}

TEST(FindDuplicates, ProgressPerSearchAndStop)
{
    Library library;
    printed(library, u"A", 1);
    printed(library, u"B", 1);
    addSong(library, {.path = u"/music/N.mp3", .title = u"N"}); // no print, no step
    printed(library, u"C", 2);
    printed(library, u"D", 2);
    printed(library, u"E", 6);
    RecordingListener listener;
    library.setListener(&listener);

    // One step for each song that searched: A, C and E (B and D were found already).
    EXPECT_EQ(duplicates(library), (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
    EXPECT_EQ(listener.calls, std::vector<std::string>(3, "progress 1"));

    // Stopped at the first step: the group found by then is returned.
    listener.calls.clear();
    listener.progressAnswer = false;
    EXPECT_EQ(duplicates(library), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"progress 1"});

    // A stop set from another thread (a server that ends) ends the search before its next
    // song, marked stopped; without it the search is whole.
    library.setListener(nullptr);
    for (const bool stopping : {false, true}) {
        const std::atomic<bool> stop{stopping};
        const DuplicateSearch found = searchDuplicates(library, 1.0, &stop);
        EXPECT_EQ(found.stopped, stopping);
        EXPECT_EQ(found.groups.size(), stopping ? 0u : 4u);
    }
}

// Planted copies of recordings (noisy print, same artist, title in other case or with an
// accent) among songs with note-number keys, some with all-zero keys.
TEST(FindDuplicates, PlantedCopiesInASyntheticLibrary)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 11;
    options.songs = 3000;
    options.artists = 200;
    options.albums = 300;
    options.nearDuplicates = 60;
    options.zeroKeyShare = 0.1;
    options.unanalysedShare = 0;
    synthetic::SyntheticLibraryPlan plan;
    auto library = synthetic::makeSyntheticLibrary(options, &plan);
    ASSERT_EQ(plan.nearDuplicates.size(), 60u);
    int retitled = 0;
    for (const auto& [copy, original] : plan.nearDuplicates) {
        ASSERT_TRUE(isSameSong(*copy, *original));
        ASSERT_NE(*copy->print.load(), *original->print.load());
        retitled += copy->title != original->title ? 1 : 0;
    }
    EXPECT_GE(retitled, 30);
    // Of the originals with one copy: the first copy excluded, the second pair marked, the
    // third copy marked.
    std::map<const Song*, int> copies;
    for (const auto& [copy, original] : plan.nearDuplicates)
        ++copies[original];
    std::vector<std::pair<FileSong*, FileSong*>> single;
    for (const auto& pair : plan.nearDuplicates) {
        if (copies[pair.second] == 1)
            single.push_back(pair);
    }
    ASSERT_GE(single.size(), 3u);
    FileSong* excludedCopy = single[0].first;
    const auto [markedCopy, markedOriginal] = single[1];
    excludedCopy->flags |= SongFlag::kExcluded;
    markedCopy->flags |= SongFlag::kIgnoreDuplicate;
    markedOriginal->flags |= SongFlag::kIgnoreDuplicate;
    single[2].first->flags |= SongFlag::kIgnoreDuplicate;
    // The expected groups: each original with its copies.
    std::map<const Song*, std::set<const Song*>> expected;
    for (const auto& [copy, original] : plan.nearDuplicates) {
        if (copy != excludedCopy && copy != markedCopy)
            expected[original].insert({original, copy});
    }

    std::vector<Song*> out;
    findDuplicates(*library, out);

    std::set<const Song*> found(out.begin(), out.end());
    std::set<const Song*> wanted;
    for (const auto& [original, group] : expected)
        wanted.insert(group.begin(), group.end());
    EXPECT_EQ(found, wanted);
    EXPECT_EQ(out.size(), wanted.size()); // no song in two groups
    // Each group's songs stand together.
    for (const auto& [original, group] : expected) {
        const auto begin =
            std::find_if(out.begin(), out.end(), [&](const Song* s) { return group.contains(s); });
        const std::set<const Song*> run(begin, begin + static_cast<std::ptrdiff_t>(group.size()));
        EXPECT_EQ(run, group);
    }
    for (size_t i = 0; i < library->songCount(); ++i) {
        const Song* song = library->songAt(i);
        const bool met = found.contains(song) || song == markedCopy || song == markedOriginal;
        if (!song->isExcluded()) {
            EXPECT_EQ((song->flags & SongFlag::kDuplicate) != 0, met);
        }
    }
    EXPECT_EQ(out, plainSearch(*library, 50.0));
}

// Searches from two threads at once (the window and the web service) with a wider factor: no
// other comparison ever sees the tolerance changed, and it is 50 afterwards.
TEST(FindDuplicates, SearchesAtOnceLeaveTheToleranceAlone)
{
    constexpr double kWider = 3.0;
    synthetic::SyntheticLibraryOptions options;
    options.songs = 1500;
    options.nearDuplicates = 20;
    auto first = synthetic::makeSyntheticLibrary(options);
    auto second = synthetic::makeSyntheticLibrary(options);
    std::vector<Song*> alone;
    findDuplicates(*first, alone, kWider);
    ASSERT_FALSE(alone.empty());

    std::atomic<bool> running = true;
    std::atomic<int> changedSeen = 0;
    std::thread watcher([&] {
        while (running) {
            if (first->settings().printTolerance.load() != 50.0 ||
                second->settings().printTolerance.load() != 50.0)
                ++changedSeen;
        }
    });
    const auto search = [](Library& library, std::vector<size_t>& sizes) {
        for (int i = 0; i < 10; ++i) {
            std::vector<Song*> out;
            findDuplicates(library, out, kWider);
            sizes.push_back(out.size());
        }
    };
    std::vector<size_t> sizesA, sizesB;
    std::thread a(search, std::ref(*first), std::ref(sizesA));
    std::thread b(search, std::ref(*second), std::ref(sizesB));
    a.join();
    b.join();
    running = false;
    watcher.join();

    EXPECT_EQ(changedSeen, 0);
    EXPECT_EQ(first->settings().printTolerance.load(), 50.0);
    EXPECT_EQ(sizesA, std::vector<size_t>(10, alone.size()));
    EXPECT_EQ(sizesB, std::vector<size_t>(10, alone.size()));
}

// Every print with all-zero keys shares one long index list (longer than the block of songs
// whose bounds are taken together), where most pairs are ruled out by a bound from the first
// values of each band before the full comparison.
TEST(FindDuplicates, ZeroKeyLibrarySameAsThePlainSearch)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 5;
    options.songs = 600;
    options.artists = 50;
    options.albums = 60;
    options.nearDuplicates = 30;
    options.zeroKeyShare = 1.0;
    options.unanalysedShare = 0;
    options.lyricsShare = 0;
    auto library = synthetic::makeSyntheticLibrary(options);
    std::vector<Song*> out;
    findDuplicates(*library, out);
    EXPECT_GE(out.size(), 55u);
    EXPECT_EQ(out, plainSearch(*library, 50.0));
}

std::vector<std::u16string> pathsOf(const std::vector<Song*>& songs)
{
    std::vector<std::u16string> paths;
    for (const Song* song : songs)
        paths.push_back(song->fullPath());
    return paths;
}

// Prints read from a cache file find the groups that the prints they were saved from find, in
// the same order; a song whose print the file no longer holds (a file cut short in place)
// counts as a song without print.
TEST(FindDuplicates, PrintsReadFromTheCacheFile)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 8;
    options.songs = 1500;
    options.artists = 100;
    options.albums = 150;
    options.nearDuplicates = 40;
    options.zeroKeyShare = 0.3;
    options.lyricsShare = 0;
    const auto made = synthetic::makeSyntheticLibrary(options);
    TempDir dir;
    const std::string cache = (dir.path() / "music.vxlib").string();
    ASSERT_TRUE(made->save(utf8ToWide(cache)));
    const auto loaded = Library::load(utf8ToWide(cache), false);
    ASSERT_NE(loaded, nullptr);
    std::vector<Song*> fromMemory;
    std::vector<Song*> fromFile;
    findDuplicates(*made, fromMemory);
    findDuplicates(*loaded, fromFile);
    EXPECT_GE(fromMemory.size(), 60u);
    EXPECT_EQ(pathsOf(fromFile), pathsOf(fromMemory));

    const size_t whole = fromMemory.size();
    std::filesystem::resize_file(cache, std::filesystem::file_size(cache) * 2 / 3);
    const auto same = synthetic::makeSyntheticLibrary(options);
    size_t lost = 0;
    for (size_t i = 0; i < loaded->songCount(); ++i) {
        if (loaded->songAt(i)->print && !loaded->songAt(i)->print.load()) {
            same->songAt(i)->print.reset();
            ++lost;
        }
    }
    ASSERT_GT(lost, 100u);
    fromMemory.clear();
    fromFile.clear();
    findDuplicates(*same, fromMemory);
    findDuplicates(*loaded, fromFile);
    EXPECT_LT(fromMemory.size(), whole);
    EXPECT_EQ(pathsOf(fromFile), pathsOf(fromMemory));
}

// Pairs right at the tolerance in a long list, where the bound is as tight as it gets: their
// prints differ only in the first values of each band, which the bound sees whole.
TEST(FindDuplicates, BoundNeverRulesOutACloseSong)
{
    Library library;
    synthetic::SyntheticRandom rng(3);
    // 7 bands x sqrt(8) x offset against 50 x 2293.69: 5792 is close, 5793 is not.
    const int offsets[] = {5792, 5793, 0, 5792};
    for (int i = 0; i < 100; ++i) {
        std::u16string title = u"S";
        title += static_cast<char16_t>(u'A' + i % 26);
        title += static_cast<char16_t>(u'a' + i / 26);
        FileSong* song = printed(library, title, 0, 0, {0, 0, 0, 0});
        auto values = std::make_unique<Print>(*song->print.load());
        for (int16_t& value : values->values)
            value = static_cast<int16_t>(static_cast<int>(rng.below(40001)) - 20000);
        song->print = std::move(values);
        if (i % 25 != 24)
            continue;
        // A copy of the song just added, moved in the first 8 values of each band.
        FileSong* copy = printed(library, song->title + u" copy", 0, 0, {0, 0, 0, 0});
        auto print = std::make_unique<Print>(*song->print.load());
        for (int band = 0; band < Print::kBands; ++band)
            for (int v = 0; v < 8; ++v)
                print->values[band * Print::kBandSize + v] =
                    static_cast<int16_t>(print->values[band * Print::kBandSize + v] +
                                         offsets[i / 25] * (rng.chance(0.5) ? 1 : -1));
        givePrint(*copy, std::move(print));
    }
    std::vector<Song*> out;
    findDuplicates(library, out);
    EXPECT_EQ(titlesOf(out), (std::vector<std::u16string>{u"SVd", u"SVd copy", u"SWc", u"SWc copy",
                                                          u"SYa", u"SYa copy"}));
    EXPECT_EQ(out, plainSearch(library, 50.0));
}

// Small random libraries with few distinct key bytes (long and short lists, songs in several
// lists), clusters of near prints, marks and exclusions, at several tolerances.
TEST(FindDuplicates, RandomLibrariesSameAsThePlainSearch)
{
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        synthetic::SyntheticRandom rng(seed);
        Library library;
        const int songs = 60 + static_cast<int>(rng.below(140));
        std::vector<Print> centres(1 + rng.below(12));
        for (Print& centre : centres) {
            for (int16_t& value : centre.values)
                value = static_cast<int16_t>(static_cast<int>(rng.below(40001)) - 20000);
        }
        for (int i = 0; i < songs; ++i) {
            std::u16string title = u"T";
            title += static_cast<char16_t>(u'A' + rng.below(26));
            title += static_cast<char16_t>(u'a' + i % 26);
            title += static_cast<char16_t>(u'a' + i / 26);
            uint32_t flags = 0;
            if (rng.chance(0.15))
                flags |= SongFlag::kIgnoreDuplicate;
            if (rng.chance(0.05))
                flags |= SongFlag::kExcluded;
            FileSong* song = addSong(
                library, {.path = u"/music/" + title + u".mp3", .title = title, .flags = flags});
            if (rng.chance(0.1))
                continue;
            auto print =
                std::make_unique<Print>(centres[rng.below(static_cast<uint32_t>(centres.size()))]);
            const int spread = static_cast<int>(rng.below(3000));
            for (int16_t& value : print->values)
                value = static_cast<int16_t>(value + static_cast<int>(rng.below(2 * spread + 1)) -
                                             spread);
            for (uint8_t& key : print->keys)
                key = static_cast<uint8_t>(rng.below(3));
            givePrint(*song, std::move(print));
        }
        for (const double factor : {0.5, 1.0, 3.0}) {
            std::vector<Song*> out;
            findDuplicates(library, out, factor);
            EXPECT_EQ(out, plainSearch(library, 50.0 * factor));
        }
    }
}
