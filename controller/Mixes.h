#pragma once

#include "library/GenreSetFilter.h"
#include "mix/MixOrder.h"
#include "mix/MixSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
class MixListSource;
class MusicClient;
class Song;
class SongFilter;

// Takes every song, excluded ones too: the song menu gathers all songs of an artist or an
// album through it.
class AcceptAllSongFilter : public GenreSetFilter {
public:
    bool accepts(const Song&) const override { return true; }
};

// The mixes the user makes in the controller: seeds from the selection, the panes, a filter or
// a mood, the engine's run over the shown library, and showing, remixing and shuffling the
// result; with the mix settings that the preferences file keeps and the web services read.
class Mixes {
public:
    explicit Mixes(MusicClient& client) : client_(client) {}
    Mixes(const Mixes&) = delete;
    Mixes& operator=(const Mixes&) = delete;

    // Mix settings, saved in the preferences file and read by the web services.
    MixSettings& mix() { return mix_; }
    const MixSettings& mix() const { return mix_; }

    // The restrict flag chooses the genre pane's filter over one that takes every song not
    // excluded; filter and selectFilterNode come from the filter menu's mix.
    void makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode);
    void mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres);
    // Draws at most 4 seeds from songs and mixes under the title.
    void mixAlbumArtist(std::u16string_view title, const std::vector<Song*>& songs,
                        bool restrictToGenres);
    // Runs the engine over the library and shows the result (a mix source with showAsMix).
    void mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                      bool restrictToGenres, int style);
    // Makes a mix again from its seeds and the user's changes; a shown source is replaced in
    // place.
    void remix(MixListSource& source);
    // Reorders by the shape (one that is none of the shapes leaves the order).
    void shuffle(std::vector<Song*>& songs, MixShape shape);
    void shuffleList(MixShape shape);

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
