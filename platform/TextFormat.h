#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace sonavix {

namespace detail {

struct FormatArg {
    enum class Kind { Wide, Narrow, Signed, Unsigned };
    Kind kind;
    std::u16string_view wide;
    std::string_view narrow;
    long long signedValue = 0;
    unsigned long long unsignedValue = 0;
};

template <class T>
inline constexpr bool isCharacterType =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T> FormatArg toFormatArg(const T& value)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<U> && std::is_convertible_v<U, const char16_t*>) {
        return {
            FormatArg::Kind::Wide, value ? std::u16string_view(value) : std::u16string_view(), {}};
    } else if constexpr (std::is_pointer_v<U> && std::is_convertible_v<U, const char*>) {
        return {FormatArg::Kind::Narrow, {}, value ? std::string_view(value) : std::string_view()};
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
        return {FormatArg::Kind::Wide, std::u16string_view(value), {}};
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return {FormatArg::Kind::Narrow, {}, std::string_view(value)};
    } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> && !isCharacterType<U>) {
        if constexpr (std::is_signed_v<U>)
            return {FormatArg::Kind::Signed, {}, {}, static_cast<long long>(value)};
        else
            return {FormatArg::Kind::Unsigned, {}, {}, 0, static_cast<unsigned long long>(value)};
    } else {
        static_assert(!sizeof(T), "formatText takes texts and integers only");
    }
}

std::u16string formatArgs(std::u16string_view format, const FormatArg* args, size_t count);

} // namespace detail

// printf-style formatting into wide text, type-safe: each argument is a text or an integer.
//
//   %s, %ls   a text: std::u16string, std::u16string_view, const char16_t* (wide), or
//             std::string, std::string_view, const char* (UTF-8, converted); a null
//             pointer is the empty text. Both spellings accept both widths.
//   %d, %ld   an integer of any width and signedness (not bool or a character type).
//   %%        a single '%'.
// A width may precede the letter: "%5d" pads with blanks on the left, "%02d" with zeros
// after the sign, "%-5s" with blanks on the right; widths above 999 are not conversions.
// Every conversion but %% takes the next argument. A conversion whose letter is unknown,
// whose argument is of the other kind or missing is written out as it stands in the format
// (its argument is still used up, so the later ones keep their places); surplus arguments
// are ignored.
template <class... Args> std::u16string formatText(std::u16string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return detail::formatArgs(format, nullptr, 0);
    } else {
        const detail::FormatArg converted[] = {detail::toFormatArg(args)...};
        return detail::formatArgs(format, converted, sizeof...(Args));
    }
}

} // namespace sonavix
