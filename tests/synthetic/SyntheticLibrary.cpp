#include "tests/synthetic/SyntheticLibrary.h"

#include "library/core/NameRules.h"
#include "library/core/Print.h"
#include "library/lyrics/LyricsIndex.h"
#include "library/lyrics/LyricsStats.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>
#include <vector>

namespace sonavix::synthetic {

uint64_t SyntheticRandom::next()
{
    // splitmix64: tiny, fast and the same everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SyntheticRandom::normal()
{
    // Box-Muller; one value per call keeps the sequence simple.
    const double u1 = 1.0 - unit();
    const double u2 = unit();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

namespace {

constexpr std::u16string_view kSyllables[] = {
    u"ka", u"lo", u"ve", u"ran", u"mi", u"sol", u"dé", u"tor", u"bel", u"ny",  u"ză", u"quin",
    u"ha", u"ro", u"jö", u"fen", u"ur", u"sta", u"li", u"gor", u"ña",  u"wes", u"ti", u"ßa",
};
constexpr std::u16string_view kWords[] = {
    u"love",   u"night", u"river",   u"fire",   u"blue",  u"heart", u"road",  u"dream", u"light",
    u"rain",   u"city",  u"summer",  u"shadow", u"gold",  u"home",  u"wild",  u"stone", u"sky",
    u"time",   u"song",  u"dance",   u"moon",   u"train", u"echo",  u"glass", u"paper", u"ocean",
    u"winter", u"ghost", u"morning", u"東京",   u"café",  u"naïve", u"señor",
};
// The words before the first non-English one.
constexpr uint32_t kLyricsWordCount = 30;
constexpr std::u16string_view kGenres[] = {
    u"Rock",    u"Pop",    u"Jazz",  u"Classical", u"Electronic", u"Hip-Hop", u"Folk", u"Blues",
    u"Country", u"Reggae", u"Metal", u"Soul",      u"Soundtrack", u"Latin",   u"Punk", u"Ambient",
};
constexpr std::u16string_view kExtensions[] = {u".mp3", u".mp3",  u".mp3",
                                               u".ogg", u".flac", u".wma"};
constexpr int16_t kBitRates[] = {128, 160, 192, 192, 256, 320};
constexpr int64_t kFirstAdded = 1072915200; // 2004-01-01
constexpr int64_t kAddedSpan = 3 * 365 * 86400;

template <size_t N>
std::u16string_view pick(SyntheticRandom& rng, const std::u16string_view (&list)[N])
{
    return list[rng.below(N)];
}

std::u16string capitalized(std::u16string word)
{
    if (!word.empty())
        word[0] = toWideUpper(word[0]);
    return word;
}

std::u16string madeUpWord(SyntheticRandom& rng)
{
    std::u16string word;
    const int parts = 1 + static_cast<int>(rng.below(3));
    for (int i = 0; i < parts; ++i)
        word += pick(rng, kSyllables);
    return capitalized(word);
}

std::u16string phrase(SyntheticRandom& rng, int minimum, int maximum)
{
    const int count =
        minimum + static_cast<int>(rng.below(static_cast<uint32_t>(maximum - minimum + 1)));
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += u' ';
        text += capitalized(std::u16string(pick(rng, kWords)));
    }
    return text;
}

// Picks index i with weight 1 / (i + 1)^0.9: a few very popular entries, a long tail.
class SkewedPicker {
public:
    explicit SkewedPicker(size_t count)
    {
        double total = 0;
        cumulative_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            total += 1.0 / std::pow(static_cast<double>(i + 1), 0.9);
            cumulative_.push_back(total);
        }
    }
    size_t pick(SyntheticRandom& rng) const
    {
        const double target = rng.unit() * cumulative_.back();
        const auto place = std::upper_bound(cumulative_.begin(), cumulative_.end(), target);
        return std::min(static_cast<size_t>(place - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
};

int16_t clampedValue(double value)
{
    // -32768 stands for a missing value and is never produced.
    return static_cast<int16_t>(std::clamp(std::lround(value), -32767l, 32767l));
}

struct AlbumPlan {
    std::u16string name;
    std::u16string folder;
    size_t artist = 0; // the album artist (unused for compilations)
    bool compilation = false;
    int16_t year = 0;
    std::array<double, kAnalysisValueCount> center{};
    std::vector<size_t> songs; // song plan indexes, in track order
    Album* album = nullptr;
};

struct SongPlan {
    size_t album = 0;
    size_t artist = 0;
    int duplicateOf = -1; // a near-duplicate of this earlier song plan
    int variant = 0;      // how a near-duplicate's title differs
};

// Note numbers of the strongest pitches: 10 to 69, most of them in the bass and the middle.
uint8_t noteNumber(SyntheticRandom& rng)
{
    return static_cast<uint8_t>(std::clamp(std::lround(38.0 + rng.normal() * 11.0), 10l, 69l));
}

Print makePrint(SyntheticRandom& rng, bool zeroKeys)
{
    Print print;
    for (int16_t& value : print.values)
        value = clampedValue(rng.normal() * 6000.0);
    if (zeroKeys)
        return print;
    // Four different notes, largest first, as the print generator leaves them.
    std::set<uint8_t, std::greater<>> keys;
    while (keys.size() < Print::kKeyCount)
        keys.insert(noteNumber(rng));
    std::copy(keys.begin(), keys.end(), print.keys.begin());
    return print;
}

// The title of another file of the same recording: as it is, in upper case, or with the
// accent of its first plain vowel.
std::u16string variantTitle(const std::u16string& title, int variant)
{
    std::u16string text = title;
    if (variant == 1) {
        for (char16_t& c : text)
            c = toWideUpper(c);
    } else if (variant == 2) {
        static constexpr std::u16string_view kPlain = u"aeiouAEIOU";
        static constexpr std::u16string_view kAccented = u"áéíóúÁÉÍÓÚ";
        const size_t place = text.find_first_of(kPlain);
        if (place != std::u16string::npos)
            text[place] = kAccented[kPlain.find(text[place])];
    }
    return text;
}

constexpr std::u16string_view kLyricsWords[] = {
    u"i",     u"you",     u"me",    u"my",   u"we",      u"your",    u"she",   u"he",    u"they",
    u"it",    u"the",     u"a",     u"and",  u"to",      u"in",      u"of",    u"on",    u"is",
    u"all",   u"be",      u"down",  u"know", u"go",      u"come",    u"feel",  u"like",  u"just",
    u"now",   u"never",   u"more",  u"oh",   u"yeah",    u"baby",    u"don't", u"can't", u"it's",
    u"won't", u"tonight", u"again", u"away", u"nothin'", u"singin'", u"hell",  u"damn",  u"2000",
};
constexpr std::u16string_view kLyricsSyllables[] = {
    u"ka", u"lo", u"ve", u"ran", u"mi", u"sol", u"de", u"tor", u"bel", u"ny",  u"za", u"quin",
    u"ha", u"ro", u"jo", u"fen", u"ur", u"sta", u"li", u"gor", u"na",  u"wes", u"ti", u"sa",
};

// Everyday words first, then rarer ones and invented ones: picked with a long tail.
std::vector<std::u16string> lyricsVocabulary(SyntheticRandom& rng)
{
    std::vector<std::u16string> words(std::begin(kLyricsWords), std::end(kLyricsWords));
    for (uint32_t i = 0; i < kLyricsWordCount; ++i)
        words.emplace_back(kWords[i]);
    std::set<std::u16string> taken(words.begin(), words.end());
    while (words.size() < 3000) {
        std::u16string word;
        const int parts = 1 + static_cast<int>(rng.below(3));
        for (int i = 0; i < parts; ++i)
            word += kLyricsSyllables[rng.below(std::size(kLyricsSyllables))];
        if (taken.insert(word).second)
            words.push_back(word);
    }
    return words;
}

// Verses of 4 to 6 lines of 4 to 8 words between blank lines, between half and one and a half
// times `words` words in all; lines start in capitals and some end in a comma or a full stop;
// now and then a line is quoted.
std::u16string lyricsText(SyntheticRandom& rng, const std::vector<std::u16string>& vocabulary,
                          const SkewedPicker& picker, int words)
{
    std::u16string text;
    const int total = std::max(
        1, words / 2 + static_cast<int>(rng.below(static_cast<uint32_t>(std::max(words, 1)))));
    int written = 0;
    int linesLeft = 0;
    while (written < total) {
        if (linesLeft == 0) {
            if (written > 0)
                text += u"\n\n";
            linesLeft = 4 + static_cast<int>(rng.below(3));
        } else {
            text += u'\n';
        }
        --linesLeft;
        const bool quoted = rng.chance(0.05);
        if (quoted)
            text += u'"';
        const int count = std::min(4 + static_cast<int>(rng.below(5)), total - written);
        for (int w = 0; w < count; ++w) {
            if (w > 0)
                text += u' ';
            const std::u16string& word = vocabulary[picker.pick(rng)];
            text += w == 0 ? capitalized(word) : word;
        }
        written += count;
        if (quoted)
            text += u'"';
        const uint32_t end = rng.below(5);
        if (end == 0)
            text += u',';
        else if (end == 1)
            text += u'.';
    }
    return text;
}

} // namespace

std::unique_ptr<Library> makeSyntheticLibrary(const SyntheticLibraryOptions& options,
                                              SyntheticLibraryPlan* plan)
{
    SyntheticRandom rng(options.seed);
    // Verses draw on a sequence of their own.
    SyntheticRandom lyricsRng(options.seed ^ 0x5EED);
    const std::vector<std::u16string> vocabulary = lyricsVocabulary(lyricsRng);
    const SkewedPicker wordPicker(vocabulary.size());
    auto library = std::make_unique<Library>();
    library->musicFolders.push_back({u"/music", true, true});
    library->musicFolders.push_back({u"/media/archive/music", false, true});

    const size_t songCount = static_cast<size_t>(std::max(options.songs, 0));
    const size_t artistCount =
        std::min(static_cast<size_t>(std::max(options.artists, 1)), std::max<size_t>(songCount, 1));
    const size_t albumCount =
        std::min(static_cast<size_t>(std::max(options.albums, 1)), std::max<size_t>(songCount, 1));
    const size_t duplicateCount = std::min(
        options.nearDuplicates >= 0 ? static_cast<size_t>(options.nearDuplicates) : songCount / 500,
        songCount > albumCount ? songCount - albumCount : 0);

    // Genres.
    std::vector<Genre*> genres;
    for (int i = 0; i < std::max(options.genres, 1); ++i) {
        std::u16string name(kGenres[static_cast<size_t>(i) % std::size(kGenres)]);
        if (static_cast<size_t>(i) >= std::size(kGenres))
            name += formatText(u" %d", i / static_cast<int>(std::size(kGenres)) + 1);
        genres.push_back(library->getGenre(name));
    }

    // Artists: names that no name rule makes equal, some with a leading article.
    std::vector<Artist*> artists;
    std::vector<size_t> artistGenre;
    std::set<std::u16string> taken;
    while (artists.size() < artistCount) {
        std::u16string name = madeUpWord(rng);
        if (rng.chance(0.6))
            name += u" " + madeUpWord(rng);
        if (rng.chance(0.1))
            name = u"The " + name;
        std::u16string key = normalizedName(skipLeadingArticle(name));
        if (!taken.insert(key).second) {
            name += formatText(u" %d", artists.size());
            key = normalizedName(skipLeadingArticle(name));
            if (!taken.insert(key).second)
                continue;
        }
        Artist* artist = library->getArtist(name);
        if (rng.chance(0.1)) {
            artist->serverTime = kFirstAdded + rng.below(kAddedSpan);
            artist->serverId = static_cast<int32_t>(1 + rng.below(1000000));
            static constexpr int kTypes[] = {1, 2, 3, 10, 11, 20};
            artist->type = kTypes[rng.below(std::size(kTypes))];
            if (rng.chance(0.5)) {
                artist->storedProfile = std::make_unique<Artist::ServerProfile>();
                for (int c = 0; c < kAnalysisValueCount; ++c)
                    (*artist->storedProfile)[c] =
                        defaultAnalysisMeans[c] + rng.normal() * defaultAnalysisDeviations[c] * 0.5;
                (*artist->storedProfile)[kAnalysisValueCount] = 6 + rng.below(200);
            }
        }
        artists.push_back(artist);
        artistGenre.push_back(rng.below(static_cast<uint32_t>(genres.size())));
    }
    const SkewedPicker artistPicker(artistCount);

    // Albums: every artist leads one album while there are enough albums, the rest go to
    // popular artists; a share are compilations.
    std::vector<AlbumPlan> albums(albumCount);
    std::vector<std::vector<size_t>> albumsOfArtist(artistCount);
    std::set<std::u16string> folders;
    size_t nextLead = 0;
    for (size_t a = 0; a < albumCount; ++a) {
        AlbumPlan& plan = albums[a];
        plan.compilation = rng.chance(options.compilationShare);
        if (!plan.compilation) {
            plan.artist = nextLead < artistCount ? nextLead++ : artistPicker.pick(rng);
            albumsOfArtist[plan.artist].push_back(a);
        }
        plan.name = rng.chance(0.03) ? std::u16string(u"Greatest Hits") : phrase(rng, 1, 4);
        const std::u16string owner =
            plan.compilation ? std::u16string(u"Compilations") : artists[plan.artist]->name;
        plan.folder = rng.chance(0.02) ? formatText(u"/media/archive/music/%s", plan.name)
                                       : formatText(u"/music/%s/%s", owner, plan.name);
        // One folder, one album.
        if (!folders.insert(plan.folder).second)
            plan.folder += formatText(u" (%d)", a);
        plan.year = static_cast<int16_t>(rng.chance(0.9) ? 1960 + rng.below(49) : 0);
        for (int c = 0; c < kAnalysisValueCount; ++c)
            plan.center[c] =
                defaultAnalysisMeans[c] + rng.normal() * defaultAnalysisDeviations[c] * 0.7;
    }

    // Songs: one per album first, then by artist popularity; compilation songs by anyone.
    std::vector<SongPlan> songs;
    songs.reserve(songCount);
    const auto songArtist = [&](const AlbumPlan& plan) {
        return plan.compilation ? artistPicker.pick(rng) : plan.artist;
    };
    for (size_t a = 0; a < albumCount && songs.size() < songCount - duplicateCount; ++a)
        songs.push_back({a, songArtist(albums[a])});
    while (songs.size() < songCount - duplicateCount) {
        size_t a;
        const size_t artist = artistPicker.pick(rng);
        if (albumsOfArtist[artist].empty() || rng.chance(options.compilationShare))
            a = rng.below(static_cast<uint32_t>(albumCount));
        else
            a = albumsOfArtist[artist]
                              [rng.below(static_cast<uint32_t>(albumsOfArtist[artist].size()))];
        songs.push_back({a, songArtist(albums[a])});
    }
    // Artists that lead no album and got no song take over songs of the busiest artists.
    std::vector<size_t> songsOf(artistCount, 0);
    for (const SongPlan& song : songs)
        ++songsOf[song.artist];
    size_t donor = 0;
    for (size_t artist = 0; artist < artistCount; ++artist) {
        if (songsOf[artist] > 0)
            continue;
        while (donor < songs.size() && songsOf[songs[donor].artist] <= 1)
            ++donor;
        if (donor == songs.size())
            break;
        --songsOf[songs[donor].artist];
        songs[donor].artist = artist;
        ++songsOf[artist];
        ++donor;
    }
    const size_t originals = songs.size();
    for (size_t d = 0; d < duplicateCount && originals > 0; ++d) {
        const size_t source = rng.below(static_cast<uint32_t>(originals));
        songs.push_back({songs[source].album, songs[source].artist, static_cast<int>(source),
                         static_cast<int>(d % 3)});
    }
    for (size_t s = 0; s < songs.size(); ++s)
        albums[songs[s].album].songs.push_back(s);

    // The records.
    std::vector<FileSong*> made(songs.size(), nullptr);
    std::unique_ptr<LyricsIndex> lyrics;
    for (size_t a = 0; a < albumCount; ++a) {
        AlbumPlan& plan = albums[a];
        for (size_t position = 0; position < plan.songs.size(); ++position) {
            const size_t s = plan.songs[position];
            const SongPlan& songPlan = songs[s];
            auto song = std::make_unique<FileSong>();
            const FileSong* original = songPlan.duplicateOf >= 0
                                           ? made[static_cast<size_t>(songPlan.duplicateOf)]
                                           : nullptr;
            song->track = static_cast<uint8_t>(std::min<size_t>(position + 1, 255));
            song->title =
                original ? variantTitle(original->title, songPlan.variant) : phrase(rng, 1, 5);
            const std::u16string fileName =
                formatText(u"%02d %s%s%s", position + 1, song->title, original ? u" (copy)" : u"",
                           pick(rng, kExtensions));
            song->setPath(plan.folder + u"/" + fileName, *library);
            song->artist = artists[songPlan.artist];
            const size_t genre = rng.chance(0.1) ? rng.below(static_cast<uint32_t>(genres.size()))
                                                 : artistGenre[songPlan.artist];
            song->genre = genres[genre];
            song->year = plan.year;
            song->seconds =
                original ? original->seconds : static_cast<int16_t>(90 + rng.below(390));
            song->kbps = kBitRates[rng.below(std::size(kBitRates))];
            song->size = int64_t{song->seconds} * song->kbps * 125 + rng.below(4096);
            song->dateAdded = kFirstAdded + rng.below(kAddedSpan);
            song->lastModified = song->dateAdded - rng.below(400 * 86400);
            song->serverId = rng.chance(0.3) ? static_cast<int32_t>(1 + rng.below(5000000)) : 0;
            if (rng.chance(0.15))
                song->flags |= SongFlag::kVariableBitRate;
            if (rng.chance(0.2))
                song->flags |= SongFlag::kHasPicture;
            if (rng.chance(0.01))
                song->flags |= SongFlag::kProtected;

            const bool analysed =
                original ? original->isAnalysed() : !rng.chance(options.unanalysedShare);
            if (analysed) {
                song->flags |= SongFlag::kConfirmed | SongFlag::kAnalysed;
                if (rng.chance(0.3))
                    song->flags |= SongFlag::kAnalysedHere;
                if (rng.chance(0.2))
                    song->flags |= SongFlag::kHasAnalysisTag;
                for (int c = 0; c < kAnalysisValueCount; ++c)
                    song->values[c] =
                        original ? original->values[c]
                                 : clampedValue(plan.center[c] +
                                                rng.normal() * defaultAnalysisDeviations[c] * 0.35);
                if (options.prints) {
                    auto print = std::make_unique<Print>(
                        original && original->print
                            ? *original->print.load()
                            : makePrint(rng, rng.chance(options.zeroKeyShare)));
                    if (original) {
                        for (int16_t& value : print->values)
                            value = clampedValue(value + rng.normal() * 30.0);
                    }
                    song->print = std::move(print);
                    song->flags |= SongFlag::kHasPrint;
                }
            } else {
                static constexpr uint32_t kUnanalysed[] = {
                    0, SongFlag::kAddedWithoutValues, SongFlag::kUnanalyzable,
                    SongFlag::kUnanalyzable | SongFlag::kNoResources};
                song->flags |= kUnanalysed[rng.below(std::size(kUnanalysed))];
            }

            if (rng.chance(0.05) || genres[genre]->name == u"Classical")
                song->setRoleArtist(SongAttributeType::kComposer, artists[artistPicker.pick(rng)]);
            if (rng.chance(0.01))
                song->setRoleArtist(SongAttributeType::kConductor, artists[artistPicker.pick(rng)]);
            if (rng.chance(0.1))
                song->setAttributeNumber(SongAttributeType::kRating,
                                         static_cast<int32_t>(1 + rng.below(5)));
            if (rng.chance(options.lyricsShare)) {
                if (!lyrics)
                    lyrics = std::make_unique<LyricsIndex>();
                lyrics->updateSong(
                    *song, lyricsText(lyricsRng, vocabulary, wordPicker, options.lyricsWords));
                song->flags |= SongFlag::kHasLyrics;
            }

            FileSong* added = library->appendSong(std::move(song));
            if (!plan.album)
                plan.album = library->getAlbum(plan.name, added);
            added->setAlbum(plan.album);
            made[s] = added;
        }
    }
    if (plan) {
        plan->nearDuplicates.clear();
        for (size_t s = 0; s < songs.size(); ++s) {
            if (songs[s].duplicateOf >= 0)
                plan->nearDuplicates.emplace_back(made[s],
                                                  made[static_cast<size_t>(songs[s].duplicateOf)]);
        }
    }
    if (lyrics)
        library->setLyricsIndex(std::move(lyrics));

    // Playlists: some kept only in the library, some backed by a playlist file.
    for (int p = 0; p < options.playlists && !made.empty(); ++p) {
        auto playlist = std::make_unique<UserPlaylist>();
        if (p % 2 == 1) {
            playlist->setPath(formatText(u"/music/Lists/%s.m3u", phrase(rng, 1, 3)));
            playlist->fileTime = static_cast<int32_t>(kFirstAdded + rng.below(kAddedSpan));
            playlist->extended = rng.chance(0.5);
            playlist->relativePaths = rng.chance(0.5);
        } else {
            playlist->setName(formatText(u"Mix %d", p + 1));
        }
        playlist->loaded = true;
        if (p % 3 == 2)
            playlist->setAttribute(UserPlaylist::kDeviceAttribute,
                                   static_cast<int32_t>(1 + rng.below(100)));
        const int entries = 5 + static_cast<int>(rng.below(40));
        for (int e = 0; e < entries; ++e)
            playlist->addSong(made[rng.below(static_cast<uint32_t>(made.size()))]);
        library->addPlaylist(std::move(playlist));
    }

    // Filters of every kind of rule, the last ones naming the first.
    using Rule = SongFilter::Rule;
    const std::vector<std::pair<std::u16string, std::vector<Rule>>> filterPlans = {
        {u"Recent Rock",
         {{SongField::Genre, FilterOperator::kTextIs, u"Rock", u""},
          {SongField::DateAdded, FilterOperator::kInLastDays, u"365", u""}}},
        {u"Long Songs", {{SongField::Length, FilterOperator::kGreaterThan, u"300", u""}}},
        {u"Seventies", {{SongField::Year, FilterOperator::kNumberInRange, u"1970", u"1979"}}},
        {u"Rock Not Long",
         {{SongField::Filter, FilterOperator::kFilterIs, u"Recent Rock", u""},
          {SongField::Filter, FilterOperator::kFilterIsNot, u"Long Songs", u""},
          {SongField::Image, FilterOperator::kPresent, u"", u""}}},
        {u"Added 2005",
         {{SongField::DateAdded, FilterOperator::kDateInRange, u"01/01/2005", u"12/31/2005"}}},
        {u"Love Songs", {{SongField::Title, FilterOperator::kContains, u"love", u""}}},
    };
    for (int f = 0; f < options.filters; ++f) {
        auto filter = std::make_unique<SongFilter>();
        const auto& plan = filterPlans[static_cast<size_t>(f) % filterPlans.size()];
        filter->name = plan.first;
        if (static_cast<size_t>(f) >= filterPlans.size())
            filter->name += formatText(u" %d", f);
        filter->setRules(plan.second, f % 2 == 0);
        filter->showOnMixMenu = f % 3 != 1;
        library->addFilter(std::move(filter));
    }

    library->updateStatistics();
    return library;
}

} // namespace sonavix::synthetic
