#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// Base64 with the standard alphabet (A-Z, a-z, 0-9, '+', '/') and '=' padding, no line
// breaks: "abc" gives "YWJj", one byte 0 gives "AA==".
std::string base64Encode(std::span<const uint8_t> bytes);

// The bytes of a base64 text. Characters outside the alphabet (white space included) decode
// as 0. A text whose length is not a multiple of 4, or that ends in more than two '=', is
// not base64 and gives nothing: callers treat it as a bad payload.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

// Form encoding of bytes: a blank becomes "+", the characters
// 0-9 A-Z a-z - _ . ! ~ * ' ( ) stay, every other byte becomes "%" and two lower-case hex
// digits.
std::string percentEncode(std::string_view bytes);
// The bytes with every byte outside RFC 3986's unreserved characters and "/" written as "%"
// and two upper-case hex digits: the path part of a URL that decodes back to the bytes (a
// blank is "%20", never "+").
std::string encodeUrlPath(std::string_view bytes);

// Form decoding: "+" becomes a blank and "%" followed by two hex digits (either case) the
// byte they give; any other "%" (too near the end, or not followed by two hex digits) stays
// as it is, and so does every other byte. "%00" gives a 0 byte inside the result, never an
// end of it: callers that decode paths must refuse a result that contains one.
std::string percentDecode(std::string_view text);

// Text for an HTML page, also inside attribute values of either quote: '<', '>', '&', '"' and
// '\'' as "&lt;", "&gt;", "&amp;", "&quot;", "&#39;", other
// characters below 128 as themselves, every other character as "&#N;" with its code point
// (one reference for a surrogate pair; a lone surrogate as U+FFFD).
void writeHtmlText(std::ostream& out, std::u16string_view text);
// The text with '&', '<', '>' and '"' as "&amp;", "&lt;", "&gt;" and "&quot;"; every other
// byte as it is (UTF-8 stays UTF-8): for HTML and XML text and double-quoted attributes.
std::string escapeMarkup(std::string_view text);

// The words of a command line: blanks (space, tab, line feed, vertical tab, form feed,
// carriage return) separate words; a word that starts with '"' runs to the next '"' or the
// end and loses its quotes ("" adds no word); quotes inside other words stay. No escapes.
std::vector<std::u16string> splitCommandLine(std::u16string_view line);

} // namespace sonavix
