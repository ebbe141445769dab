#pragma once

// The update check (song server, endpoint 1) and the list of music sources (recommendation
// server, endpoint 2). Nothing here throws; a bad answer is logged ("Exception in ..." with
// -logex) and gives false.

#include "library/Profile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

class DataInput;
class ServerClient;
class DataOutput;
class MusicSourceList;
struct MusicSource;

// UpdateRequest (version 3): the header, client numbers A (1) and B (11).
struct UpdateRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.UpdateRequest";
    static constexpr int kVersion = 3;
    static std::vector<uint8_t> encode(int32_t reservedNumber);
};

// UpdateResponse (version 1): the newest version text and the release notes.
struct UpdateResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.UpdateResponse";
    static constexpr int kVersion = 1;
};

// Applies an update answer: newest receives the newest version text of any UpdateResponse,
// notes gets every note read whole appended, "\n\n" between neighbours. True when the answer
// was read to its end and held at least one note.
bool readUpdateAnswer(std::span<const uint8_t> answer, std::u16string& newest,
                      std::u16string& notes);
// Asks the song server; false without an answer (see readUpdateAnswer).
bool checkForUpdates(ServerClient& client, std::u16string& newest, std::u16string& notes,
                     const std::atomic<bool>* cancel = nullptr);

// MusicSourceRequest (version 6): the header and a reserved text (empty).
struct MusicSourceRequest {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.MusicSourceRequest";
    static constexpr int kVersion = 6;
    static std::vector<uint8_t> encode(int32_t reservedNumber);
};

// MusicSourceResponse (version 5, profile arrays version 1): the profile centre and scale,
// then the sources.
struct MusicSourceResponse {
    static constexpr std::u16string_view kClassName = u"music.cpp.server.MusicSourceResponse";
    static constexpr int kVersion = 5;
    static constexpr int kArrayVersion = 1;
};

// A MusicSource record of versions 1 to 3 (else "unsupported version"): version 3 carries
// the flag, versions 2 and 3 the link and the icon.
MusicSource readMusicSource(DataInput& in);
// The version 3 record.
void writeMusicSource(DataOutput& out, const MusicSource& source);

// What the recommendation server said about its music sources: the list (kept by the
// library's settings), the profile centre and scale, and whether an answer was read whole
// (musicSourcesLoaded). The server client holds one.
class MusicSourceState {
public:
    // Fills that list, which outlives the state.
    explicit MusicSourceState(MusicSourceList& list) : list_(list) {}
    MusicSourceState(const MusicSourceState&) = delete;
    MusicSourceState& operator=(const MusicSourceState&) = delete;

    MusicSourceList& list() const { return list_; }

    // Set once a MusicSourceResponse was read whole (release); the profile arrays are written
    // only before it is set, so a reader that sees it set (acquire) reads them whole.
    bool musicSourcesLoaded() const { return loaded_.load(std::memory_order_acquire); }
    const std::array<double, kAnalysisValueCount>& serverProfileCentre() const { return centre_; }
    const std::array<double, kAnalysisValueCount>& serverProfileScale() const { return scale_; }

    // Takes the arrays of a whole answer and sets musicSourcesLoaded, unless it is set (two
    // answers never write the arrays at once).
    void store(const std::array<double, kAnalysisValueCount>& centre,
               const std::array<double, kAnalysisValueCount>& scale);
    // Back to "not loaded".
    void reset();

private:
    MusicSourceList& list_;
    std::mutex mutex_;
    std::array<double, kAnalysisValueCount> centre_{};
    std::array<double, kAnalysisValueCount> scale_{};
    std::atomic<bool> loaded_{false};
};

// Applies a music-source answer: the state's list of sources is replaced by the
// records read whole once the answer's head was read, and the state's profile arrays and
// musicSourcesLoaded are set only when the whole answer was read. True for that case.
bool readMusicSourceAnswer(std::span<const uint8_t> answer, MusicSourceState& state);
// True at once when the client's list is loaded; else asks the recommendation server.
bool getCratefulSources(ServerClient& client, const std::atomic<bool>* cancel = nullptr);

// Back to "not loaded" with an empty list; for tests and tools.
void resetMusicSources(MusicSourceState& state);

} // namespace sonavix
