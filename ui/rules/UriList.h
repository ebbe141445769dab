#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// Lists of files between programs travel as text/uri-list: one URI a line, lines ended by
// CR LF, lines starting with '#' are comments. Only local files are named: "file:" URIs whose
// host is empty or "localhost", the path percent-encoded byte for byte, so a name that is not
// UTF-8 arrives with the very bytes it has on disk.

// What a dropped list may hold at most; a longer line or a longer decoded name is skipped,
// entries past the count are dropped.
constexpr size_t kUriListMaxEntries = 100000;
constexpr size_t kUriListMaxLineBytes = 3 * 4096 + 64;
constexpr size_t kUriListMaxPathBytes = 4096;

// The exact bytes of the absolute local path a URI names; empty when it names none (another
// scheme or host, a bad escape, a NUL, a relative or over-long path).
std::string decodeFileUri(std::string_view uri);

// The paths of a uri-list in list order (wide text; bytes that are not UTF-8 are carried as
// U+DC80..U+DCFF). Blank lines, comments and entries that name no local file are skipped;
// lines may also end in a bare LF.
std::vector<std::u16string> readUriList(std::string_view data);

// "file://" and the path's bytes percent-encoded: every byte but the unreserved characters and
// '/' is written as %XX.
std::string fileUri(std::u16string_view path);

// Whether the text is an address as it may stand in a list: a scheme of letters, digits, '+',
// '-' or '.' after a letter, then "://", and no blank or control character.
bool isUriAddress(std::u16string_view text);

// The list for the entries, each line ended by CR LF: an absolute path as a file URI, an
// address as given; anything else (empty, relative) is left out.
std::string writeUriList(const std::vector<std::u16string>& entries);

} // namespace sonavix
