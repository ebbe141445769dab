#include "library/SongPrint.h"

#include "library/core/DataInput.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr uint32_t kFileCount = 1u << 12;

// The open print files by number (0 is none). A slot is taken under the mutex; its users are
// the leases and the songs bound to it, and the last to let go closes the file.
struct FileSlot {
    std::atomic<int> descriptor{-1};
    std::atomic<int64_t> users{0};
};

std::mutex& slotsMutex()
{
    static std::mutex mutex;
    return mutex;
}

FileSlot* slots()
{
    static FileSlot table[kFileCount];
    return table;
}

void addUser(uint32_t file)
{
    slots()[file].users.fetch_add(1, std::memory_order_relaxed);
}

void dropUser(uint32_t file)
{
    FileSlot& slot = slots()[file];
    if (slot.users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Nothing can take a user again once none is left: songs bind only while a lease holds one.
    const std::lock_guard lock(slotsMutex());
    ::close(slot.descriptor.exchange(-1));
}

// Reads up to count bytes at place; answers how many it got (fewer where the file ends or
// cannot be read).
size_t readAt(uint32_t file, uint64_t place, uint8_t* buffer, size_t count)
{
    size_t got = 0;
    const int descriptor = slots()[file].descriptor.load(std::memory_order_relaxed);
    while (got < count) {
        const ssize_t n =
            ::pread(descriptor, buffer + got, count - got, static_cast<off_t>(place + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

PrintFileLease::PrintFileLease(int descriptor)
{
    struct stat status;
    if (descriptor < 0)
        return;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return;
    }
    const std::lock_guard lock(slotsMutex());
    for (uint32_t file = 1; file < kFileCount; ++file) {
        FileSlot& slot = slots()[file];
        if (slot.descriptor.load(std::memory_order_relaxed) < 0) {
            slot.descriptor.store(descriptor, std::memory_order_relaxed);
            slot.users.store(1, std::memory_order_relaxed);
            file_ = file;
            return;
        }
    }
    ::close(descriptor);
}

PrintFileLease::~PrintFileLease()
{
    if (file_ != 0)
        dropUser(file_);
}

void SongPrint::release(uint64_t word)
{
    if (word == 0)
        return;
    if (isFileWord(word))
        dropUser(fileOf(word));
    else
        delete reinterpret_cast<Print*>(word);
}

uint64_t SongPrint::exchange(uint64_t word, uint32_t keys)
{
    keys_.store(keys, std::memory_order_relaxed);
    return word_.exchange(word, std::memory_order_acq_rel);
}

SongPrint& SongPrint::operator=(std::unique_ptr<Print> print)
{
    const uint32_t keys = print ? Print::packKeys(print->keys) : 0;
    release(exchange(reinterpret_cast<uint64_t>(print.release()), keys));
    return *this;
}

void SongPrint::reset()
{
    release(exchange(0, 0));
}

bool SongPrint::decode(const uint8_t* raw, Print& out) const
{
    MemoryDataInput in(raw, Print::kRawSize);
    out.read(in);
    return Print::packKeys(out.keys) == keys_.load(std::memory_order_relaxed);
}

const Print* SongPrint::get(Print& scratch) const
{
    const uint64_t word = word_.load(std::memory_order_acquire);
    if (word == 0)
        return nullptr;
    if (!isFileWord(word))
        return reinterpret_cast<const Print*>(word);
    uint8_t raw[Print::kRawSize];
    return readAt(fileOf(word), placeOf(word), raw, sizeof raw) == sizeof raw &&
                   decode(raw, scratch)
               ? &scratch
               : nullptr;
}

std::optional<Print> SongPrint::load() const
{
    Print scratch;
    const Print* print = get(scratch);
    if (!print)
        return std::nullopt;
    return *print;
}

uint64_t SongPrint::fileWord(const PrintFileLease& lease, uint64_t place)
{
    addUser(lease.file());
    return (place << kPlaceShift) | (uint64_t{lease.file()} << 1) | 1;
}

SongPrint::GivenUp SongPrint::moveTo(const PrintFileLease& lease, uint64_t place)
{
    return GivenUp(exchange(fileWord(lease, place), keys_.load(std::memory_order_relaxed)));
}

void SongPrint::bind(const PrintFileLease& lease, uint64_t place,
                     const std::array<uint8_t, Print::kKeyCount>& keys)
{
    release(exchange(fileWord(lease, place), Print::packKeys(keys)));
}

const Print* PrintBlockReader::get(const SongPrint& print, Print& scratch)
{
    const uint64_t word = print.word_.load(std::memory_order_acquire);
    if (word == 0 || !SongPrint::isFileWord(word))
        return print.get(scratch);
    const uint32_t file = SongPrint::fileOf(word);
    const uint64_t place = SongPrint::placeOf(word);
    if (file != file_ || place < start_ || place - start_ + Print::kRawSize > length_) {
        if (!block_)
            block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        file_ = file;
        start_ = place;
        length_ = readAt(file, place, block_.get(), kBlockSize);
        if (length_ < Print::kRawSize)
            return nullptr;
    }
    return print.decode(block_.get() + (place - start_), scratch) ? &scratch : nullptr;
}

} // namespace sonavix
