// Saving and loading the library cache of a large collection: 100,000 songs with prints,
// 10,000 artists and 12,000 albums; and the load and the save beside an SQLite select and
// insert of the same rows (linked here only for the comparisons). The select reads what the
// load reads: our load leaves each print's values where they lie in the file, keeping their
// place and reading only the print's 4 key bytes, so the select reads every column but the
// prints' values (a row's id is its print's place), the key bytes included.
#include "bench/Comparison.h"
#include "bench/Smoke.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <system_error>
#include <vector>

using namespace sonavix;

namespace {

const size_t kSongs = sonavix::bench::sized<size_t>(100000, 2000);

Library& largeLibrary()
{
    static std::unique_ptr<Library> library = [] {
        synthetic::SyntheticLibraryOptions options;
        options.songs = static_cast<int>(kSongs);
        options.artists = options.songs / 10;
        options.albums = options.songs * 12 / 100;
        options.playlists = 40;
        options.filters = 12;
        return synthetic::makeSyntheticLibrary(options);
    }();
    return *library;
}

// A folder of its own, removed at exit: the holder is made whole before its destructor is
// registered, so the clean-up always sees the folder's path.
struct BenchFolder {
    std::filesystem::path path;
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& benchFolder()
{
    static const BenchFolder folder{[] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sonavix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }()};
    return folder.path;
}

std::u16string cachePath()
{
    return utf8ToWide((benchFolder() / "music.vxlib").string());
}

void cache_save_100k(benchmark::State& state)
{
    Library& library = largeLibrary();
    for (auto _ : state) {
        if (!library.save(cachePath()))
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(benchFolder() / "music.vxlib"));
}
BENCHMARK(cache_save_100k)->Unit(benchmark::kSecond);

void cache_load_100k(benchmark::State& state)
{
    if (!largeLibrary().save(cachePath())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<Library> loaded = Library::load(cachePath(), false);
        if (!loaded || loaded->songCount() != kSongs)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
        // Freeing the library is not part of loading it.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(cache_load_100k)->Unit(benchmark::kSecond);

// The rows a select brings back: every column of a song, artist, album and genre as the
// cache stores it, texts as UTF-16 (the database's own encoding, so none is converted), and of
// a song's print its key bytes alone, packed as the library keeps them.
struct SongRow {
    int64_t id, serverId, dateAdded, genre, artist, album, year, track, seconds, kbps, size,
        modified, flags;
    std::u16string title, fileName, folder;
    bool hasPrint;
    uint32_t printKeys;
    std::array<int16_t, kAnalysisValueCount> values;
};
struct NameRow {
    int64_t id;
    std::u16string name;
};
struct Rows {
    std::vector<SongRow> songs;
    std::vector<NameRow> artists, albums, genres;
};

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

std::u16string text16(sqlite3_stmt* statement, int column)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    return text ? std::u16string(text,
                                 static_cast<size_t>(sqlite3_column_bytes16(statement, column)) / 2)
                : std::u16string();
}

// The library's records as the rows of a new database file, in one transaction.
void writeDatabase(const std::string& file)
{
    const Library& library = largeLibrary();
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA encoding = 'UTF-16le';"
                       "CREATE TABLE genres (id INTEGER PRIMARY KEY, name TEXT);"
                       "CREATE TABLE artists (id INTEGER PRIMARY KEY, name TEXT);"
                       "CREATE TABLE albums (id INTEGER PRIMARY KEY, name TEXT);"
                       "CREATE TABLE songs (id INTEGER PRIMARY KEY, server_id INTEGER, "
                       "date_added INTEGER, title TEXT, genre INTEGER, artist INTEGER, "
                       "file TEXT, folder TEXT, album INTEGER, year INTEGER, track INTEGER, "
                       "seconds INTEGER, kbps INTEGER, size INTEGER, modified INTEGER, "
                       "flags INTEGER, analysis BLOB, print_keys INTEGER, print BLOB);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    const auto names = [db](const char* sql, size_t count, auto nameAt) {
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &insert, nullptr), db);
        for (size_t i = 0; i < count; ++i) {
            const std::u16string& name = nameAt(i);
            sqlite3_bind_int64(insert, 1, static_cast<int64_t>(i));
            sqlite3_bind_text16(insert, 2, name.data(), static_cast<int>(name.size() * 2),
                                SQLITE_STATIC);
            check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    };
    names("INSERT INTO genres VALUES (?, ?)", library.genreCount(),
          [&](size_t i) -> const std::u16string& { return library.genreAt(i)->name; });
    names("INSERT INTO artists VALUES (?, ?)", library.artistCount(),
          [&](size_t i) -> const std::u16string& { return library.artistAt(i)->name; });
    names("INSERT INTO albums VALUES (?, ?)", library.albumCount(),
          [&](size_t i) -> const std::u16string& { return library.albumAt(i)->name; });
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO songs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db);
    for (size_t i = 0; i < library.songCount(); ++i) {
        const Song& song = *library.songAt(i);
        int column = 1;
        const auto number = [&](int64_t value) { sqlite3_bind_int64(insert, column++, value); };
        const auto text = [&](std::u16string_view value) {
            sqlite3_bind_text16(insert, column++, value.data(), static_cast<int>(value.size() * 2),
                                SQLITE_TRANSIENT);
        };
        number(static_cast<int64_t>(i));
        number(song.serverId);
        number(song.dateAdded);
        text(song.title);
        number(song.genre ? song.genre->index : -1);
        number(library.indexOfArtist(song.artist));
        text(song.fileName());
        text(song.folder());
        number(song.album() ? library.indexOfAlbum(song.album()) : -1);
        number(song.year);
        number(song.track);
        number(song.seconds);
        number(song.kbps);
        number(song.size);
        number(song.lastModified);
        number(song.flags);
        sqlite3_bind_blob(insert, column++, song.values.data(), sizeof(song.values),
                          SQLITE_TRANSIENT);
        Print scratch;
        if (const Print* print = song.print.get(scratch)) {
            number(Print::packKeys(print->keys));
            sqlite3_bind_blob(insert, column++, print, sizeof(Print), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(insert, column++);
            sqlite3_bind_null(insert, column++);
        }
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The rows the select reads, written once.
const std::string& databasePath()
{
    static const std::string path = [] {
        const std::string file = (benchFolder() / "music.sqlite").string();
        writeDatabase(file);
        return file;
    }();
    return path;
}

Rows selectRows()
{
    Rows rows;
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    const auto names = [db](const char* sql, std::vector<NameRow>& out) {
        sqlite3_stmt* select = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &select, nullptr), db);
        while (sqlite3_step(select) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(select, 0), text16(select, 1)});
        sqlite3_finalize(select);
    };
    names("SELECT id, name FROM genres", rows.genres);
    names("SELECT id, name FROM artists", rows.artists);
    names("SELECT id, name FROM albums", rows.albums);
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT id, server_id, date_added, title, genre, artist, file, "
                             "folder, album, year, track, seconds, kbps, size, modified, flags, "
                             "analysis, print_keys FROM songs",
                             -1, &select, nullptr),
          db);
    while (sqlite3_step(select) == SQLITE_ROW) {
        SongRow& row = rows.songs.emplace_back();
        row.id = sqlite3_column_int64(select, 0);
        row.serverId = sqlite3_column_int64(select, 1);
        row.dateAdded = sqlite3_column_int64(select, 2);
        row.title = text16(select, 3);
        row.genre = sqlite3_column_int64(select, 4);
        row.artist = sqlite3_column_int64(select, 5);
        row.fileName = text16(select, 6);
        row.folder = text16(select, 7);
        row.album = sqlite3_column_int64(select, 8);
        row.year = sqlite3_column_int64(select, 9);
        row.track = sqlite3_column_int64(select, 10);
        row.seconds = sqlite3_column_int64(select, 11);
        row.kbps = sqlite3_column_int64(select, 12);
        row.size = sqlite3_column_int64(select, 13);
        row.modified = sqlite3_column_int64(select, 14);
        row.flags = sqlite3_column_int64(select, 15);
        std::memcpy(row.values.data(), sqlite3_column_blob(select, 16),
                    std::min<size_t>(sizeof(row.values),
                                     static_cast<size_t>(sqlite3_column_bytes(select, 16))));
        row.hasPrint = sqlite3_column_type(select, 17) != SQLITE_NULL;
        row.printKeys = static_cast<uint32_t>(sqlite3_column_int64(select, 17));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

std::unique_ptr<Library> loadCache()
{
    std::unique_ptr<Library> loaded = Library::load(cachePath(), false);
    if (!loaded || loaded->songCount() != kSongs)
        std::abort();
    return loaded;
}

// Our load over the select of what it reads: the median of the ratios of nine rounds taken in turns
// so that both see the same machine load. Reported as the counter "ratio".
void cache_load_sqlite_ratio(benchmark::State& state)
{
    if (!largeLibrary().save(cachePath())) {
        state.SkipWithError("save failed");
        return;
    }
    databasePath();
    // What each side made is freed outside the clock.
    std::unique_ptr<Library> loaded;
    Rows rows;
    bench::Comparison comparison;
    for (auto _ : state)
        comparison = bench::compareInTurns(
            [&] {
                loaded = loadCache();
                benchmark::DoNotOptimize(loaded);
            },
            [&] {
                rows = selectRows();
                benchmark::DoNotOptimize(rows);
            },
            sonavix::bench::times(9),
            [&] {
                loaded.reset();
                rows = Rows();
            });
    state.counters["ratio"] = comparison.ratio;
    state.counters["sqlite_s"] = comparison.theirsSeconds;
}
BENCHMARK(cache_load_sqlite_ratio)->Unit(benchmark::kSecond);

// Our save over the same rows inserted into a new database in one transaction (both made
// durable on disk): the median of the ratios of nine rounds taken in turns. Reported as the
// counter "ratio".
void cache_save_sqlite_ratio(benchmark::State& state)
{
    Library& library = largeLibrary();
    const std::string database = (benchFolder() / "saved.sqlite").string();
    bool saved = true;
    bench::Comparison comparison;
    for (auto _ : state)
        comparison =
            bench::compareInTurns([&] { saved = library.save(cachePath()) && saved; },
                                  [&] { writeDatabase(database); }, sonavix::bench::times(9));
    if (!saved)
        state.SkipWithError("save failed");
    state.counters["ratio"] = comparison.ratio;
    state.counters["sqlite_s"] = comparison.theirsSeconds;
}
BENCHMARK(cache_save_sqlite_ratio)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
