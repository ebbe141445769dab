/*
 * Checks the text exchanged with network players and the devices made from it. The first tests
 * call free functions with fixed input, covering tag reading, player answers, request bodies and
 * value conversions. The later ones use the device fixture: stored bytes go through the device
 * factory, and player answers go through the manager, which either finds a device in the registry
 * or adds one. Request texts are largely compared as whole strings, so a changed tag order or an
 * extra tag counts as a failure.
 */
#include "devices/NetDevice.h"
#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "tests/devices/DeviceFixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

TEST(NetProtocol, ElementText)
{
    struct Case {
        std::string text, tag, want;
        long positionAfter;
    };
    // The position moves just past the closing tag: in "<a>x</a>" that is 3 + 1 + 4 = 8. An empty,
    // unclosed or absent element sets it to -1, so callers cannot tell these apart. A plus becomes
    // a space and %26 an ampersand, but a percent sign without two hex digits after it stays
    // literal.
    const std::vector<Case> cases = {
        {"<a>x</a>", "a", "x", 8},      {"<a>a+b%26c</a>", "a", "a b&c", 14},
        {"<a>50%</a>", "a", "50%", 10}, {"<a>5%4</a>", "a", "5%4", 10},
        {"<a></a>", "a", "", -1},       {"<a>x", "a", "", -1},
        {"<b>x</b>", "a", "", -1},      {"head <a>1</a><a>2</a>", "a", "1", 13},
    };
    for (const Case& c : cases) {
        long position = 0;
        EXPECT_EQ(xmlElementText(c.text, &position, c.tag), c.want) << c.text;
        EXPECT_EQ(position, c.positionAfter) << c.text;
    }
    // Starting where the first match ended (5 + 8 = 13) yields the second element, which is how
    // repeated tags are walked.
    long position = 13;
    EXPECT_EQ(xmlElementText("head <a>1</a><a>2</a>", &position, "a"), "2");
    EXPECT_EQ(xmlElementInt("<n>-12</n>", "n"), -12);
    EXPECT_EQ(xmlElementLong("<n>x</n>", "n"), 0);
    EXPECT_EQ(xmlElementInt("", "n"), 0);
}

TEST(NetProtocol, FirstTagAndPlayerAnswers)
{
    long position = 0;
    EXPECT_EQ(xmlFirstTagName("  <PCLinkServer><x>", position), "PCLinkServer");
    // The position is that of the opening bracket, here after two spaces, not the end of the tag.
    EXPECT_EQ(position, 2);
    position = 0;
    EXPECT_EQ(xmlFirstTagName("<a>", position), "");
    EXPECT_EQ(position, -1);

    const auto answer = parsePlayerAnswer(
        "<PCLinkServer><name>Living+room</name><Port>36895</Port><IP>167880896</IP>"
        "</PCLinkServer>");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "Living room");
    EXPECT_EQ(answer->port, 8080);
    in_addr expected{};
    inet_pton(AF_INET, "192.168.1.10", &expected);
    EXPECT_EQ(answer->address, expected.s_addr);

    const auto nameless = parsePlayerAnswer("<PCLinkServer></PCLinkServer>");
    ASSERT_TRUE(nameless);
    EXPECT_EQ(nameless->name, "");
    EXPECT_EQ(nameless->port, 0);
    // The first tag must be exactly PCLinkServer. An XML prolog before it or a longer name with
    // the same start makes the answer no answer at all, whereas missing fields above only give
    // empty values.
    for (const char* text : {"<?xml version=\"1.0\"?><PCLinkServer><name>x</name></PCLinkServer>",
                             "<PCLinkServerX><name>x</name>", "", "garbage"})
        EXPECT_FALSE(parsePlayerAnswer(text)) << text;
}

TEST(NetProtocol, DiscoveryConventions)
{
    in_addr address{};
    inet_pton(AF_INET, "192.168.1.10", &address);
    // The port is swapped here too: 42591 is 0xA65F and goes out as 0x5FA6 = 24486.
    EXPECT_EQ(discoveryText(address.s_addr, 42591),
              "<PCLinkClient><Version>1.1.3</Version><Name>Sonavix Mixer</Name><VendorID>"
              "Quorvane</VendorID><IP>167880896</IP><Port>24486</Port></PCLinkClient>");
    inet_pton(AF_INET, "10.0.0.200", &address);
    // The last octet lands in the top byte, so 128 or more there sets the sign bit. The value must
    // still convert back to the same address.
    EXPECT_LT(protocolAddressValue(address.s_addr), 0);
    EXPECT_EQ(networkAddressFromProtocol(protocolAddressValue(address.s_addr)), address.s_addr);
    EXPECT_EQ(portFromProtocol(protocolPortValue(8080)), 8080);
}

TEST(NetProtocol, RequestTexts)
{
    const std::string request(100, 'x');
    // The content length counts "&args=" and the request, 6 + 100 = 106, but not the closing line
    // break.
    EXPECT_EQ(postEnvelope(request),
              "POST // HTTP/1.0\r\nAccept: */*\r\nContent-Length: 106\r\n\r\n"
              "&args=" +
                  request + "\r\n\r\n");
    CreateObjectFields fields;
    fields.updateId = "5";
    fields.artist = "A";
    fields.album = "B";
    fields.genre = "C";
    fields.title = "A</name><x>";
    fields.mediaType = "mp3";
    // Track, year and analysis are still unset, so their tags are left out entirely instead of
    // being sent empty. The title is escaped so that its brackets cannot close the name element.
    const std::string bare = createObjectRequest(fields);
    EXPECT_EQ(bare, "<requestobjectcreate><requestparameters><updateid>5</updateid><artist>A"
                    "</artist><album>B</album><genre>C</genre><name>A&lt;/name&gt;&lt;x&gt;</name>"
                    "<mediatype>mp3</mediatype><timeout>30</timeout></requestparameters>"
                    "</requestobjectcreate>");
    fields.track = 3;
    fields.year = 1999;
    fields.analysisBase64 = "QUJD";
    const std::string full = createObjectRequest(fields);
    EXPECT_NE(full.find("</name><trackno>3</trackno><year>1999</year><mediatype>"),
              std::string::npos);
    EXPECT_NE(full.find("<timeout>30</timeout><quorvane>QUJD</quorvane></requestparameters>"),
              std::string::npos);
    EXPECT_EQ(insertTrackRequest("9", 4, 5, -1),
              "<requestplaylisttrackinsert><requestparameters><updateid>9</updateid><targetindex>"
              "4</targetindex><sourceindex>5</sourceindex><offset>-1</offset></requestparameters>"
              "</requestplaylisttrackinsert>");
    EXPECT_EQ(playableDataRequest(3, 1000, 1000),
              "<requestplayabledata><requestparameters><nodeid>3</nodeid><fromindex>1000"
              "</fromindex><numelem>1000</numelem></requestparameters></requestplayabledata>");
    // Player text has one byte per character: é becomes 0xE9, and a character beyond that range
    // turns into a question mark.
    EXPECT_EQ(toPlayerText(u"Caf\u00e9 \u4e2d"), "Caf\xe9 ?");
    EXPECT_EQ(fromPlayerText("Caf\xe9"), u"Caf\u00e9");
}

TEST(NetProtocol, ValueConventions)
{
    // Two-digit years up to 98 gain 1900, while 99, zero, negative and four-digit values come back
    // unchanged.
    const std::vector<std::pair<int, int>> years = {{98, 1998},   {1, 1901}, {99, 99},
                                                    {2004, 2004}, {0, 0},    {-3, -3}};
    for (const auto& [given, want] : years)
        EXPECT_EQ(playerYear(given), want) << given;
    // Only the last extension counts, whatever its case, so "a.mp3.ogg" has no media type and
    // neither has a bare "mp3" without a dot.
    const std::vector<std::pair<std::u16string, std::string>> types = {
        {u"a.mp3", "mp3"}, {u"A.MP3", "mp3"}, {u"x.Wma", "wma"},
        {u"x.ogg", ""},    {u"mp3", ""},      {u"a.mp3.ogg", ""}};
    for (const auto& [name, want] : types)
        EXPECT_EQ(playerMediaType(name), want);
    EXPECT_EQ(importResourcePort("http://10.0.0.2:8081/import/obj17"), 8081);
    EXPECT_EQ(importResourceObjectName("http://10.0.0.2:8081/import/obj17"), "obj17");
    EXPECT_EQ(importResourceObjectName("obj17"), "obj17");
    EXPECT_EQ(importResourcePort("http:"), 0);
    EXPECT_EQ(splitPlayerUrl("http://h/a/b.mp3"),
              std::make_pair(std::string("http://h/a"), std::string("b.mp3")));
    EXPECT_EQ(splitPlayerUrl("noslash"), std::make_pair(std::string("noslash"), std::string()));
}

class NetRecordTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, since the registry and the manager come from it.
        DeviceTest::SetUp();
        registry().registerFactory(players());
    }
};

TEST_F(NetRecordTest, RecordVersions)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool read;
        std::u16string display, updateId;
    };
    // The first byte is the version, and each string follows a two-byte big-endian length. Version
    // 1 has no fields, 2 holds a name, and 3 holds an update id and then a name; a missing or
    // empty name falls back to the default. Unknown versions and a length beyond the data, such as
    // 9 with one byte left, give no device.
    const std::vector<Case> cases = {
        {{1}, true, u"Philips HAS", u""},
        {{2, 0, 2, 'L', 'R'}, true, u"LR", u""},
        {{3, 0, 2, '4', '2', 0, 3, 'D', 'e', 'n'}, true, u"Den", u"42"},
        {{3, 0, 2, '4', '2', 0, 0}, true, u"Philips HAS", u"42"},
        {{4, 0, 0, 0, 0}, false, u"", u""},
        {{0}, false, u"", u""},
        {{3, 0, 9, 'x'}, false, u"", u""},
    };
    for (const Case& c : cases) {
        MemoryDataInput in(c.bytes.data(), c.bytes.size());
        const auto device = players().createFromStream(u"thunk1", in);
        ASSERT_EQ(device != nullptr, c.read) << int(c.bytes[0]);
        if (!device)
            continue;
        const auto& net = static_cast<const NetDevice&>(*device);
        EXPECT_EQ(net.displayName(), c.display);
        EXPECT_EQ(net.savedUpdateId(), c.updateId);
        EXPECT_FALSE(net.connected);
    }
    // The latest revision the player reported is what the file keeps.
    NetDevice device(players(), u"thunk2");
    device.setPlayerName(u"Den");
    device.setSavedUpdateId(u"1");
    auto record = std::make_shared<PlayerRecord>();
    record->setUpdateId("77");
    device.setPlayerRecord(record);
    MemoryDataOutput out;
    device.writeRecord(out);
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.size()),
              (std::vector<uint8_t>{3, 0, 2, '7', '7', 0, 3, 'D', 'e', 'n'}));
}

TEST_F(NetRecordTest, AnswersMakeOrConnectDevices)
{
    NetDeviceManager& manager = players();
    in_addr address{};
    inet_pton(AF_INET, "192.168.1.10", &address);
    const PlayerAnswer living{.name = "Living room", .address = address.s_addr, .port = 8080};
    const auto made = manager.addServer(living);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->displayName(), u"Living room");
    EXPECT_TRUE(made->connected);
    ASSERT_TRUE(made->engine());
    EXPECT_EQ(made->playerRecord()->address.sin_port, htons(8080));
    EXPECT_TRUE(std::filesystem::exists(wideToUtf8(made->thunkPath())));
    // The same answer again must return the same object and not register a second device.
    EXPECT_EQ(manager.addServer(living), made);
    EXPECT_EQ(registry().devices().size(), 1u);

    // A nameless answer matches nothing and makes nothing.
    EXPECT_FALSE(manager.addServer({.name = "", .address = address.s_addr, .port = 8080}));
    EXPECT_EQ(registry().devices().size(), 1u);

    // A saved device of that name is connected and takes its saved update id along.
    auto saved = std::make_shared<NetDevice>(manager, registry().nextThunkName());
    saved->setPlayerName(u"Den");
    saved->setSavedUpdateId(u"41");
    registry().addDevice(saved);
    // The address is the one already used for "Living room", yet the answer goes to "Den": the
    // name decides which device is meant.
    const auto connected = manager.addServer({.name = "Den", .address = address.s_addr, .port = 1});
    EXPECT_EQ(connected, saved);
    EXPECT_TRUE(saved->connected);
    EXPECT_EQ(saved->playerRecord()->updateId(), "41");
    EXPECT_EQ(registry().devices().size(), 2u);
}

} // namespace
} // namespace sonavix::test
