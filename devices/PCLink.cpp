/*
 * Builds the request texts for a network player and takes its replies apart, with plain functions
 * that share no state. Requests are joined by hand: their text arguments pass through xmlEscape,
 * their numbers through number, and postEnvelope wraps the finished text. Replies are not parsed
 * as a document; findElement searches them for literal tags, and the element readers differ in
 * what they make of the content it finds. A caller that passes the same position variable again
 * walks through repeated elements until it turns -1. Addresses and ports are converted by pairs of
 * functions that undo each other.
 */
#include "devices/PCLink.h"

#include "library/text/Encodings.h"
#include "platform/Text.h"

#include <cstdlib>

namespace sonavix {

namespace {

// The content between <tag> and </tag> from the position on; false when either tag is
// missing or nothing lies between them.
bool findElement(std::string_view text, long* position, std::string_view tag, size_t& begin,
                 size_t& end)
{
    // A negative position would start at 0 here, so xmlElementRaw has to turn it away first.
    const size_t from = position && *position > 0 ? static_cast<size_t>(*position) : 0;
    // Tags are compared character by character, case included, so an opening tag with attributes
    // or blanks inside is not found.
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const size_t opening = from <= text.size() ? text.find(open, from) : std::string_view::npos;
    if (opening != std::string_view::npos) {
        begin = opening + open.size();
        const size_t closing = text.find(close, begin);
        // An empty first element ends the search even if a filled one with the same tag follows.
        // For "<a>xy</a>" begin is 3, end is 5 and the position becomes 9, just behind the closing
        // tag.
        if (closing != std::string_view::npos && closing > begin) {
            end = closing;
            if (position)
                *position = static_cast<long>(closing + close.size());
            return true;
        }
    }
    if (position)
        *position = -1;
    return false;
}

std::string number(long value)
{
    return std::to_string(value);
}

} // namespace

std::string toPlayerText(std::u16string_view text)
{
    return wideToAnsi(text);
}

std::u16string fromPlayerText(std::string_view text)
{
    return ansiToWide(text);
}

std::string xmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input: the "&" of an entity just written is not looked at again, so "<"
    // becomes "&lt;" and not "&amp;lt;". Quotes stay as they are, so the result suits element text
    // but not attribute values.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string xmlElementRaw(std::string_view text, long* position, std::string_view tag)
{
    // Once a walk has ended with -1 it stays ended. Without this test the next call would start
    // again at the beginning of the text and a loop over the elements would not stop.
    if (position && *position < 0)
        return {};
    size_t begin = 0;
    size_t end = 0;
    if (!findElement(text, position, tag, begin, end))
        return {};
    return std::string(text.substr(begin, end - begin));
}

std::string xmlElementText(std::string_view text, long* position, std::string_view tag)
{
    // Decoding comes after the element is cut out, so a "%3C" in the content cannot be mistaken
    // for the start of a tag during the search.
    return percentDecode(xmlElementRaw(text, position, tag));
}

int xmlElementInt(std::string_view text, std::string_view tag)
{
    // Text without leading digits also gives 0, so a caller cannot tell an absent element from one
    // that holds 0.
    return std::atoi(xmlElementText(text, nullptr, tag).c_str());
}

long xmlElementLong(std::string_view text, std::string_view tag)
{
    return std::atol(xmlElementText(text, nullptr, tag).c_str());
}

std::string xmlFirstTagName(std::string_view text, long& position)
{
    const size_t from = position > 0 ? static_cast<size_t>(position) : 0;
    const size_t open = from <= text.size() ? text.find('<', from) : std::string_view::npos;
    const size_t close =
        open == std::string_view::npos ? std::string_view::npos : text.find('>', open);
    // The subtraction counts the characters between the brackets: "<ab>" has them at 0 and 3,
    // giving 2, which is accepted, while "<a>" gives 1 and is not. The npos test must come first,
    // or the subtraction would work on a position that does not exist.
    if (close == std::string_view::npos || close - open - 1 < 2) {
        position = -1;
        return {};
    }
    // The position stays on the "<" and not behind the tag, so that an element search starting
    // there still finds this element.
    position = static_cast<long>(open);
    return std::string(text.substr(open + 1, close - open - 1));
}

std::string postEnvelope(std::string_view request)
{
    // The 6 is the length of "&args=", so a request of 10 bytes is announced as 16. The closing
    // line breaks are sent but not counted. The request goes in as it is, which means its texts
    // must have been escaped before.
    return "POST // HTTP/1.0\r\nAccept: */*\r\nContent-Length: " + number(request.size() + 6) +
           "\r\n\r\n&args=" + std::string(request) + "\r\n\r\n";
}

std::string rootNavigationRequest()
{
    return "<requestnavdata><nodeid>0</nodeid><fromindex>0</fromindex><numelem>32</numelem>"
           "</requestnavdata>";
}

std::string nodeNavigationRequest(int nodeId)
{
    return "<requestnavdata><nodeid>" + number(nodeId) +
           "</nodeid><fromindex>0</fromindex><numelem>32</numelem></requestnavdata>";
}

std::string playableDataRequest(long nodeId, int firstIndex, int count)
{
    return "<requestplayabledata><requestparameters><nodeid>" + number(nodeId) +
           "</nodeid><fromindex>" + number(firstIndex) + "</fromindex><numelem>" + number(count) +
           "</numelem></requestparameters></requestplayabledata>";
}

std::string createObjectRequest(const CreateObjectFields& f)
{
    std::string text = "<requestobjectcreate><requestparameters><updateid>" +
                       xmlEscape(f.updateId) + "</updateid><artist>" + xmlEscape(f.artist) +
                       "</artist><album>" + xmlEscape(f.album) + "</album><genre>" +
                       xmlEscape(f.genre) + "</genre><name>" + xmlEscape(f.title) + "</name>";
    // Track and year are left out altogether when they are 0 or negative, so the player gets no
    // made-up number for an unknown value.
    if (f.track > 0)
        text += "<trackno>" + number(f.track) + "</trackno>";
    if (f.year > 0)
        text += "<year>" + number(f.year) + "</year>";
    text += "<mediatype>" + xmlEscape(f.mediaType) + "</mediatype><timeout>30</timeout>";
    if (!f.analysisBase64.empty())
        text += "<quorvane>" + xmlEscape(f.analysisBase64) + "</quorvane>";
    return text + "</requestparameters></requestobjectcreate>";
}

std::string transferCompleteRequest(int index, std::string_view title)
{
    return "<requesttransfercomplete><requestparameters><index>" + number(index) +
           "</index><originalobjectname>" + xmlEscape(title) +
           "</originalobjectname></requestparameters></requesttransfercomplete>";
}

std::string destroyObjectRequest(std::string_view updateId, int index, std::string_view title)
{
    return "<requestobjectdestroy><requestparameters><updateid>" + xmlEscape(updateId) +
           "</updateid><index>" + number(index) + "</index><originalobjectname>" +
           xmlEscape(title) + "</originalobjectname></requestparameters></requestobjectdestroy>";
}

std::string likeNodesRequest(int index)
{
    return "<requestlikenodes><requestparameters><index>" + number(index) +
           "</index></requestparameters></requestlikenodes>";
}

std::string createPlaylistRequest(std::string_view updateId, std::string_view name)
{
    return "<requestplaylistcreate><requestparameters><updateid>" + xmlEscape(updateId) +
           "</updateid><name>" + xmlEscape(name) +
           "</name></requestparameters></requestplaylistcreate>";
}

std::string deletePlaylistRequest(std::string_view updateId, int index, std::string_view name)
{
    return "<requestplaylistdelete><requestparameters><updateid>" + xmlEscape(updateId) +
           "</updateid><index>" + number(index) + "</index><originalname>" + xmlEscape(name) +
           "</originalname></requestparameters></requestplaylistdelete>";
}

std::string insertTrackRequest(std::string_view updateId, int playlistIndex, int songIndex,
                               int offset)
{
    // The playlist becomes the target and the song the source. Both are plain ints, so the
    // compiler does not notice arguments passed in the wrong order.
    return "<requestplaylisttrackinsert><requestparameters><updateid>" + xmlEscape(updateId) +
           "</updateid><targetindex>" + number(playlistIndex) + "</targetindex><sourceindex>" +
           number(songIndex) + "</sourceindex><offset>" + number(offset) +
           "</offset></requestparameters></requestplaylisttrackinsert>";
}

std::string playerMediaType(std::u16string_view fileName)
{
    // Just the part from the last dot counts: "a.mp3.txt" gives ".txt" and therefore no media
    // type.
    const size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    std::string suffix;
    for (const char16_t c : fileName.substr(dot)) {
        // Characters beyond ASCII must be refused before the narrowing cast. Otherwise U+016D
        // would be cut to 0x6D, which is "m", and a foreign suffix could pass as ".mp3".
        if (c > 127)
            return {};
        suffix += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    if (suffix == ".mp3")
        return "mp3";
    if (suffix == ".wma")
        return "wma";
    return {};
}

int importResourcePort(std::string_view resource)
{
    if (resource.size() <= 7)
        return 0;
    const size_t colon = resource.find(':', 7);
    if (colon == std::string_view::npos)
        return 0;
    const size_t slash = resource.find('/', colon);
    // With the colon at 13 and the slash at 18, characters 14 to 17 are read as the number.
    // Without a slash the length becomes huge and substr cuts it at the end of the text.
    return std::atoi(std::string(resource.substr(colon + 1, slash - colon - 1)).c_str());
}

std::string importResourceObjectName(std::string_view resource)
{
    const size_t slash = resource.rfind('/');
    return std::string(slash == std::string_view::npos ? resource : resource.substr(slash + 1));
}

std::pair<std::string, std::string> splitPlayerUrl(std::string_view url)
{
    const size_t slash = url.rfind('/');
    if (slash == std::string_view::npos)
        return {std::string(url), std::string()};
    return {std::string(url.substr(0, slash)), std::string(url.substr(slash + 1))};
}

int playerYear(int year)
{
    // 98 becomes 1998, while 0, 99 and four-digit years pass unchanged.
    return year >= 1 && year <= 98 ? year + 1900 : year;
}

int32_t protocolAddressValue(uint32_t networkOrderAddress)
{
    // Reading single bytes makes the result independent of the machine's own byte order. The bytes
    // 1, 2, 3, 4 give 1 + 512 + 196608 + 67108864 = 67305985; a fourth byte of 128 or more makes
    // the number negative.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&networkOrderAddress);
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

uint32_t networkAddressFromProtocol(int32_t value)
{
    // The sign is dropped before shifting, so a negative protocol value yields its four bytes
    // unchanged.
    const auto bits = static_cast<uint32_t>(value);
    uint32_t address = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&address);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return address;
}

int protocolPortValue(uint16_t port)
{
    // Swaps the two bytes: 8080 is 0x1F90 and becomes 0x901F, which is 36895. The int result keeps
    // such values above 32767 positive.
    return ((port & 0xFF) << 8) | (port >> 8);
}

uint16_t portFromProtocol(int value)
{
    // A number from a reply may be outside the 16-bit range; just its low 16 bits are kept.
    const auto bits = static_cast<uint16_t>(value);
    return static_cast<uint16_t>(((bits & 0xFF) << 8) | (bits >> 8));
}

std::string discoveryText(uint32_t networkOrderAddress, uint16_t listenPort)
{
    return "<PCLinkClient><Version>1.1.3</Version><Name>Sonavix Mixer</Name><VendorID>Quorvane"
           "</VendorID><IP>" +
           number(protocolAddressValue(networkOrderAddress)) + "</IP><Port>" +
           number(protocolPortValue(listenPort)) + "</Port></PCLinkClient>";
}

std::optional<PlayerAnswer> parsePlayerAnswer(std::string_view text)
{
    long position = 0;
    // The whole text between the first brackets is compared, so an answer that begins with an XML
    // declaration, or whose tag carries attributes, is rejected.
    if (xmlFirstTagName(text, position) != "PCLinkServer")
        return std::nullopt;
    PlayerAnswer answer;
    // Missing elements do not reject the answer: the name is then empty, and port and address are
    // 0. The spelling of the tags matters, as the search is case-sensitive.
    answer.name = xmlElementText(text, nullptr, "name");
    answer.port = portFromProtocol(xmlElementInt(text, "Port"));
    answer.address = networkAddressFromProtocol(xmlElementInt(text, "IP"));
    return answer;
}

} // namespace sonavix
