#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace sonavix {

class MusicClient;
struct MusicSource;

// How far the music sources of the recommendations are prepared.
enum class StoreInit {
    NotPrepared,
    FromPreferences, // supplied by the preferences file: start-up does not prepare them
    Prepared,        // prepared or being prepared
};

// The music sources of the recommendations, prepared once (on a thread of their own unless
// asked for now), the page forwarder, and the playlist morph behind the progress dialog.
class StoreSources {
public:
    explicit StoreSources(MusicClient& client) : client_(client) {}
    StoreSources(const StoreSources&) = delete;
    StoreSources& operator=(const StoreSources&) = delete;

    void startStoreInit(bool now);
    void initStore();
    std::string forwardCratefulPage(std::u16string_view page, const MusicSource* target) const;
    StoreInit storeInitState() const { return storeInitState_.load(); }
    void setStoreInitState(StoreInit state) { storeInitState_.store(state); }
    // Set while the preparation of the music sources runs.
    bool storeInitRunning() const { return storeInitRunning_.load(); }

    // The style weight the morph asks the engine for: the style raised to 50 unless the
    // morph option leaves it as set.
    static int morphStyle(int style, bool morphOption);
    void startMorphPlaylist();

private:
    void doMorphPlaylist();

    MusicClient& client_;
    std::atomic<StoreInit> storeInitState_{StoreInit::NotPrepared};
    std::atomic<bool> storeInitRunning_{false};
};

} // namespace sonavix
