#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sonavix {

// One text of a TextPool: its length, then its UTF-16 code units right behind it, in one
// block of the pool. Only a pool makes them; they live as long as it.
class PooledText {
public:
    PooledText(const PooledText&) = delete;
    PooledText& operator=(const PooledText&) = delete;

    std::u16string_view view() const
    {
        return {reinterpret_cast<const char16_t*>(this + 1), length_};
    }
    operator std::u16string_view() const { return view(); }

private:
    friend class TextPool;
    explicit PooledText(uint32_t length) : length_(length) {}

    uint32_t length_;
};

// Texts stored once each, such as the folder and file names of a library's songs: a hundred
// thousand songs share a few thousand folders, and a text costs its code units and a length in
// a large block instead of a string object, a hash node and a heap block of its own. Texts are
// never removed; they go with the pool. Not thread-safe.
class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    // The one pooled copy of the text, made when absent.
    const PooledText& intern(std::u16string_view text);
    // A copy of the text that intern never finds, for texts that are known to differ already.
    const PooledText& add(std::u16string_view text) { return *store(text); }
    // The interned texts.
    size_t size() const { return count_; }
    // Room for that many texts in all without the table growing on the way.
    void reserve(size_t texts);

private:
    PooledText* store(std::u16string_view text);
    void rehash(size_t slots);

    // Open addressing over a power-of-two table: a slot holds a text or none.
    std::vector<const PooledText*> slots_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

} // namespace sonavix
