#pragma once

#include <cstddef>
#include <memory>

namespace sonavix {

// Asks the system to back the whole large pages (2 MiB) inside [data, data + bytes) with
// large pages when they are first touched. A buffer of megabytes that is written once then
// costs a few page faults instead of one every 4 KiB. Call it before the buffer is written;
// it changes nothing else, and a system without large pages ignores it.
void adviseLargePages(void* data, std::size_t bytes);

// Frees what allocateLargeBuffer gave.
struct LargeBufferFree {
    std::size_t bytes = 0; // of the mapping; 0 for a small buffer from the heap
    void operator()(void* data) const;
};

// A buffer of bytes (contents zero). From one large page on it is mapped on its own, aligned
// to and rounded up to whole large pages, and asked for large pages; its pages are made
// present in one call, so that writing it through costs no page fault at all. Throws
// std::bad_alloc when the system has no room.
std::unique_ptr<void, LargeBufferFree> allocateLargeBuffer(std::size_t bytes);

// The same for count values of T (a type that needs no construction).
template <typename T> using LargeArray = std::unique_ptr<T[], LargeBufferFree>;
template <typename T> LargeArray<T> allocateLargeArray(std::size_t count)
{
    std::unique_ptr<void, LargeBufferFree> buffer = allocateLargeBuffer(count * sizeof(T));
    LargeBufferFree free = buffer.get_deleter();
    return LargeArray<T>(static_cast<T*>(buffer.release()), free);
}

} // namespace sonavix
