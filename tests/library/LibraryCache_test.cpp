#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/lyrics/LyricsIndex.h"
#include "platform/Text.h"
#include "tests/library/FakeDevice.h"
#include "tests/library/SongMaker.h"
#include "tests/support/Hex.h"
#include "tests/support/RecordingListener.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeLibrary.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace sonavix {
namespace {

using test::addSong;
using test::RecordingListener;
namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::u16string wide(const fs::path& path)
{
    return utf8ToWide(path.string());
}

std::unique_ptr<Library> loadBytes(const std::vector<uint8_t>& bytes, std::string* reason = nullptr)
{
    MemoryDataInput in(bytes.data(), bytes.size());
    Library::LoadAnswer answer;
    auto library =
        Library::loadFrom(in, u"/cache.vxlib", false, LibrarySettings::defaults(), 0, &answer);
    if (reason)
        *reason = answer.reason;
    return library;
}

// A cache file's library, with the reason when there is none.
std::unique_ptr<Library> loadFile(const std::u16string& path, std::string& reason,
                                  const DeviceRegistry* devices = nullptr)
{
    Library::LoadAnswer answer;
    auto library = Library::load(path, false, LibrarySettings::defaults(), 0, &answer, devices);
    reason = answer.reason;
    return library;
}

std::vector<uint8_t> savedBytes(Library& library, const fs::path& path)
{
    EXPECT_TRUE(library.save(wide(path)));
    return fileBytes(path);
}

TEST(LibraryCache, EmptyLibraryBytes)
{
    LibrarySettings settings;
    settings.reservedNumber = -2;
    test::TempDir dir;
    Library library(settings);
    library.reservedNumber = 9; // the file carries the program's number, not the library's
    EXPECT_EQ(test::toHex(savedBytes(library, dir / "empty.vxlib")),
              "16 01 00 FF FF FF FF FF FF FF FE 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    const auto loaded = Library::load(wide(dir / "empty.vxlib"), false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->reservedNumber, -2);
    EXPECT_FALSE(loaded->dirty);
    EXPECT_FALSE(loaded->needsRefresh);
    EXPECT_EQ(loaded->cachePath(), wide(dir / "empty.vxlib"));
}

TEST(LibraryCache, RefusedFiles)
{
    struct Case {
        const char* hex;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty file"},
        {"00 01 00", "version 0"},
        {"17", "newer version 23"},
        {"16 01 00", "Unexpected end of data"},
        // A genre count that the rest of the file cannot hold.
        {"16 01 00 00 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "7F FF FF FF",
         "Count larger than the data"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(loadBytes(test::fromHex(c.hex), &reason), nullptr) << c.hex;
        EXPECT_EQ(reason, c.reason) << c.hex;
    }

    // A version-8 song naming genre 5 of a library without genres.
    MemoryDataOutput out;
    out.writeByte(8);
    for (int list = 0; list < 3; ++list)
        out.writeInt(0);
    out.writeInt(1);
    out.writeLong(0);  // date added
    out.writeUTF(u""); // title
    out.writeBoolean(false);
    out.writeShort(5); // genre
    for (int i = 0; i < 120; ++i)
        out.writeByte(0);
    std::string reason;
    EXPECT_EQ(loadBytes(out.bytes(), &reason), nullptr);
    EXPECT_EQ(reason, "Bad index");
}

// What every fixture holds, in the form of its version.
void expectFixture(const Library& library, int v, bool withLyrics, int64_t loadStart)
{
    SCOPED_TRACE("version " + std::to_string(v));
    EXPECT_EQ(library.needsRefresh, v < 19);
    EXPECT_EQ(library.albumsByFolder, v != 22);
    EXPECT_EQ(library.reservedNumber, v >= 19 ? 5 : 0);
    EXPECT_EQ(library.monitorContinuously, v < 15);
    EXPECT_EQ(library.scanAtStartup, v < 14);
    EXPECT_EQ(library.analysisPending, v >= 4 && v <= 7);
    EXPECT_FALSE(library.exactNames());
    // The artists Beatles and The Beatles were one artist all along.
    EXPECT_TRUE(library.dirty);

    ASSERT_EQ(library.musicFolders.size(), v >= 14 ? 1u : 0u);
    if (v >= 14) {
        const MusicFolder& folder = library.musicFolders[0];
        EXPECT_EQ(folder.path, u"/music");
        EXPECT_EQ(folder.scan, v >= 16);
        EXPECT_EQ(folder.monitor, v == 14);
    }

    ASSERT_EQ(library.playlistCount(), v >= 12 ? 2u : 0u);
    ASSERT_EQ(library.filterCount(), v >= 12 ? 2u : 0u);
    if (v >= 12) {
        const UserPlaylist& trip = *library.playlistAt(0);
        EXPECT_EQ(trip.name, u"Road Trip");
        EXPECT_EQ(trip.path, u"/lists/Road Trip.m3u");
        EXPECT_TRUE(trip.shortNames && trip.loaded && trip.extended && !trip.relativePaths);
        EXPECT_EQ(trip.attribute(6), 42);
        ASSERT_EQ(trip.entries().size(), 2u);
        EXPECT_EQ(trip.entries()[1].path, u"/music/Miles Davis/01 So What.mp3");
        const UserPlaylist& old = *library.playlistAt(1);
        EXPECT_EQ(old.name, u"Old List");
        EXPECT_EQ(old.path, u"");
        EXPECT_EQ(old.fileTime, 1000);
        EXPECT_EQ(old.attribute(9), -3);
        EXPECT_FALSE(old.loaded || old.extended || old.shortNames);

        const SongFilter& jazz = *library.filterAt(0);
        EXPECT_EQ(jazz.name, u"Jazz Only");
        EXPECT_FALSE(jazz.showOnMixMenu);
        EXPECT_TRUE(jazz.matchAll);
        EXPECT_EQ(jazz.rules(),
                  (std::vector<SongFilter::Rule>{{SongField::Genre, 2, u"Jazz", u""}}));
        const SongFilter& sixties = *library.filterAt(1);
        EXPECT_EQ(sixties.name, u"");
        EXPECT_TRUE(sixties.showOnMixMenu);
        EXPECT_FALSE(sixties.matchAll);
        EXPECT_EQ(sixties.ruleCount(), 2);
        EXPECT_TRUE(sixties.refersTo(library, u"Jazz Only"));
    }

    ASSERT_EQ(library.genreCount(), 2u);
    EXPECT_EQ(library.genreAt(1)->name, u"Jazz");
    ASSERT_EQ(library.artistCount(), 2u);
    const Artist& beatles = *library.artistAt(0);
    const Artist& miles = *library.artistAt(1);
    EXPECT_EQ(beatles.name, u"The Beatles");
    EXPECT_EQ(miles.name, u"Miles Davis");
    if (v >= 13) {
        EXPECT_EQ(miles.serverTime, 1100000000);
        EXPECT_EQ(miles.serverId, 9);
        EXPECT_EQ(miles.type, 1);
        ASSERT_NE(miles.storedProfile, nullptr);
        EXPECT_EQ((*miles.storedProfile)[2], -2000.0);
        EXPECT_EQ((*miles.storedProfile)[kAnalysisValueCount], 12.0);
    } else {
        EXPECT_EQ(miles.serverTime, 0);
        EXPECT_EQ(miles.storedProfile, nullptr);
    }
    ASSERT_EQ(library.albumCount(), 2u);
    EXPECT_EQ(library.albumAt(0)->name, u"Abbey Road");
    EXPECT_EQ(library.albumAt(0)->songs().size(), 2u);
    EXPECT_EQ(library.albumAt(1)->name, u"Kind of Blue");
    EXPECT_EQ(beatles.albums(), (std::vector<Album*>{library.albumAt(0)}));

    ASSERT_EQ(library.songCount(), 3u);
    const FileSong& come = *library.songAt(0);
    const FileSong& something = *library.songAt(1);
    const FileSong& soWhat = *library.songAt(2);
    EXPECT_EQ(come.title, u"Come Together");
    EXPECT_EQ(come.fullPath(), u"/music/Beatles/01 Come Together.mp3");
    EXPECT_EQ(something.fullPath(), u"/music/Beatles/02 Something.mp3");
    EXPECT_EQ(come.folder().data(), something.folder().data()); // one pooled text
    EXPECT_EQ(come.artist, &beatles);
    EXPECT_EQ(something.artist, &beatles);
    EXPECT_EQ(come.genre->name, u"Rock");
    EXPECT_EQ(soWhat.genre->name, u"Jazz");
    EXPECT_EQ(come.album(), library.albumAt(0));
    EXPECT_EQ(soWhat.album(), library.albumAt(1));
    EXPECT_EQ(come.year, 1969);
    EXPECT_EQ(something.track, 2);
    EXPECT_EQ(soWhat.seconds, 562);
    EXPECT_EQ(come.kbps, v >= 17 ? 192 : 0);
    EXPECT_EQ(soWhat.kbps, v >= 17 ? 160 : 0);
    EXPECT_EQ(soWhat.size, 9000000);
    EXPECT_EQ(soWhat.lastModified, 1100000002);
    if (v >= 7) {
        EXPECT_EQ(come.dateAdded, 1100000100);
    } else {
        EXPECT_GE(come.dateAdded, loadStart);
        EXPECT_LE(come.dateAdded, static_cast<int64_t>(std::time(nullptr)));
    }
    EXPECT_EQ(come.flags, 0x0Bu);
    EXPECT_EQ(something.flags, SongFlag::kUnanalyzable); // never confirmed: no values
    EXPECT_EQ(soWhat.flags, v >= 18 ? 0x803u : 0x003u);
    ASSERT_TRUE(come.print);
    EXPECT_EQ(come.print.load()->values[1], -893);
    EXPECT_EQ(come.print.keys(), (std::array<uint8_t, 4>{200, 150, 90, 12}));
    EXPECT_FALSE(something.print);
    EXPECT_EQ(come.values[34], -1966);
    EXPECT_EQ(soWhat.values[0], 100);
    // Up to version 9 texts are 8-bit characters of the legacy code page.
    EXPECT_EQ(soWhat.title, v <= 9 ? u"So What €" : u"So What \u0080");

    EXPECT_EQ(soWhat.serverId, v >= 17 ? 77 : 0);
    EXPECT_EQ(soWhat.attributes().size(), v >= 17 ? 3u : 0u);
    if (v >= 17) {
        EXPECT_EQ(soWhat.roleArtist(SongAttributeType::kComposer), &miles);
        EXPECT_EQ(soWhat.attributeNumber(SongAttributeType::kRating), 4);
        ASSERT_NE(soWhat.lyricsStats(), nullptr);
        EXPECT_EQ(soWhat.lyricsStats()->words, (std::vector<std::string>{"so", "what"}));
        EXPECT_EQ(soWhat.lyricsStats()->values[22], 22);
    }

    if (v >= 20 && withLyrics) {
        ASSERT_NE(library.lyricsIndex(), nullptr);
        // The word without entries and the entry of a song that is not there are dropped.
        const LyricsIndex::WordMap& words = library.lyricsIndex()->words();
        ASSERT_EQ(words.size(), 2u);
        ASSERT_EQ(words.at("so").size(), 1u);
        EXPECT_EQ(words.at("so")[0].song, &soWhat);
        EXPECT_EQ(words.at("so")[0].occurrences, 3);
        EXPECT_EQ(words.at("what")[0].occurrences, 1);
    } else {
        EXPECT_EQ(library.lyricsIndex(), nullptr);
    }
}

class CacheFixtures : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::programOnPath("python3"))
            return;
        folder_ = new test::TempDir;
        built_ = test::runProgram({"python3", SONAVIX_LIBRARY_TESTS_DIR "/cache_fixtures.py",
                                   folder_->path().string()}) == 0;
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        if (!folder_)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(built_);
    }
    static fs::path fixture(const std::string& name) { return folder_->path() / name; }

    static test::TempDir* folder_;
    static bool built_;
};

test::TempDir* CacheFixtures::folder_ = nullptr;
bool CacheFixtures::built_ = false;

TEST_F(CacheFixtures, EveryVersionLoads)
{
    test::TempDir dir;
    for (int v = 1; v <= kLibraryCacheVersion; ++v) {
        const auto start = static_cast<int64_t>(std::time(nullptr));
        std::string reason;
        const auto library = loadFile(wide(fixture("v" + std::to_string(v) + ".vxlib")), reason);
        ASSERT_NE(library, nullptr) << "version " << v << ": " << reason;
        expectFixture(*library, v, true, start);
        // The next save writes the current version, which reads back the same.
        const std::vector<uint8_t> saved = savedBytes(*library, dir / "saved.vxlib");
        ASSERT_EQ(saved.at(0), kLibraryCacheVersion);
        const auto again = Library::load(wide(dir / "saved.vxlib"), false);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->needsRefresh);
        EXPECT_FALSE(again->dirty);
        EXPECT_EQ(savedBytes(*again, dir / "again.vxlib"), saved) << "version " << v;
    }
    const auto noLyrics = Library::load(wide(fixture("v20-nolyrics.vxlib")), false);
    ASSERT_NE(noLyrics, nullptr);
    expectFixture(*noLyrics, 20, false, 0);
}

TEST_F(CacheFixtures, DeviceRecords)
{
    DeviceRegistry devices;
    test::FakeDeviceFactory kind(devices);
    devices.registerFactory(kind);
    std::string reason;
    EXPECT_EQ(loadFile(wide(fixture("v22-unknown-device.vxlib")), reason, &devices), nullptr);
    EXPECT_EQ(reason, "Unsupported device");
    // Without the device kinds a record cannot be read.
    EXPECT_EQ(loadFile(wide(fixture("v22-device.vxlib")), reason), nullptr);
    EXPECT_EQ(reason, "Unsupported device");

    const auto library = loadFile(wide(fixture("v22-device.vxlib")), reason, &devices);
    ASSERT_NE(library, nullptr) << reason;
    const auto* device = dynamic_cast<const test::FakeDevice*>(library->device);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, u"auto");
    EXPECT_EQ(device->label, u"Pocket Player");
    expectFixture(*library, 22, true, 0);

    test::TempDir dir;
    const std::vector<uint8_t> saved = savedBytes(*library, dir / "device.vxlib");
    const auto again = Library::load(wide(dir / "device.vxlib"), false, LibrarySettings::defaults(),
                                     0, nullptr, &devices);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dynamic_cast<const test::FakeDevice*>(again->device)->label, u"Pocket Player");
}

TEST_F(CacheFixtures, EveryPrefixAndDamagedCopiesAreRefusedOrWhole)
{
    test::TempDir dir;
    synthetic::SyntheticLibraryOptions options;
    options.songs = 8;
    options.artists = 4;
    options.albums = 5;
    options.prints = false;
    options.lyricsShare = 0.5;
    const auto small = synthetic::makeSyntheticLibrary(options);
    const std::vector<std::vector<uint8_t>> caches = {
        savedBytes(*small, dir / "small.vxlib"), fileBytes(fixture("v22.vxlib")),
        fileBytes(fixture("v16.vxlib")), fileBytes(fixture("v4.vxlib"))};

    for (const std::vector<uint8_t>& cache : caches) {
        ASSERT_NE(loadBytes(cache), nullptr);
        for (size_t length = 0; length < cache.size(); ++length) {
            const std::vector<uint8_t> prefix(cache.begin(),
                                              cache.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(loadBytes(prefix), nullptr) << "prefix of " << length << " bytes";
        }
        synthetic::SyntheticRandom rng(cache.size());
        int loaded = 0;
        for (int copy = 0; copy < 800; ++copy) {
            std::vector<uint8_t> damaged = cache;
            const int flips = 1 + static_cast<int>(rng.below(3));
            for (int f = 0; f < flips; ++f)
                damaged[rng.below(static_cast<uint32_t>(damaged.size()))] =
                    static_cast<uint8_t>(rng.below(256));
            if (const auto library = loadBytes(damaged)) {
                ++loaded;
                EXPECT_TRUE(test::isWholeLibrary(*library));
            }
        }
        EXPECT_GT(loaded, 0); // most damage to texts and values still reads
    }
}

TEST(LibraryCache, SyntheticLibraryRoundTrip)
{
    test::TempDir dir;
    synthetic::SyntheticLibraryOptions options;
    options.songs = 600;
    options.artists = 60;
    options.albums = 80;
    options.lyricsShare = 0.1;
    options.nearDuplicates = 3;
    const auto made = synthetic::makeSyntheticLibrary(options);
    EXPECT_EQ(made->songCount(), 600u);
    EXPECT_EQ(made->artistCount(), 60u);
    EXPECT_EQ(made->albumCount(), 80u);
    const std::vector<uint8_t> first = savedBytes(*made, dir / "first.vxlib");

    std::string reason;
    const auto loaded = loadFile(wide(dir / "first.vxlib"), reason);
    ASSERT_NE(loaded, nullptr) << reason;
    EXPECT_TRUE(test::isWholeLibrary(*loaded));
    EXPECT_FALSE(loaded->dirty);
    EXPECT_TRUE(loaded->analysisPending); // songs analysed here or still to be analysed
    ASSERT_EQ(loaded->songCount(), made->songCount());
    EXPECT_EQ(loaded->artistCount(), made->artistCount());
    EXPECT_EQ(loaded->albumCount(), made->albumCount());
    EXPECT_EQ(loaded->playlistCount(), made->playlistCount());
    EXPECT_EQ(loaded->filterCount(), made->filterCount());
    ASSERT_NE(loaded->lyricsIndex(), nullptr);
    EXPECT_EQ(loaded->lyricsIndex()->words().size(), made->lyricsIndex()->words().size());
    for (size_t i = 0; i < made->songCount(); ++i) {
        const FileSong& a = *made->songAt(i);
        const FileSong& b = *loaded->songAt(i);
        ASSERT_EQ(a.fullPath(), b.fullPath());
        ASSERT_EQ(a.title, b.title);
        ASSERT_EQ(a.artist->name, b.artist->name);
        ASSERT_EQ(a.album()->name, b.album()->name);
        ASSERT_EQ(a.flags, b.flags);
        ASSERT_EQ(a.values, b.values);
        ASSERT_EQ(static_cast<bool>(a.print), static_cast<bool>(b.print));
        if (a.print) {
            ASSERT_EQ(*a.print.load(), *b.print.load());
        }
        ASSERT_EQ(a.attributes().size(), b.attributes().size());
    }
    for (size_t i = 0; i < made->filterCount(); ++i)
        EXPECT_EQ(made->filterAt(i)->rules(), loaded->filterAt(i)->rules());
    EXPECT_EQ(savedBytes(*loaded, dir / "second.vxlib"), first);

    // The developer tool saves what it loaded, byte for byte.
    std::string output;
    ASSERT_EQ(test::runProgram({SONAVIX_VXLIB, "resave", (dir / "first.vxlib").string(),
                                (dir / "third.vxlib").string()},
                               &output),
              0);
    EXPECT_EQ(fileBytes(dir / "third.vxlib"), first);
    ASSERT_EQ(test::runProgram({SONAVIX_VXLIB, "dump", (dir / "third.vxlib").string()}, &output),
              0);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n') > 600, true);
    EXPECT_EQ(output.rfind("version 22\n", 0), 0u);
    ASSERT_EQ(test::runProgram({SONAVIX_VXLIB, "new", (dir / "new.vxlib").string()}), 0);
    EXPECT_EQ(fileBytes(dir / "new.vxlib").size(), 46u);
    writeBytes(dir / "bad.vxlib", {0x16, 0x01});
    EXPECT_EQ(test::runProgram({SONAVIX_VXLIB, "dump", (dir / "bad.vxlib").string()}, &output), 1);
    EXPECT_EQ(output, "not loaded: Unexpected end of data\n");
}

// The developer tool's made-up libraries: the count asked for, an artist to 60 songs and an
// album to 12, the same bytes for the same seed, and a refused command line that writes nothing.
TEST(LibraryCache, ToolWritesSyntheticLibraries)
{
    test::TempDir dir;
    const auto make = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{SONAVIX_VXLIB, "synthetic"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProgram(argv);
    };
    const std::string first = (dir / "first.vxlib").string();
    ASSERT_EQ(make({"1200", first}), 0);
    std::unique_ptr<Library> loaded = Library::load(utf8ToWide(first), false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->songCount(), 1200u);
    EXPECT_EQ(loaded->artistCount(), 20u);
    EXPECT_EQ(loaded->albumCount(), 100u);
    ASSERT_EQ(make({"1200", (dir / "again.vxlib").string(), "1"}), 0);
    EXPECT_EQ(fileBytes(dir / "again.vxlib"), fileBytes(first));
    ASSERT_EQ(make({"1200", (dir / "other.vxlib").string(), "2"}), 0);
    EXPECT_NE(fileBytes(dir / "other.vxlib"), fileBytes(first));
    ASSERT_EQ(make({"1", (dir / "one.vxlib").string()}), 0);
    loaded = Library::load(utf8ToWide((dir / "one.vxlib").string()), false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->songCount(), 1u);

    const std::string refused = (dir / "refused.vxlib").string();
    const std::vector<std::vector<std::string>> wrong = {
        {"0", refused}, {"-3", refused},         {"12x", refused},      {"10000001", refused},
        {"", refused},  {"10", refused, "seed"}, {"10", refused, "-1"}, {"10", refused, "1", "2"},
        {"10"},
    };
    for (const auto& args : wrong) {
        EXPECT_EQ(make(args), 2) << args[0];
        EXPECT_FALSE(fs::exists(refused)) << args[0];
    }
}

TEST(LibraryCache, ArtistsEqualByNameRulesMerge)
{
    test::TempDir dir;
    for (const bool exactInFile : {false, true}) {
        Library library;
        library.setExactNames(true); // so that three records can exist
        FileSong* a = addSong(library, {.path = u"/m/a.mp3", .artist = u"Beatles", .album = u"A"});
        FileSong* b =
            addSong(library, {.path = u"/n/b.mp3", .artist = u"The Beatles", .album = u"B"});
        addSong(
            library,
            {.path = u"/o/c.mp3", .artist = u"BEATLES!", .album = u"C", .composer = u"Beatles"});
        addSong(library, {.path = u"/p/d.mp3", .artist = u"Abba", .album = u"D"});
        ASSERT_EQ(library.artistCount(), 4u);
        library.setExactNames(exactInFile);
        savedBytes(library, dir / "merge.vxlib");
        (void)a;
        (void)b;

        const auto loaded = Library::load(wide(dir / "merge.vxlib"), false);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(test::isWholeLibrary(*loaded));
        if (exactInFile) {
            EXPECT_EQ(loaded->artistCount(), 4u);
            EXPECT_FALSE(loaded->dirty);
            continue;
        }
        // The first of the three in sort order takes the songs and albums of the others.
        ASSERT_EQ(loaded->artistCount(), 2u);
        EXPECT_TRUE(loaded->dirty);
        const Artist* kept = loaded->artistAt(1);
        EXPECT_EQ(kept->name, u"BEATLES!");
        EXPECT_EQ(kept->albums().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(loaded->songAt(i)->artist, kept);
        EXPECT_EQ(loaded->songAt(2)->roleArtist(SongAttributeType::kComposer), kept);
    }
}

TEST(LibraryCache, HiddenPlaylistsAreNotSaved)
{
    test::TempDir dir;
    Library library;
    for (const bool hidden : {true, false}) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setName(hidden ? u"Hidden" : u"Shown");
        playlist->hidden = hidden;
        library.addPlaylist(std::move(playlist));
    }
    savedBytes(library, dir / "lists.vxlib");
    const auto loaded = Library::load(wide(dir / "lists.vxlib"), false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->playlistCount(), 1u);
    EXPECT_EQ(loaded->playlistAt(0)->name, u"Shown");
}

TEST(LibraryCache, LyricsIndexWordsWithoutEntriesAreDropped)
{
    test::TempDir dir;
    Library library;
    FileSong* song = addSong(library, {});
    auto index = std::make_unique<LyricsIndex>();
    index->addSongWord(song, "kept", 2);
    index->addSongWord(song, "removed", 1);
    index->removeSongWord(song, "removed");
    library.setLyricsIndex(std::move(index));
    savedBytes(library, dir / "lyrics.vxlib");
    const auto loaded = Library::load(wide(dir / "lyrics.vxlib"), false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->lyricsIndex(), nullptr);
    const LyricsIndex::WordMap& words = loaded->lyricsIndex()->words();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.at("kept")[0].song, loaded->songAt(0));
}

TEST(LibraryCache, StatisticsAfterLoading)
{
    for (const int songs : {50, 300}) {
        synthetic::SyntheticLibraryOptions options;
        options.songs = songs;
        options.artists = 12;
        options.albums = 20;
        options.unanalysedShare = 0;
        const auto library = synthetic::makeSyntheticLibrary(options);
        const bool own = songs >= 100;
        EXPECT_EQ(library->statistics().means == defaultAnalysisMeans, !own) << songs;
        EXPECT_EQ(library->statistics().deviations == defaultAnalysisDeviations, !own) << songs;
        // Artists with six analysed songs or more have a profile.
        for (size_t i = 0; i < library->artistCount(); ++i) {
            const Artist& artist = *library->artistAt(i);
            if (artist.songCount >= 6 && !artist.storedProfile) {
                EXPECT_NE(artist.currentProfile(), nullptr) << wideToUtf8(artist.name);
            }
        }
    }
}

// Saves with the file size limited, as when the disk fills up in the middle of a save.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// True when another thread can take the library's analysis lock now.
bool analysisLockIsFree(const Library& library)
{
    std::thread other([&library] {
        library.analysisLock().lock();
        library.analysisLock().unlock();
    });
    other.join();
    return true;
}

TEST(LibraryCache, SaveReplacing)
{
    test::TempDir dir;
    const fs::path cache = dir / "music.vxlib";
    const fs::path saving = dir / "music.vxlib-saving";
    synthetic::SyntheticLibraryOptions options;
    options.songs = 40;
    options.artists = 5;
    options.albums = 6;
    auto library = synthetic::makeSyntheticLibrary(options);
    RecordingListener listener;
    library->setListener(&listener);

    // Nothing to do without changes or without a cache path.
    library->saveReplacing();
    library->dirty = true;
    library->saveReplacing();
    EXPECT_TRUE(library->dirty);
    library->setCachePath(wide(cache));
    library->saveReplacing();
    EXPECT_FALSE(library->dirty);
    EXPECT_FALSE(fs::exists(saving));
    const std::vector<uint8_t> old = fileBytes(cache);
    ASSERT_NE(Library::load(wide(cache), false), nullptr);

    // A stale "-saving" file of an earlier failure is replaced.
    writeBytes(saving, {1, 2, 3});
    options.seed = 2;
    auto changed = synthetic::makeSyntheticLibrary(options);
    changed->setListener(&listener);
    changed->setCachePath(wide(cache));
    changed->dirty = true;

    // A save that stops anywhere leaves the previous cache whole.
    const size_t newSize = savedBytes(*changed, dir / "elsewhere.vxlib").size();
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{46}, rlim_t{2047}, rlim_t{2048},
                               rlim_t{4096}, rlim_t{newSize / 2}, rlim_t{newSize - 1}}) {
        listener.calls.clear();
        {
            const FileSizeLimit full(limit);
            changed->saveReplacing();
        }
        EXPECT_TRUE(changed->dirty) << limit;
        EXPECT_EQ(fileBytes(cache), old) << limit;
        EXPECT_FALSE(fs::exists(saving)) << limit;
        EXPECT_EQ(listener.calls,
                  (std::vector<std::string>{"genresReindexed",
                                            "showMessage Error creating updated cache."}))
            << limit;
        ASSERT_NE(Library::load(wide(cache), false), nullptr) << limit;
    }
    EXPECT_TRUE(analysisLockIsFree(*changed));

    // A cache marked read-only stays as it is.
    fs::permissions(cache, fs::perms::owner_read | fs::perms::group_read);
    listener.calls.clear();
    changed->saveReplacing();
    EXPECT_TRUE(changed->dirty);
    EXPECT_EQ(fileBytes(cache), old);
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_EQ(listener.calls.back(), "showMessage Unable to delete cache for updating.");
    EXPECT_TRUE(analysisLockIsFree(*changed));
    fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_write);

    // A folder that is not there: nothing can be written.
    changed->setCachePath(wide(dir / "missing" / "music.vxlib"));
    listener.calls.clear();
    changed->saveReplacing();
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_EQ(listener.calls.back(), "showMessage Error creating updated cache.");

    changed->setCachePath(wide(cache));
    changed->saveReplacing();
    EXPECT_FALSE(changed->dirty);
    const auto loaded = Library::load(wide(cache), false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->songAt(0)->title, changed->songAt(0)->title);
    EXPECT_NE(fileBytes(cache), old);
}

size_t openDescriptors()
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A loaded library reads its prints' values from its cache file, open once. A save puts every
// print (one made since the load too) in the file it wrote, and lets go of what they held at
// the next save (a thread may still be reading it). A
// file that another program cut short or wrote over in place gives no print, never other
// values, and the next save leaves those prints out, with their flags.
TEST(LibraryCache, PrintsStayInTheCacheFile)
{
    test::TempDir dir;
    const fs::path cache = dir / "music.vxlib";
    synthetic::SyntheticLibraryOptions options;
    options.songs = 300;
    options.artists = 20;
    options.albums = 30;
    const auto made = synthetic::makeSyntheticLibrary(options);
    ASSERT_TRUE(made->save(wide(cache)));
    const size_t openBefore = openDescriptors();
    std::string reason;
    const auto loaded = loadFile(wide(cache), reason);
    ASSERT_NE(loaded, nullptr) << reason;
    EXPECT_EQ(openDescriptors(), openBefore + 1);

    std::vector<std::optional<Print>> expected;
    for (size_t i = 0; i < made->songCount(); ++i) {
        const SongPrint& print = loaded->songAt(i)->print;
        expected.push_back(made->songAt(i)->print.load());
        ASSERT_EQ(static_cast<bool>(print), expected.back().has_value());
        if (print) {
            EXPECT_FALSE(print.inMemory());
            EXPECT_EQ(print.keys(), expected.back()->keys);
            ASSERT_EQ(print.load(), expected.back());
        }
    }
    const auto printed = std::count_if(expected.begin(), expected.end(),
                                       [](const auto& print) { return print.has_value(); });
    ASSERT_GT(printed, 100);

    FileSong& changed = *loaded->songAt(7);
    auto made7 = std::make_unique<Print>(*expected[7]);
    made7->values[0] = static_cast<int16_t>(made7->values[0] + 1);
    expected[7] = *made7;
    changed.print = std::move(made7);
    EXPECT_TRUE(changed.print.inMemory());
    for (int round = 0; round < 3; ++round) {
        loaded->dirty = true;
        loaded->saveReplacing();
        ASSERT_FALSE(loaded->dirty);
    }
    EXPECT_EQ(openDescriptors(), openBefore + 2);
    for (size_t i = 0; i < loaded->songCount(); ++i) {
        const SongPrint& print = loaded->songAt(i)->print;
        EXPECT_FALSE(print.inMemory());
        ASSERT_EQ(print.load(), expected[i]) << i;
    }

    fs::resize_file(cache, fs::file_size(cache) / 2);
    size_t readable = 0;
    for (size_t i = 0; i < loaded->songCount(); ++i) {
        const std::optional<Print> print = loaded->songAt(i)->print.load();
        if (print) {
            ++readable;
            ASSERT_EQ(print, expected[i]) << i;
        }
    }
    EXPECT_GT(readable, 0u);
    EXPECT_LT(readable, static_cast<size_t>(printed));
    writeBytes(cache, std::vector<uint8_t>(size_t{1} << 20, 0x55));
    for (size_t i = 0; i < loaded->songCount(); ++i)
        ASSERT_FALSE(loaded->songAt(i)->print.load()) << i;

    loaded->dirty = true;
    loaded->saveReplacing();
    const auto again = loadFile(wide(cache), reason);
    ASSERT_NE(again, nullptr) << reason;
    EXPECT_TRUE(test::isWholeLibrary(*again));
    for (size_t i = 0; i < again->songCount(); ++i) {
        EXPECT_FALSE(loaded->songAt(i)->print);
        EXPECT_FALSE(again->songAt(i)->print);
        EXPECT_FALSE(again->songAt(i)->flags & SongFlag::kHasPrint);
        EXPECT_EQ(again->songAt(i)->values, made->songAt(i)->values);
    }
}

} // namespace
} // namespace sonavix
