/*
 * Turns the bytes of a gettext catalogue into a table of UTF-16 texts keyed by number.
 * loadMoCatalogue collects a file's bytes and hands them to readMoCatalogue, which settles the
 * byte order, checks the header and the two entry tables, and then walks both tables in step, key
 * beside translation. Reader hands out views into the caller's bytes; the finished table holds
 * converted copies, so the bytes may go once reading ends.
 */
#include "library/text/MoCatalogue.h"

#include "platform/Text.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace sonavix {

namespace {

constexpr uint32_t kMagic = 0x950412de;
// The separator between context and msgid in a catalogue's keys.
constexpr char kContextSeparator = '\x04';
// The largest number of six digits, matching the length limit in textNumber.
constexpr int kMaxTextNumber = 999999;

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Must succeed before word() or string() is used: it fixes the byte order and makes sure that
    // the seven 32-bit words of the header are there. The bytes DE 12 04 95 match as
    // little-endian, 95 04 12 DE as big-endian.
    bool setByteOrder()
    {
        if (bytes_.size() < 28)
            return false;
        for (const bool big : {false, true}) {
            bigEndian_ = big;
            if (word(0) == kMagic)
                return true;
        }
        return false;
    }

    // Does no range check: the caller must know that four bytes exist at offset. Each byte is
    // widened to uint32_t first, since a byte promoted to int could be shifted into the sign bit.
    uint32_t word(uint64_t offset) const
    {
        const uint8_t* p = bytes_.data() + offset;
        if (bigEndian_)
            return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }

    // The string of descriptor i of the table at tableOffset, or nothing when it lies
    // outside the data.
    std::optional<std::string_view> string(uint64_t tableOffset, uint32_t i) const
    {
        const uint64_t at = tableOffset + uint64_t{i} * 8;
        if (at + 8 > bytes_.size())
            return std::nullopt;
        const uint64_t length = word(at);
        const uint64_t offset = word(at + 4);
        // The offset is tested first so that the subtraction cannot wrap below zero. With 100
        // bytes, offset 90 and length 20 are refused because only 10 bytes remain.
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + offset,
                                static_cast<size_t>(length));
    }

    size_t size() const { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    bool bigEndian_ = false;
};

bool fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

// The text number of a context: decimal digits only, 1..kMaxTextNumber.
std::optional<int> textNumber(std::string_view context)
{
    // Six digits at most keep value far from overflowing an int. Leading zeros pass: "040013"
    // gives 40013.
    if (context.empty() || context.size() > 6)
        return std::nullopt;
    int value = 0;
    for (const char c : context) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxTextNumber)
        return std::nullopt;
    return value;
}

// UTF-16 of valid UTF-8; nothing for bytes that are not (utf8ToWide carries such bytes as
// U+DC80..U+DCFF, which valid UTF-8 never yields).
std::optional<std::u16string> strictUtf8(std::string_view text)
{
    std::u16string wide = utf8ToWide(text);
    for (const char16_t c : wide)
        if (c >= 0xDC80 && c <= 0xDCFF)
            return std::nullopt;
    return wide;
}

// The header's charset ("Content-Type: text/plain; charset=X"), lower-cased; empty when it
// names none.
std::string headerCharset(std::string_view header)
{
    const size_t at = header.find("charset=");
    if (at == std::string_view::npos)
        return {};
    std::string charset;
    // Starts after the 8 characters of "charset="; "charset=UTF-8" followed by a line break gives
    // "utf-8".
    for (size_t i = at + 8; i < header.size(); ++i) {
        const char c = header[i];
        if (c == '\n' || c == ' ' || c == ';' || c == '\r')
            break;
        charset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return charset;
}

} // namespace

// The view points into the stored text, so it ends with the table or when add() replaces that
// entry.
std::optional<std::u16string_view> MoStringTable::find(int id) const
{
    const auto it = texts_.find(id);
    if (it == texts_.end())
        return std::nullopt;
    return std::u16string_view(it->second);
}

std::shared_ptr<MoStringTable> readMoCatalogue(std::span<const uint8_t> bytes, std::string* error)
{
    Reader reader(bytes);
    if (!reader.setByteOrder()) {
        fail(error, "not a catalogue");
        return nullptr;
    }
    const uint32_t revision = reader.word(4);
    // The upper half is the major revision: 0x00010001 passes as 1, 0x00020000 is refused. The
    // minor half is ignored.
    if ((revision >> 16) > 1) {
        fail(error, "unsupported catalogue revision");
        return nullptr;
    }
    const uint64_t count = reader.word(8);
    const uint64_t originals = reader.word(12);
    const uint64_t translations = reader.word(16);
    // Each table takes 8 bytes per entry. The 64-bit count keeps count * 8 from wrapping, and
    // testing the start first keeps the subtraction from doing so.
    if (originals > reader.size() || count * 8 > reader.size() - originals ||
        translations > reader.size() || count * 8 > reader.size() - translations) {
        fail(error, "entry tables outside the catalogue");
        return nullptr;
    }
    auto table = std::make_shared<MoStringTable>();
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> key = reader.string(originals, i);
        const std::optional<std::string_view> value = reader.string(translations, i);
        // A descriptor pointing outside the data rejects the whole catalogue, unlike an entry
        // without a usable number, which is just skipped.
        if (!key || !value) {
            fail(error, "entry outside the catalogue");
            return nullptr;
        }
        // The empty key marks the header entry. It may stand anywhere, because a refusal also
        // discards the texts already added.
        if (key->empty()) {
            const std::string charset = headerCharset(*value);
            if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
                fail(error, "catalogue is not UTF-8");
                return nullptr;
            }
            continue;
        }
        const size_t separator = key->find(kContextSeparator);
        if (separator == std::string_view::npos)
            continue;
        const std::optional<int> id = textNumber(key->substr(0, separator));
        // A plural entry holds its forms one after another, each ended by a 0 byte: the
        // first form is the text.
        const std::string_view translation = value->substr(0, value->find('\0'));
        // Leaving out an empty translation lets loadString fall back to the English text.
        if (!id || translation.empty())
            continue;
        // When two entries give the same number, the later one replaces the earlier.
        if (std::optional<std::u16string> text = strictUtf8(translation))
            table->add(*id, std::move(*text));
    }
    return table;
}

std::shared_ptr<MoStringTable> loadMoCatalogue(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot open catalogue");
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and ends the loop; gcount() still tells how many
        // bytes it delivered.
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checked after every block, so an oversized file is given up at most one block past the
        // limit.
        if (bytes.size() > kMaxMoFileSize) {
            fail(error, "catalogue too large");
            return nullptr;
        }
    }
    return readMoCatalogue(bytes, error);
}

} // namespace sonavix
