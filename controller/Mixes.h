#pragma once

#include "controller/ListSource.h"
#include "library/GenreSetFilter.h"
#include "mix/MixAccumulator.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sonavix {

class Library;
class MusicClient;
class Song;
class SongFilter;

// A mix accumulator for making a mix again: a song the mix lists now is never skipped at
// random.
class RemixAccumulator : public MixAccumulator {
public:
    RemixAccumulator(int32_t amount, int32_t unit, const MixListSource& source);
    bool isPinned(const Song& song) const override;

private:
    std::unordered_set<const Song*> listed_;
};

// Takes every song, excluded ones too: the song menu gathers all songs of an artist or an
// album through it.
class AcceptAllSongFilter : public GenreSetFilter {
public:
    bool accepts(const Song&) const override { return true; }
};

// Whether what a mix left of its budget is worth the short-mix warning: a song, or more than
// 10 whole minutes or whole megabytes.
bool isShortMix(const MixAccumulator& mix);

// A random index below count (count > 0): the integer part of count x the random unit, the last
// index when the unit is exactly 1.
size_t randomIndexBelow(size_t count);

// The mixes the user makes in the controller: seeds from the selection, the panes, a filter or
// a mood, the engine's run over the shown library, and showing, remixing and shuffling the
// result; with the mix settings that the preferences file keeps and the web services read.
class Mixes {
public:
    // Mix settings, saved in the preferences file and read by the web services.
    // Atomics: the web services read them on their own threads.
    struct MixSettings {
        std::atomic<int> shape{2}; // 0 random, 1 sawtooth, 2 smooth, 3 jagged
        std::atomic<int> size{12};
        std::atomic<int> sizeUnit{0}; // 0 tracks, 1 minutes, 2 megabytes
        std::atomic<int> style{10};   // 0-200
        std::atomic<int> variety{0};  // 0-9
        std::atomic<bool> restrictToGenres{false};
    };

    explicit Mixes(MusicClient& client) : client_(client) {}
    Mixes(const Mixes&) = delete;
    Mixes& operator=(const Mixes&) = delete;

    MixSettings& mix() { return mix_; }
    const MixSettings& mix() const { return mix_; }

    // The restrict flag chooses the genre pane's filter over one that takes every song not
    // excluded; filter and selectFilterNode come from the filter menu's mix.
    void makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode);
    void mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres);
    // Draws at most 4 seeds from songs (taking them out of it) and mixes under the title.
    void mixAlbumArtist(std::u16string_view title, std::vector<Song*>& songs,
                        bool restrictToGenres);
    // Runs the engine over the library and shows the result (a mix source with showAsMix).
    void mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                      bool restrictToGenres, int style);
    // Makes a mix again from its seeds and the user's changes; a shown source is replaced in
    // place.
    void remix(MixListSource& source);
    void shuffle(std::vector<Song*>& songs, int mode);
    void shuffleList(int mode);

    // The title of the mix being made by an album, artist or mood mix; empty otherwise.
    const std::u16string& pendingMixTitle() const { return pendingMixTitle_; }
    void setPendingMixTitle(std::u16string title) { pendingMixTitle_ = std::move(title); }
    // Whether a short mix is told; the message's check box clears it.
    bool warnShortMix() const { return warnShortMix_; }
    void setWarnShortMix(bool warn) { warnShortMix_ = warn; }
    // Whether the play commands may still offer a sample mix; every makeMix clears it.
    bool mixOfferPending() const { return mixOfferPending_; }
    void setMixOfferPending(bool pending) { mixOfferPending_ = pending; }

private:
    MusicClient& client_;
    MixSettings mix_;
    std::u16string pendingMixTitle_;
    bool warnShortMix_ = true;
    bool mixOfferPending_ = true;
};

} // namespace sonavix
