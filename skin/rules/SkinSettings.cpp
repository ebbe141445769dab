#include "skin/rules/SkinSettings.h"

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

namespace sonavix {

namespace {

using Kind = SkinIniField::Kind;
using S = SkinSettings;

SkinIniField colour(const char* name, ColorRef S::*member)
{
    return {name, Kind::Colour, member};
}
SkinIniField flag(const char* name, bool S::*member)
{
    SkinIniField f{name, Kind::Flag};
    f.flag = member;
    return f;
}
SkinIniField number(const char* name, int S::*member, int minimum = INT32_MIN,
                    int maximum = INT32_MAX)
{
    SkinIniField f{name, Kind::Number};
    f.number = member;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}
SkinIniField numbers(const char* name, std::array<int, 4> S::*member, int minimum, int maximum)
{
    SkinIniField f{name, Kind::Numbers4};
    f.numbers = member;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

const std::vector<SkinIniField>& fields()
{
    static const std::vector<SkinIniField> table = [] {
        std::vector<SkinIniField> t{
            colour("mixInfoColour", &S::mixInfoColour),
            flag("historyButtonsLeft", &S::historyButtonsLeft),
            flag("mixInfoTwoLines", &S::mixInfoTwoLines),
            number("cornerRadius", &S::cornerRadius, 0, 100),
            number("reserved", &S::reserved),
            number("buttonWidth", &S::buttonWidth, 4, 2000),
            number("pageListWidth", &S::pageListWidth, 0, 2000),
            number("minPaneHeight", &S::minPaneHeight, 1, 1000),
            numbers("paneInset", &S::paneInset, 0, 500),
            numbers("minimizeBoxMetrics", &S::minimizeBoxMetrics, 0, 500),
            numbers("closeBoxMetrics", &S::closeBoxMetrics, 0, 500),
            number("margin", &S::margin, 0, 200),
            number("captionBandHeight", &S::captionBandHeight, 0, 2000),
            number("buttonBandHeight", &S::buttonBandHeight, 0, 2000),
            number("statusBandHeight", &S::statusBandHeight, 0, 2000),
            colour("backgroundColour", &S::backgroundColour),
            colour("textColour", &S::textColour),
            colour("listTextColour", &S::listTextColour),
            colour("listColour", &S::listColour),
            colour("selectionColour", &S::selectionColour),
            colour("edgeHighlightColour", &S::edgeHighlightColour),
            colour("edgeLightColour", &S::edgeLightColour),
            colour("edgeFaceColour", &S::edgeFaceColour),
            colour("headerColour", &S::headerColour),
            colour("edgeShadowColour", &S::edgeShadowColour),
        };
        SkinIniField texts{"buttonTextColours", Kind::Colours3};
        texts.colours = &S::buttonTextColours;
        t.push_back(texts);
        t.push_back(colour("recommendedSongColour", &S::recommendedSongColour));
        t.push_back(colour("analysedSongColour", &S::analysedSongColour));
        t.push_back(colour("pendingSongColour", &S::pendingSongColour));
        t.push_back(colour("unanalyzableSongColour", &S::unanalyzableSongColour));
        return t;
    }();
    return table;
}

// A colour is a long of which only the low 32 bits count.
ColorRef readColour(DataInput& in)
{
    return static_cast<ColorRef>(in.readLong());
}

bool inRange(const SkinIniField& f, int value)
{
    return value >= f.minimum && value <= f.maximum;
}

} // namespace

std::span<const SkinIniField> skinIniFields()
{
    return fields();
}

SkinIniResult readSkinSettings(DataInput& in, SkinSettings& settings)
{
    SkinIniResult result;
    const int version = in.readByte();
    if (in.failed()) {
        settings = SkinSettings{};
        result.reason = "empty";
        return result;
    }
    result.version = version;
    if (version < 1 || version > skinIniVersion) {
        result.status = SkinIniResult::Status::Unsupported;
        return result;
    }
    const SkinSettings defaults;
    SkinSettings read;
    for (const SkinIniField& f : fields()) {
        switch (f.kind) {
        case Kind::Colour:
            if (f.colour == &S::mixInfoColour && version < 2)
                break;
            read.*f.colour = readColour(in);
            break;
        case Kind::Flag:
            read.*f.flag = in.readBoolean();
            break;
        case Kind::Number: {
            const int value = in.readInt();
            read.*f.number = inRange(f, value) ? value : defaults.*f.number;
            break;
        }
        case Kind::Numbers4:
            for (size_t i = 0; i < 4; ++i) {
                const int value = in.readInt();
                (read.*f.numbers)[i] = inRange(f, value) ? value : (defaults.*f.numbers)[i];
            }
            break;
        case Kind::Colours3:
            for (ColorRef& c : read.*f.colours)
                c = readColour(in);
            break;
        }
    }
    if (in.failed()) {
        settings = defaults;
        result.reason = "truncated";
        return result;
    }
    if (version < 2)
        read.mixInfoColour = read.backgroundColour;
    settings = read;
    result.status = SkinIniResult::Status::Read;
    return result;
}

void writeSkinSettings(DataOutput& out, const SkinSettings& settings)
{
    out.writeByte(skinIniVersion);
    for (const SkinIniField& f : fields()) {
        switch (f.kind) {
        case Kind::Colour:
            out.writeLong(settings.*f.colour);
            break;
        case Kind::Flag:
            out.writeBoolean(settings.*f.flag);
            break;
        case Kind::Number:
            out.writeInt(settings.*f.number);
            break;
        case Kind::Numbers4:
            for (int v : settings.*f.numbers)
                out.writeInt(v);
            break;
        case Kind::Colours3:
            for (ColorRef c : settings.*f.colours)
                out.writeLong(c);
            break;
        }
    }
}

} // namespace sonavix
