#include "platform/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace sonavix {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

} // namespace

void adviseLargePages(void* data, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (data && bytes >= kLargePage && first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void LargeBufferFree::operator()(void* data) const
{
    if (data && bytes > 0)
        munmap(data, bytes);
    else
        std::free(data);
}

std::unique_ptr<void, LargeBufferFree> allocateLargeBuffer(std::size_t bytes)
{
    // Less than a large page is not worth a mapping of its own.
    if (bytes < kLargePage) {
        void* data = std::calloc(bytes ? bytes : 1, 1);
        if (!data)
            throw std::bad_alloc();
        return std::unique_ptr<void, LargeBufferFree>(data, LargeBufferFree{0});
    }
    if (bytes > SIZE_MAX - 2 * kLargePage)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    // Mapped one large page longer, then trimmed to a large-page boundary at both ends.
    const std::size_t mapped = rounded + kLargePage;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (begin + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > begin)
        munmap(area, aligned - begin);
    if (begin + mapped > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), begin + mapped - aligned - rounded);
    void* data = reinterpret_cast<void*>(aligned);
    madvise(data, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Older kernels refuse the request; the pages then come on first touch as usual.
    madvise(data, rounded, MADV_POPULATE_WRITE);
#endif
    return std::unique_ptr<void, LargeBufferFree>(data, LargeBufferFree{rounded});
}

} // namespace sonavix
