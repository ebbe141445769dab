#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sonavix {

// The texts of the network player's protocol: XML requests wrapped in a bare HTTP/1.0 POST,
// replies searched for elements anywhere in the text, and the discovery datagram and answer.
// Library texts travel in the legacy 8-bit code page, which is what the player reads and
// writes.

// Library text to the player's code page ('?' for what it lacks), and back.
std::string toPlayerText(std::u16string_view text);
std::u16string fromPlayerText(std::string_view text);
// "&", "<" and ">" as entities, so that a library text stays one element's text.
std::string xmlEscape(std::string_view text);

// The text of the first element <tag>...</tag> at or after the position (0 when none is
// given), with "+" read as a blank and "%XX" as the byte of those two hex digits. With a
// position: it moves past the closing tag, or becomes -1 when there is no such element (also
// when the element is empty).
std::string xmlElementText(std::string_view text, long* position, std::string_view tag);
// The same without decoding: the raw content, for elements whose fields are read afterwards.
std::string xmlElementRaw(std::string_view text, long* position, std::string_view tag);
// The element's text read like atoi / atol; 0 when absent.
int xmlElementInt(std::string_view text, std::string_view tag);
long xmlElementLong(std::string_view text, std::string_view tag);
// The text between the first "<" at or after the position and the next ">"; empty with the
// position -1 when there is none or fewer than two characters lie between them, else the
// position becomes that of the "<".
std::string xmlFirstTagName(std::string_view text, long& position);

// Requests larger than this are refused: nothing the player needs comes near it.
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
// The HTTP wrapper around a request; Content-Length counts "&args=" and the request.
std::string postEnvelope(std::string_view request);

// Request texts. Narrow arguments are texts in the player's code page; they are escaped here.
std::string rootNavigationRequest();
std::string nodeNavigationRequest(int nodeId);
std::string playableDataRequest(long nodeId, int firstIndex, int count);
struct CreateObjectFields {
    std::string updateId, artist, album, genre, title;
    int track = 0;
    int year = 0;
    std::string mediaType;
    std::string analysisBase64; // empty: no extension element
};
std::string createObjectRequest(const CreateObjectFields& fields);
std::string transferCompleteRequest(int index, std::string_view title);
std::string destroyObjectRequest(std::string_view updateId, int index, std::string_view title);
std::string likeNodesRequest(int index);
std::string createPlaylistRequest(std::string_view updateId, std::string_view name);
std::string deletePlaylistRequest(std::string_view updateId, int index, std::string_view name);
std::string insertTrackRequest(std::string_view updateId, int playlistIndex, int songIndex,
                               int offset);

// The player's media type for a file name: "mp3" or "wma" by its last "." (any case); empty
// for any other file, which the player does not take.
std::string playerMediaType(std::u16string_view fileName);
// The upload port (the number after the first ":" from index 7 up to the next "/") and object
// name (after the last "/", the whole text without one) of an import resource URL.
int importResourcePort(std::string_view resource);
std::string importResourceObjectName(std::string_view resource);
// A player URL split at its last "/" into folder and file name; without "/" the folder is the
// whole URL and the file name empty.
std::pair<std::string, std::string> splitPlayerUrl(std::string_view url);
// Years 1 to 98 are two-digit years of the last century.
int playerYear(int year);

// An IPv4 address as the protocol writes it: the four bytes in network order read as one
// little-endian signed 32-bit number. A port likewise: its network-order bytes read as a
// little-endian 16-bit number.
int32_t protocolAddressValue(uint32_t networkOrderAddress);
uint32_t networkAddressFromProtocol(int32_t value);
int protocolPortValue(uint16_t port);
uint16_t portFromProtocol(int value);

// The discovery datagram announcing this program at that address and listening port.
std::string discoveryText(uint32_t networkOrderAddress, uint16_t listenPort);

// What a player's answer to discovery says.
struct PlayerAnswer {
    std::string name;     // in the player's code page
    uint32_t address = 0; // network order
    uint16_t port = 0;    // host order
};
// None unless the first tag of the text is exactly "PCLinkServer".
std::optional<PlayerAnswer> parsePlayerAnswer(std::string_view text);

} // namespace sonavix
