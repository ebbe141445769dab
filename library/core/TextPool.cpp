/*
 * Keeps texts in large blocks and finds interned ones through a hash table of pointers. intern
 * probes the table and calls store for a text it lacks; store alone carves memory. Neither a new
 * block nor a rehash moves a stored text, so references handed out stay valid while the pool
 * lives.
 */
#include "library/core/TextPool.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace sonavix {

namespace {

// Most texts share a block of this size; a longer one gets a block of its own.
constexpr size_t kBlockBytes = size_t{64} << 10;

size_t hashOf(std::u16string_view text)
{
    return std::hash<std::u16string_view>()(text);
}

} // namespace

const PooledText& TextPool::intern(std::u16string_view text)
{
    // At most half full, so that a probe ends soon.
    if ((count_ + 1) * 2 > slots_.size())
        rehash(slots_.empty() ? 64 : slots_.size() * 2);
    // Masking picks a slot because the slot count is a power of two.
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hashOf(text) & mask;; slot = (slot + 1) & mask) {
        const PooledText* held = slots_[slot];
        if (!held) {
            // Stored before the slot is filled, so an exception from store leaves the table as it
            // was.
            PooledText* made = store(text);
            slots_[slot] = made;
            ++count_;
            return *made;
        }
        if (held->view() == text)
            return *held;
    }
}

PooledText* TextPool::store(std::u16string_view text)
{
    if (text.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Pooled text too long");
    constexpr size_t kAlign = alignof(PooledText);
    // Rounded up so that the next header is aligned: with a 4-byte header, three code units need
    // 10 bytes and take 12.
    const size_t bytes =
        (sizeof(PooledText) + text.size() * sizeof(char16_t) + kAlign - 1) & ~(kAlign - 1);
    // What is left of the old block is given up. The first call has two null pointers, so no room,
    // and comes here too.
    if (static_cast<size_t>(end_ - next_) < bytes) {
        const size_t blockBytes = bytes > kBlockBytes ? bytes : kBlockBytes;
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockBytes));
        next_ = blocks_.back().get();
        end_ = next_ + blockBytes;
    }
    auto* made = new (next_) PooledText(static_cast<uint32_t>(text.size()));
    if (!text.empty())
        std::memcpy(next_ + sizeof(PooledText), text.data(), text.size() * sizeof(char16_t));
    next_ += bytes;
    return made;
}

void TextPool::reserve(size_t texts)
{
    size_t slots = slots_.empty() ? 64 : slots_.size();
    // For 100 texts, 64 slots double to 256, as 128 would be more than half full.
    while (slots / 2 < texts)
        slots *= 2;
    if (slots != slots_.size())
        rehash(slots);
}

void TextPool::rehash(size_t slots)
{
    std::vector<const PooledText*> old(slots, nullptr);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const PooledText* text : old) {
        if (!text)
            continue;
        // The slots hold no hashes, so each is worked out again; texts in the table differ, so any
        // free slot will do.
        size_t slot = hashOf(text->view()) & mask;
        while (slots_[slot])
            slot = (slot + 1) & mask;
        slots_[slot] = text;
    }
}

} // namespace sonavix
