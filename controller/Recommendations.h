#pragma once

#include "server/Crateful.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace sonavix {

class MusicClient;
struct Profile;
class Song;
struct MusicSource;

// Recommendations of music to buy that resembles the selection: seeds from the selected songs,
// albums or artists, requests to the recommendation server on a worker behind the progress
// dialog, answers filtered against the user's own albums and shown as a page in the browser.
class Recommendations {
public:
    // The request to the recommendation server.
    using CratefulRequest = std::function<CratefulAnswer(
        std::span<const CratefulSeed* const> seeds, int32_t source, int32_t page, bool wantSongs,
        int32_t style, const std::atomic<bool>* cancel)>;

    explicit Recommendations(MusicClient& client) : client_(client) {}
    Recommendations(const Recommendations&) = delete;
    Recommendations& operator=(const Recommendations&) = delete;

    // The recommendation command over the music source.
    void startRecommend(int32_t sourceId);
    // Set while a recommendation runs; a second start is refused meanwhile.
    bool recommendRunning() const { return recommendRunning_.load(); }
    // The recommendation source chosen in the preferences (UI thread).
    int32_t recommendSourceId() const { return recommendSourceId_; }
    void setRecommendSourceId(int32_t id) { recommendSourceId_ = id; }
    // Whether the Crateful button is offered: with the server's recommendations, while a
    // music source is chosen; without them, while a recommendation library is named.
    bool cratefulOffered() const;
    // getCrateful unless replaced (tests).
    void setCratefulRequest(CratefulRequest request) { cratefulRequest_ = std::move(request); }

private:
    // The worker of one request, its seeds and requests.
    struct RecommendRun;
    void recommend(const MusicSource& source, const std::shared_ptr<RecommendRun>& run);
    bool buildRecommendation(const MusicSource& source, RecommendRun& run);
    void recommendAlbums(const MusicSource& source, RecommendRun& run, std::u16string_view key,
                         std::u16string_view description);
    void recommendSongs(const MusicSource& source, RecommendRun& run, std::u16string_view key,
                        std::u16string_view description);
    std::unique_ptr<Profile> songContextProfile(const Song& song) const;
    CratefulAnswer askServer(std::span<const CratefulSeed* const> seeds, int32_t source,
                             int32_t page, bool wantSongs, int32_t style,
                             const std::atomic<bool>* cancel) const;

    MusicClient& client_;
    std::atomic<bool> recommendRunning_{false};
    int32_t recommendSourceId_ = 2;
    CratefulRequest cratefulRequest_;
};

} // namespace sonavix
