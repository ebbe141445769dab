#include "platform/AsfHeader.h"
#include "tests/support/AsfBuilder.h"

#include <gtest/gtest.h>
#include <random>

namespace sonavix {
namespace {

using test::AsfBuilder;
using Bytes = std::vector<uint8_t>;

AsfHeader parsed(const Bytes& header)
{
    std::string error;
    auto h = AsfHeader::parse(header, header.size() + 1000, &error);
    EXPECT_TRUE(h) << error;
    return h ? std::move(*h) : *AsfHeader::parse(AsfBuilder().header(), 30, nullptr);
}

struct Found {
    std::string object;
    std::u16string name;
    uint16_t stream;
    uint16_t language;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f)
{
    return out << f.object << " " << testing::PrintToString(f.name) << " " << f.stream << " "
               << f.language;
}

// Which description object holds each attribute of a rendered header.
std::vector<Found> placement(const Bytes& header)
{
    const AsfHeader h = parsed(header);
    std::vector<AsfHeader::Object> all = h.objects();
    const auto inner = h.extensionObjects();
    all.insert(all.end(), inner.begin(), inner.end());
    std::vector<Found> found;
    for (const auto& o : all) {
        const char* kind = o.guid == asf::kContentDescriptionObject           ? "content"
                           : o.guid == asf::kExtendedContentDescriptionObject ? "extended"
                           : o.guid == asf::kMetadataObject                   ? "metadata"
                           : o.guid == asf::kMetadataLibraryObject            ? "library"
                                                                              : nullptr;
        if (!kind)
            continue;
        Bytes one(o.bytes.begin(), o.bytes.end());
        // The metadata objects only count inside a header extension.
        AsfBuilder alone;
        if (o.guid == asf::kMetadataObject || o.guid == asf::kMetadataLibraryObject)
            alone.extension({one});
        else
            alone.add(one);
        const AsfHeader part = parsed(alone.header());
        for (const AsfAttribute& a : part.attributes())
            found.push_back({kind, a.name, a.stream, a.language});
    }
    return found;
}

AsfAttribute attribute(uint16_t stream, uint16_t language, std::u16string name, AsfType type,
                       Bytes value)
{
    return AsfAttribute{stream, language, std::move(name), type, std::move(value)};
}

TEST(AsfHeader, ReadsEveryDescriptionObjectWithTheTagCodesTypeNumbers)
{
    const Bytes guid(16, 0x5A);
    const Bytes header =
        AsfBuilder()
            .contentDescription(u"Title text", u"Author text", u"", u"Described")
            .extended(
                {AsfBuilder::extendedRecord(u"WM/Genre", AsfBuilder::String,
                                            AsfBuilder::units(u"Rock")),
                 AsfBuilder::extendedRecord(u"WM/TrackNumber", AsfBuilder::Dword,
                                            AsfBuilder::number(7, 4)),
                 AsfBuilder::extendedRecord(u"IsVBR", AsfBuilder::Bool, AsfBuilder::number(1, 4)),
                 AsfBuilder::extendedRecord(u"Short", AsfBuilder::Word, AsfBuilder::number(513, 2)),
                 AsfBuilder::extendedRecord(u"Long", AsfBuilder::Qword,
                                            AsfBuilder::number(1ull << 40, 8)),
                 AsfBuilder::extendedRecord(u"Blob", AsfBuilder::ByteArray, {1, 2, 3}),
                 AsfBuilder::extendedRecord(u"NoZero", AsfBuilder::String,
                                            AsfBuilder::units(u"open", false))})
            .extension({AsfBuilder::records(asf::kMetadataObject,
                                            {AsfBuilder::metadataRecord(
                                                9, 1, u"WM/Text", AsfBuilder::ByteArray, {4, 5})}),
                        AsfBuilder::records(
                            asf::kMetadataLibraryObject,
                            {AsfBuilder::metadataRecord(2, 0, u"Lyrics", AsfBuilder::String,
                                                        AsfBuilder::units(u"words")),
                             AsfBuilder::metadataRecord(0, 3, u"Id", AsfBuilder::Guid, guid),
                             AsfBuilder::metadataRecord(0, 0, u"Flag", AsfBuilder::Bool,
                                                        AsfBuilder::number(1, 2))})})
            .header();
    const AsfHeader h = parsed(header);

    struct Expected {
        std::u16string name;
        uint16_t stream, language;
        int type;
        Bytes value;
    };
    const Expected expected[] = {
        {u"Title", 0, 0, 1, AsfBuilder::units(u"Title text")},
        {u"Author", 0, 0, 1, AsfBuilder::units(u"Author text")},
        {u"Description", 0, 0, 1, AsfBuilder::units(u"Described")},
        {u"WM/Genre", 0, 0, 1, AsfBuilder::units(u"Rock")},
        {u"WM/TrackNumber", 0, 0, 0, {7, 0, 0, 0}},
        {u"IsVBR", 0, 0, 3, {1, 0, 0, 0}},
        {u"Short", 0, 0, 5, {1, 2}},
        {u"Long", 0, 0, 4, {0, 0, 0, 0, 0, 1, 0, 0}},
        {u"Blob", 0, 0, 2, {1, 2, 3}},
        {u"NoZero", 0, 0, 1, AsfBuilder::units(u"open")},
        // The metadata object's first field is reserved, not a language.
        {u"WM/Text", 1, 0, 2, {4, 5}},
        {u"Lyrics", 0, 2, 1, AsfBuilder::units(u"words")},
        {u"Id", 3, 0, 6, guid},
        // 16-bit BOOLs of the metadata objects read as 32 bits.
        {u"Flag", 0, 0, 3, {1, 0, 0, 0}},
    };
    ASSERT_EQ(h.attributes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const AsfAttribute& a = h.attributes()[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(testing::PrintToString(e.name));
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.stream, e.stream);
        EXPECT_EQ(a.language, e.language);
        EXPECT_EQ(static_cast<int>(a.type), e.type);
        EXPECT_EQ(a.value, e.value);
    }
    EXPECT_EQ(h.attributes()[1].text(), u"Author text");
    EXPECT_EQ(h.attributes()[4].number(), 7u);
}

TEST(AsfHeader, DurationBitrateAndProtectionComeFromTheStructure)
{
    // 61 s of play after a preroll of 3 s; two audio streams of 16,000 and 4,000 bytes/s.
    AsfBuilder base;
    base.fileProperties(64'000'0000, 3000).audioStream(1, 16000).audioStream(2, 4000);
    AsfHeader h = parsed(base.header());
    EXPECT_EQ(h.duration(), 61'000'0000u);
    EXPECT_EQ(h.bitrate(), 160000u);
    EXPECT_FALSE(h.isProtected());
    const auto derived = AsfAttributes({}, h.derivedAttributes());
    EXPECT_EQ(derived.byName(0, u"Duration")->number(), 61'000'0000u);
    EXPECT_EQ(static_cast<int>(derived.byName(0, u"Duration")->type), 4);
    EXPECT_EQ(derived.byName(0, u"Bitrate")->number(), 160000u);
    EXPECT_EQ(static_cast<int>(derived.byName(0, u"Bitrate")->type), 0);
    EXPECT_EQ(derived.byName(0, u"Is_Protected")->number(), 0u);
    EXPECT_EQ(static_cast<int>(derived.byName(0, u"Is_Protected")->type), 3);
    EXPECT_EQ(derived.byName(1, u"Duration"), nullptr);

    // A preroll longer than the play gives 0, never a wrapped number.
    EXPECT_EQ(parsed(AsfBuilder().fileProperties(100, 5).header()).duration(), 0u);

    for (const auto& guid : {asf::kContentEncryptionObject, asf::kExtendedContentEncryptionObject,
                             asf::kAdvancedContentEncryptionObject}) {
        AsfBuilder top = base;
        EXPECT_TRUE(parsed(top.add(AsfBuilder::object(guid, {0, 0, 0, 0})).header()).isProtected());
        AsfBuilder inner = base;
        inner.extension({AsfBuilder::object(guid, {})});
        EXPECT_TRUE(parsed(inner.header()).isProtected());
    }
}

TEST(AsfHeader, CorruptHeadersFailWithAReason)
{
    const Bytes good = AsfBuilder()
                           .fileProperties(1, 0)
                           .extended({AsfBuilder::extendedRecord(u"A", AsfBuilder::String,
                                                                 AsfBuilder::units(u"a"))})
                           .header();
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<ptrdiff_t>(at));
        return b;
    };
    auto header = [](AsfBuilder b) { return b.header(); };
    const size_t ecd = 30 + 104;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not a header GUID", with(0, {0x31})},
        {"header size beyond the file", with(16, {0xFF, 0xFF, 0xFF})},
        {"header size below its prefix", with(16, {29, 0, 0, 0, 0, 0, 0, 0})},
        {"child larger than its parent", with(ecd + 16, {0xFF, 0xFF})},
        {"child smaller than an object prefix", with(ecd + 16, {23, 0})},
        {"record count beyond the object", with(ecd + 24, {9, 0})},
        {"record length beyond the object", with(ecd + 26, {0xF0, 0})},
        {"unknown value type", with(ecd + 32, {7, 0})},
        {"file properties too small", header(AsfBuilder().add(
                                           AsfBuilder::object(asf::kFilePropertiesObject,
                                                              Bytes(40))))},
        {"DWORD of three bytes",
         header(AsfBuilder().extended(
             {AsfBuilder::extendedRecord(u"D", AsfBuilder::Dword, {1, 2, 3})}))},
        {"GUID of fifteen bytes",
         header(AsfBuilder().extension({AsfBuilder::records(
             asf::kMetadataLibraryObject,
             {AsfBuilder::metadataRecord(0, 0, u"G", AsfBuilder::Guid, Bytes(15))})}))},
        {"content description lengths beyond the object",
         header(AsfBuilder().add(
             AsfBuilder::object(asf::kContentDescriptionObject, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0})))},
        {"header extension data size not its size",
         [] {
             Bytes b = AsfBuilder().extension({}).header();
             b[30 + 42] = 1;
             return b;
         }()},
        {"stream format beyond its object",
         [] {
             Bytes b = AsfBuilder().audioStream(1, 100).header();
             b[30 + 64] = 0xFF;
             return b;
         }()},
    };
    ASSERT_TRUE(AsfHeader::parse(good, good.size(), nullptr));
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AsfHeader::parse(c.bytes, c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(AsfHeader, CutAndScrambledHeadersNeverReadOutOfBounds)
{
    const Bytes good =
        AsfBuilder()
            .fileProperties(5, 1)
            .audioStream(1, 100)
            .contentDescription(u"t", u"a")
            .extended(
                {AsfBuilder::extendedRecord(u"X", AsfBuilder::Dword, AsfBuilder::number(1, 4))})
            .extension(
                {AsfBuilder::records(asf::kMetadataLibraryObject,
                                     {AsfBuilder::metadataRecord(1, 1, u"Y", AsfBuilder::Bool,
                                                                 AsfBuilder::number(1, 2))})})
            .padding(40)
            .header();
    for (size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(AsfHeader::parse(cut, cut.size(), nullptr)) << size;
    }
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            b[30 + random() % (b.size() - 30)] = static_cast<uint8_t>(random());
        if (auto h = AsfHeader::parse(b, b.size(), nullptr)) {
            EXPECT_TRUE(h->render(h->attributes(), 0, std::nullopt));
        }
    }
}

TEST(AsfHeader, RenderPlacesEachAttributeByNameStreamLanguageAndSize)
{
    const AsfAttribute list[] = {
        attribute(0, 0, u"Title", AsfType::String, asfStringValue(u"t")),
        attribute(0, 0, u"WM/Genre", AsfType::String, asfStringValue(u"g")),
        attribute(0, 0, u"Title", AsfType::String, asfStringValue(u"again")),
        attribute(0, 0, u"Rating", AsfType::Dword, asfNumberValue(AsfType::Dword, 3)),
        attribute(0, 0, u"Fits", AsfType::Binary, Bytes(65535)),
        attribute(0, 0, u"Large", AsfType::Binary, Bytes(65536)),
        attribute(1, 0, u"WM/Text", AsfType::Binary, {1}),
        attribute(1, 0, u"WM/Text", AsfType::Binary, {2}),
        attribute(2, 0, u"WM/Text", AsfType::Binary, {3}),
        attribute(0, 4, u"Spoken", AsfType::String, asfStringValue(u"s")),
        attribute(0, 0, u"Id", AsfType::Guid, Bytes(16)),
        attribute(0, 0, u"WM/Genre", AsfType::String, asfStringValue(u"twice")),
    };
    const std::vector<AsfAttribute> attributes(std::begin(list), std::end(list));
    const AsfHeader h = parsed(AsfBuilder().fileProperties(1, 0).header());
    const auto rendered = h.render(attributes, 0, std::nullopt);
    ASSERT_TRUE(rendered);
    const std::vector<Found> expected = {
        {"content", u"Title", 0, 0},    {"extended", u"WM/Genre", 0, 0},
        {"extended", u"Rating", 0, 0},  {"extended", u"Fits", 0, 0},
        {"metadata", u"WM/Text", 1, 0}, {"metadata", u"WM/Text", 2, 0},
        {"library", u"Title", 0, 0},    {"library", u"Large", 0, 0},
        {"library", u"WM/Text", 1, 0},  {"library", u"Spoken", 0, 4},
        {"library", u"Id", 0, 0},       {"library", u"WM/Genre", 0, 0},
    };
    EXPECT_EQ(placement(*rendered), expected);
    // Every value comes back as it went in.
    const auto back = parsed(*rendered).attributes();
    ASSERT_EQ(back.size(), attributes.size());
    for (const AsfAttribute& a : attributes) {
        EXPECT_TRUE(std::any_of(back.begin(), back.end(), [&](const AsfAttribute& b) {
            return a.name == b.name && a.stream == b.stream && a.language == b.language &&
                   a.type == b.type && a.value == b.value;
        })) << testing::PrintToString(a.name);
    }
}

TEST(AsfHeader, RenderKeepsEveryOtherObjectAndItsPlace)
{
    constexpr asf::Guid kUnknown = asf::guid("01234567-89AB-CDEF-0123-456789ABCDEF");
    const Bytes unknown = AsfBuilder::object(kUnknown, {9, 8, 7});
    const Bytes innerUnknown = AsfBuilder::object(asf::kPaddingObject, Bytes(10));
    AsfBuilder b;
    b.fileProperties(10, 0)
        .audioStream(1, 100)
        .add(unknown)
        .extended({AsfBuilder::extendedRecord(u"Old", AsfBuilder::String, AsfBuilder::units(u"o"))})
        .extension({innerUnknown})
        .padding(50);
    const Bytes file = b.file(1000);
    const AsfHeader h = parsed(b.header());
    std::vector<AsfAttribute> attributes = h.attributes();
    attributes.push_back(attribute(0, 0, u"Title", AsfType::String, asfStringValue(u"New")));
    attributes.push_back(attribute(0, 0, u"Big", AsfType::Binary, Bytes(70000, 1)));

    const uint64_t rest = file.size() - h.size();
    const auto rendered = h.render(attributes, rest, std::nullopt);
    ASSERT_TRUE(rendered);
    const AsfHeader r = parsed(*rendered);
    const auto objects = r.objects();
    std::vector<asf::Guid> order;
    for (const auto& o : objects)
        order.push_back(o.guid);
    // New objects take the padding's place; padding for later edits follows them.
    const std::vector<asf::Guid> expected = {asf::kFilePropertiesObject,
                                             asf::kStreamPropertiesObject,
                                             kUnknown,
                                             asf::kExtendedContentDescriptionObject,
                                             asf::kHeaderExtensionObject,
                                             asf::kContentDescriptionObject,
                                             asf::kPaddingObject};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(std::equal(objects[1].bytes.begin(), objects[1].bytes.end(),
                           h.objects()[1].bytes.begin(), h.objects()[1].bytes.end()));
    EXPECT_EQ(Bytes(objects[2].bytes.begin(), objects[2].bytes.end()), unknown);
    EXPECT_EQ(objects[6].bytes.size(), AsfHeader::kNewPadding);
    const auto inner = r.extensionObjects();
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(Bytes(inner[0].bytes.begin(), inner[0].bytes.end()), innerUnknown);
    EXPECT_EQ(inner[1].guid, asf::kMetadataLibraryObject);

    // The header's size and count, and the file's size in the file properties.
    asf::Cursor in(*rendered);
    in.guid();
    EXPECT_EQ(in.qword(), rendered->size());
    EXPECT_EQ(in.dword(), objects.size());
    EXPECT_EQ(asf::Cursor(objects[0].bytes.subspan(40)).qword(), rendered->size() + rest);
}

TEST(AsfHeader, RenderToTheSameSizeNeedsPaddingThatAbsorbsTheDifference)
{
    AsfBuilder b;
    b.fileProperties(10, 0).padding(200);
    const AsfHeader h = parsed(b.header());
    const uint64_t bare = h.size() - 200;
    std::vector<AsfAttribute> none;
    // The bare header plus a padding object of at least 24 bytes, or none at all.
    const struct {
        uint64_t size;
        bool fits;
    } cases[] = {
        {bare, true}, {bare + 23, false}, {bare + 24, true}, {bare - 1, false}, {h.size(), true}};
    for (const auto& c : cases) {
        const auto rendered = h.render(none, 0, c.size);
        EXPECT_EQ(rendered.has_value(), c.fits) << c.size - bare;
        if (rendered) {
            EXPECT_EQ(rendered->size(), c.size);
        }
    }
    // A BOOL stays a BOOL through the 16-bit form of the metadata library.
    none.push_back(attribute(0, 3, u"B", AsfType::Bool, asfNumberValue(AsfType::Bool, 1)));
    const auto rendered = h.render(none, 0, h.size());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(parsed(*rendered).attributes()[0].value, Bytes({1, 0, 0, 0}));
}

TEST(AsfAttributes, IndicesBelongToTheirStream)
{
    AsfAttributes view({attribute(0, 0, u"A", AsfType::String, asfStringValue(u"zero")),
                        attribute(1, 0, u"A", AsfType::String, asfStringValue(u"one")),
                        attribute(0, 0, u"B", AsfType::Dword, asfNumberValue(AsfType::Dword, 2)),
                        attribute(0, 0, u"A", AsfType::String, asfStringValue(u"again"))},
                       AsfHeader::parse(AsfBuilder().header(), 30, nullptr)->derivedAttributes());
    EXPECT_EQ(view.count(0), 3u);
    EXPECT_EQ(view.count(1), 1u);
    EXPECT_EQ(view.count(AsfAttributes::kAllStreams), 4u);
    EXPECT_EQ(view.indices(0, u"A"), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(view.indices(AsfAttributes::kAllStreams, u"A"), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(view.byName(1, u"A")->text(), u"one");
    EXPECT_EQ(view.byName(0, u"A")->text(), u"zero");
    EXPECT_EQ(view.byIndex(0, 1), nullptr);
    EXPECT_EQ(view.byIndex(AsfAttributes::kAllStreams, 1)->text(), u"one");
    EXPECT_EQ(view.byIndex(0, 4), nullptr);
    EXPECT_FALSE(view.changed());

    EXPECT_FALSE(view.modify(0, 1, AsfType::String, 0, asfStringValue(u"x")));
    EXPECT_TRUE(view.modify(1, 1, AsfType::Dword, 0, asfNumberValue(AsfType::Dword, 9)));
    EXPECT_EQ(view.byIndex(1, 1)->number(), 9u);
    EXPECT_TRUE(view.changed());
}

TEST(AsfAttributes, AddTakesOnlyWhatAHeaderCanHold)
{
    const Bytes text = AsfBuilder::units(u"ab", false);
    const struct {
        uint16_t stream;
        std::u16string name;
        AsfType type;
        Bytes value;
        bool taken;
    } cases[] = {
        {0, u"Plain", AsfType::String, text, true},
        {127, u"Last stream", AsfType::Binary, {}, true},
        {128, u"No such stream", AsfType::Binary, {}, false},
        {AsfAttributes::kAllStreams, u"All", AsfType::Binary, {}, false},
        {0, u"", AsfType::String, text, false},
        {0, std::u16string(32767, u'n'), AsfType::String, text, false},
        {0, u"Duration", AsfType::Qword, Bytes(8), false},
        {0, u"Is_Protected", AsfType::Bool, Bytes(4), false},
        {0, u"Odd", AsfType::String, {1, 2, 3}, false},
        {0, u"Short", AsfType::Dword, {1, 2}, false},
        {0, u"Guid", AsfType::Guid, Bytes(16), true},
        {0, u"Unknown", static_cast<AsfType>(7), {}, false},
    };
    for (const auto& c : cases) {
        AsfAttributes view;
        EXPECT_EQ(view.add(c.stream, c.name, c.type, 0, c.value).has_value(), c.taken)
            << testing::PrintToString(c.name.substr(0, 20));
    }
    // A string is stored with one terminating zero, given with it or without.
    AsfAttributes view;
    view.add(0, u"A", AsfType::String, 0, text);
    view.add(0, u"B", AsfType::String, 0, AsfBuilder::units(u"ab"));
    EXPECT_EQ(view.byName(0, u"A")->value, AsfBuilder::units(u"ab"));
    EXPECT_EQ(view.byName(0, u"B")->length(), 6u);
}

TEST(AsfValues, PicturesAndUserTexts)
{
    const AsfPicture picture{3, u"image/png", u"cover", Bytes(70000, 0xAB)};
    const Bytes bytes = picture.bytes();
    EXPECT_EQ(bytes.size(), 1 + 4 + 20 + 12 + 70000u);
    const auto back = AsfPicture::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pictureType, 3);
    EXPECT_EQ(back->mimeType, u"image/png");
    EXPECT_EQ(back->description, u"cover");
    EXPECT_EQ(back->data, picture.data);
    EXPECT_FALSE(AsfPicture::parse(Bytes(bytes.begin(), bytes.end() - 1)));
    EXPECT_FALSE(AsfPicture::parse(Bytes(bytes.begin(), bytes.begin() + 20)));

    const AsfUserText entry{u"Sonavix Data", u"QUJD"};
    EXPECT_EQ(entry.bytes(), [] {
        Bytes b = AsfBuilder::units(u"Sonavix Data");
        const Bytes t = AsfBuilder::units(u"QUJD");
        b.insert(b.end(), t.begin(), t.end());
        return b;
    }());
    Bytes open = entry.bytes();
    open.resize(open.size() - 2);
    for (const Bytes& b : {entry.bytes(), open}) {
        const auto parsedEntry = AsfUserText::parse(b);
        ASSERT_TRUE(parsedEntry);
        EXPECT_EQ(parsedEntry->description, u"Sonavix Data");
        EXPECT_EQ(parsedEntry->text, u"QUJD");
    }
    EXPECT_FALSE(AsfUserText::parse(AsfBuilder::units(u"no end", false)));
}

} // namespace
} // namespace sonavix
