#pragma once

#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <gtest/gtest.h>
#include <memory>

namespace sonavix::test {

// A temporary folder to build song files in and open them with ID3Reader.
class Id3Files : public testing::Test {
protected:
    std::u16string pathOf(const std::string& name) const
    {
        return utf8ToWide((dir / name).string());
    }

    std::u16string write(const std::string& name, const Bytes& bytes) const
    {
        writeFile(dir / name, bytes);
        return pathOf(name);
    }

    std::unique_ptr<ID3Reader> open(const std::string& name, const Bytes& bytes,
                                    bool tagsOnly = false) const
    {
        return std::make_unique<ID3Reader>(write(name, bytes), tagsOnly, tags);
    }

    std::unique_ptr<ID3Reader> reopen(const std::string& name, bool tagsOnly = false) const
    {
        return std::make_unique<ID3Reader>(pathOf(name), tagsOnly, tags);
    }

    Bytes contents(const std::string& name) const { return readFile(dir / name); }

    TempDir dir;
    // The settings the files are opened with.
    TagSettings tags;
};

// Encoding 1, the mark FF FE and the text in UTF-16 little-endian, as the tags are written.
inline Bytes utf16le(std::u16string_view text)
{
    Bytes out = {1, 0xFF, 0xFE};
    for (const char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

} // namespace sonavix::test
