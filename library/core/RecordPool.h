#pragma once

#include "platform/LargePages.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace sonavix {

// Fixed-size blocks for the records a library holds by the hundred thousand (songs, prints):
// carved from large slabs and kept on a free list when given back, so that loading a large
// library costs a pointer bump per record instead of a trip through the general allocator
// (whose heap a library freed just before leaves in thousands of pieces). Slabs stay for the
// life of the process; blocks given back serve the next records. Thread-safe. Builds with
// AddressSanitizer take every block from the general allocator, so that its checks still
// see each record.
template <std::size_t Size, std::size_t Align> class RecordPool {
public:
    static void* allocate()
    {
        if constexpr (kChecked)
            return ::operator new(Size, std::align_val_t(Align));
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.free) {
            Block* block = s.free;
            s.free = block->next;
            return block;
        }
        if (s.next == s.end) {
            // A slab is one large page, its memory made present at once: a library read at
            // start-up then takes no page fault per record.
            s.slabs.push_back(allocateLargeBuffer(kSlabBytes));
            s.next = static_cast<std::byte*>(s.slabs.back().get());
            s.end = s.next + kBlockSize * (kSlabBytes / kBlockSize);
        }
        void* block = s.next;
        s.next += kBlockSize;
        return block;
    }

    static void release(void* data) noexcept
    {
        if (!data)
            return;
        if constexpr (kChecked) {
            ::operator delete(data, std::align_val_t(Align));
            return;
        }
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto* block = static_cast<Block*>(data);
        block->next = s.free;
        s.free = block;
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kChecked = true;
#else
    static constexpr bool kChecked = false;
#endif
#else
    static constexpr bool kChecked = false;
#endif

    struct Block {
        Block* next;
    };
    static constexpr std::size_t kAlign = Align > alignof(Block) ? Align : alignof(Block);
    static constexpr std::size_t kBlockSize =
        ((Size > sizeof(Block) ? Size : sizeof(Block)) + (kAlign - 1)) & ~(kAlign - 1);
    // One large page a slab (large pages are aligned far beyond any record's alignment).
    static constexpr std::size_t kSlabBytes = kBlockSize > (std::size_t{2} << 20)
                                                  ? kBlockSize
                                                  : (std::size_t{2} << 20);

    struct State {
        std::mutex mutex;
        Block* free = nullptr;
        std::byte* next = nullptr;
        std::byte* end = nullptr;
        // Kept: blocks from them may be in use until the end.
        std::vector<std::unique_ptr<void, LargeBufferFree>> slabs;
    };
    static State& state()
    {
        // Never destroyed: records may be freed by static destructors after this one ran.
        static State* s = new State;
        return *s;
    }
};

// Class-specific allocation through a RecordPool of the class's own size; anything else asked
// (a derived class of another size) goes to the general allocator.
#define SONAVIX_POOLED_RECORD(Class)                                                               \
    static void* operator new(std::size_t size)                                                    \
    {                                                                                              \
        if (size != sizeof(Class))                                                                 \
            return ::operator new(size);                                                           \
        return ::sonavix::RecordPool<sizeof(Class), alignof(Class)>::allocate();                   \
    }                                                                                              \
    static void operator delete(void* data, std::size_t size) noexcept                             \
    {                                                                                              \
        if (size != sizeof(Class))                                                                 \
            ::operator delete(data);                                                               \
        else                                                                                       \
            ::sonavix::RecordPool<sizeof(Class), alignof(Class)>::release(data);                   \
    }

} // namespace sonavix
