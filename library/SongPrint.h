#pragma once

#include "library/core/Print.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sonavix {

// One reference to an open print file: a library cache file whose songs read their print
// values from it. A file is registered with the lease's reference and closes when the lease and
// every song bound to it have let go. The lease takes over the descriptor it is given.
class PrintFileLease {
public:
    PrintFileLease() = default;
    // Invalid (and the descriptor closed) when it is not a regular file or the process already
    // has as many print files open as it can tell apart.
    explicit PrintFileLease(int descriptor);
    ~PrintFileLease();
    PrintFileLease(const PrintFileLease&) = delete;
    PrintFileLease& operator=(const PrintFileLease&) = delete;

    explicit operator bool() const { return file_ != 0; }
    uint32_t file() const { return file_; }

private:
    uint32_t file_ = 0;
};

// A song's print as the library holds it. The key bytes are always at hand, for the cheap first
// test; the values either in memory (a print made, or read from anything but a cache file,
// since the library last wrote its cache) or at their place in the cache file, which stays open
// and is read when a comparison needs them: at 100,000 songs the values alone would be 56 MB,
// most of which a session never looks at.
//
// Changes come under the analysis lock; any thread may test for the print and read it.
class SongPrint {
public:
    // What a print gave up when it moved to a file: its values in memory or its reference to
    // the file it was in, released with this object. A thread that read the print just before
    // the move may still be using either.
    class GivenUp {
    public:
        explicit GivenUp(uint64_t word) : word_(word) {}
        GivenUp(GivenUp&& other) noexcept : word_(other.word_) { other.word_ = 0; }
        GivenUp& operator=(GivenUp&&) = delete;
        ~GivenUp() { release(word_); }

    private:
        uint64_t word_;
    };

    SongPrint() = default;
    ~SongPrint() { reset(); }
    SongPrint(const SongPrint&) = delete;
    SongPrint& operator=(const SongPrint&) = delete;

    explicit operator bool() const { return word_.load(std::memory_order_acquire) != 0; }
    // Holds the print in memory; a null print removes it.
    SongPrint& operator=(std::unique_ptr<Print> print);
    SongPrint& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }
    void reset();

    std::array<uint8_t, Print::kKeyCount> keys() const
    {
        const uint32_t packed = keys_.load(std::memory_order_relaxed);
        return {static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
    }
    // Print::keysMatch of this print's keys against the other's, on the packed bytes.
    bool keysMatch(const SongPrint& other) const
    {
        return Print::keysMatch(keys_.load(std::memory_order_relaxed),
                                other.keys_.load(std::memory_order_relaxed));
    }
    bool keysMatch(const Print& other) const
    {
        return Print::keysMatch(keys_.load(std::memory_order_relaxed), Print::packKeys(other.keys));
    }

    // The print: the one held in memory, else the one read into scratch; null when there is
    // none or its file no longer holds it (a file changed in place by another program: its
    // bytes there do not end in the song's key bytes).
    const Print* get(Print& scratch) const;
    std::optional<Print> load() const;
    // The print when it is held in memory; null otherwise.
    const Print* inMemory() const
    {
        const uint64_t word = word_.load(std::memory_order_acquire);
        return word != 0 && !isFileWord(word) ? reinterpret_cast<const Print*>(word) : nullptr;
    }

    // Refers to the raw form of this print (the same key bytes) at the place in the leased
    // file, and hands over what it held.
    [[nodiscard]] GivenUp moveTo(const PrintFileLease& lease, uint64_t place);
    // Refers to a print at the place in the leased file whose keys are these, letting go of
    // what it held.
    void bind(const PrintFileLease& lease, uint64_t place,
              const std::array<uint8_t, Print::kKeyCount>& keys);

private:
    friend class PrintBlockReader;
    // 0: no print; even: the Print in memory; odd: place << kPlaceShift | file << 1 | 1.
    static constexpr int kFileBits = 12;
    static constexpr int kPlaceShift = kFileBits + 1;
    static bool isFileWord(uint64_t word) { return (word & 1) != 0; }
    static uint32_t fileOf(uint64_t word)
    {
        return static_cast<uint32_t>(word >> 1) & ((1u << kFileBits) - 1);
    }
    static uint64_t placeOf(uint64_t word) { return word >> kPlaceShift; }
    static uint64_t fileWord(const PrintFileLease& lease, uint64_t place);
    static void release(uint64_t word);
    // Decodes the raw form at raw into out: false when its key bytes are not these.
    bool decode(const uint8_t* raw, Print& out) const;
    // Takes the word and the keys; answers the word it held.
    uint64_t exchange(uint64_t word, uint32_t keys);

    std::atomic<uint64_t> word_{0};
    std::atomic<uint32_t> keys_{0};
};

// Reads many prints that lie in file order (writing a cache, a search over the whole library)
// a block of the file at a time instead of one small read each.
class PrintBlockReader {
public:
    const Print* get(const SongPrint& print, Print& scratch);

private:
    static constexpr size_t kBlockSize = 256 * 1024;
    uint32_t file_ = 0;
    uint64_t start_ = 0;
    size_t length_ = 0;
    std::unique_ptr<uint8_t[]> block_;
};

// Where writing a library's songs put each one's print: its place in the file, or -1 for a song
// written without one. With the reader that fetches prints from their files in order.
struct PrintWriting {
    PrintBlockReader reader;
    std::vector<int64_t> places;
};

} // namespace sonavix
