// ASF headers from arbitrary bytes: parsing fails cleanly or gives a header whose
// attributes survive a render and a second parse, and whose pictures and user texts parse
// without reading past their values.
#include "platform/AsfHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace sonavix;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool sameAttribute(const AsfAttribute& a, const AsfAttribute& b)
{
    return a.stream == b.stream && a.language == b.language && a.name == b.name &&
           a.type == b.type && a.value == b.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const auto headerSize = AsfHeader::headerSize(bytes, size, nullptr);
    if (!headerSize)
        return 0;
    bytes.resize(static_cast<size_t>(*headerSize));
    const auto header = AsfHeader::parse(bytes, size, nullptr);
    if (!header)
        return 0;

    AsfAttributes view(header->attributes(), header->derivedAttributes());
    for (const AsfAttribute& a : header->attributes()) {
        require(view.byName(a.stream, a.name) != nullptr);
        (void)a.text();
        (void)a.number();
        if (a.name == u"WM/Picture") {
            if (auto picture = AsfPicture::parse(a.value))
                require(AsfPicture::parse(picture->bytes())->data == picture->data);
        }
        (void)AsfUserText::parse(a.value);
    }
    view.add(1, u"WM/Text", AsfType::Binary, 0, AsfUserText{u"d", u"t"}.bytes());
    if (!view.indices(0, u"Title").empty())
        view.modify(0, view.indices(0, u"Title").front(), AsfType::String, 0,
                    asfStringValue(u"Fuzz"));

    const uint64_t rest = size - header->size();
    (void)header->render(view.stored(), rest, header->size());
    const auto rendered = header->render(view.stored(), rest, std::nullopt);
    if (!rendered)
        return 0;
    const auto again = AsfHeader::parse(*rendered, rendered->size() + rest, nullptr);
    require(again.has_value());
    require(again->attributes().size() == view.stored().size());
    for (const AsfAttribute& a : view.stored()) {
        bool found = false;
        for (const AsfAttribute& b : again->attributes())
            found = found || sameAttribute(a, b);
        require(found);
    }
    return 0;
}
