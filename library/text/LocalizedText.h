#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavix {

// A string-table number whose text is fetched (loadString) the first time it is asked for
// and kept until the language changes. Every text the user sees is one; they are usually
// globals built at start. All living objects are registered so that a change of language
// can drop every fetched text at once. Safe to use from worker threads.
class LocalizedText {
public:
    // Number 0 is the empty text.
    explicit LocalizedText(int id);
    ~LocalizedText();
    LocalizedText(const LocalizedText&) = delete;
    LocalizedText& operator=(const LocalizedText&) = delete;

    int id() const { return id_; }
    // The text, fetched on first use.
    std::u16string text() const;
    // The number of UTF-16 units of text().
    size_t length() const;
    // Forgets the fetched text; the next use fetches it again.
    void drop();
    // drop() on every living object; the language switch calls it.
    static void dropAll();

private:
    const int id_;
    mutable std::optional<std::u16string> cached_;
};

// The text with its first "%s" replaced by the argument and every "%%" by "%"; everything
// else (other '%' sequences, a second "%s") is kept as it stands. The text of a translation
// is never read as a printf format.
std::u16string formatLocalized(std::u16string_view format, std::u16string_view argument);
std::u16string formatLocalized(const LocalizedText& format, std::u16string_view argument);

// formatLocalized with the long date (formatDate) of a time in seconds since 1970.
std::u16string formatLocalizedDate(const LocalizedText& format, int32_t secondsSince1970);

} // namespace sonavix
