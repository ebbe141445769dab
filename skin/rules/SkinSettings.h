#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sonavix {

class DataInput;
class DataOutput;

// A colour as skin files store it: 0x00BBGGRR.
using ColorRef = uint32_t;

constexpr ColorRef rgb(int red, int green, int blue)
{
    return static_cast<ColorRef>(red & 0xFF) | (static_cast<ColorRef>(green & 0xFF) << 8) |
           (static_cast<ColorRef>(blue & 0xFF) << 16);
}
constexpr int redOf(ColorRef c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int greenOf(ColorRef c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blueOf(ColorRef c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// The colours and metrics of a skin ("skin.ini"), with the built-in skin's values as
// defaults.
struct SkinSettings {
    ColorRef mixInfoColour = rgb(240, 240, 240);
    bool historyButtonsLeft = true;
    bool mixInfoTwoLines = true;
    int cornerRadius = 6;
    int reserved = 45; // kept so that a rewritten file holds what was read
    int buttonWidth = 80;
    int pageListWidth = 120;
    int minPaneHeight = 20;
    // x offset, y offset, width reduction, height reduction
    std::array<int, 4> paneInset{5, 5, 10, 10};
    // left and right are distances from the window's right edge
    std::array<int, 4> minimizeBoxMetrics{33, 6, 25, 11};
    std::array<int, 4> closeBoxMetrics{20, 5, 13, 12};
    int margin = 12;
    int captionBandHeight = 30;
    int buttonBandHeight = 45;
    int statusBandHeight = 17;
    ColorRef backgroundColour = rgb(240, 240, 240);
    ColorRef textColour = rgb(0, 0, 0);
    ColorRef listTextColour = rgb(0, 0, 0);
    ColorRef listColour = rgb(164, 227, 255);
    ColorRef selectionColour = rgb(140, 200, 225);
    ColorRef edgeHighlightColour = rgb(255, 255, 255);
    ColorRef edgeLightColour = rgb(208, 208, 208);
    ColorRef edgeFaceColour = rgb(192, 192, 192);
    ColorRef headerColour = rgb(184, 184, 184);
    ColorRef edgeShadowColour = rgb(128, 128, 128);
    // enabled, under the mouse, disabled
    std::array<ColorRef, 3> buttonTextColours{rgb(14, 77, 105), rgb(14, 77, 255),
                                              rgb(160, 160, 160)};
    ColorRef recommendedSongColour = rgb(0, 0, 128);
    ColorRef analysedSongColour = rgb(0, 128, 0);
    ColorRef pendingSongColour = rgb(128, 0, 0);
    ColorRef unanalyzableSongColour = rgb(0, 0, 0);

    bool operator==(const SkinSettings&) const = default;
};

// The version the program writes.
inline constexpr int skinIniVersion = 2;

// One field of "skin.ini" in file order, for the reader, the writer and tools that list them.
struct SkinIniField {
    enum class Kind { Colour, Flag, Number, Numbers4, Colours3 };
    const char* name;
    Kind kind;
    ColorRef SkinSettings::*colour = nullptr;
    bool SkinSettings::*flag = nullptr;
    int SkinSettings::*number = nullptr;
    std::array<int, 4> SkinSettings::*numbers = nullptr;
    std::array<ColorRef, 3> SkinSettings::*colours = nullptr;
    // the range a metric must lie in (each value of a group); a value outside takes the
    // default
    int minimum = INT32_MIN;
    int maximum = INT32_MAX;
};

// Every field after the version byte, "mixInfoColour" (version 2 only) first.
std::span<const SkinIniField> skinIniFields();

struct SkinIniResult {
    enum class Status {
        Read,        // the file's values (out-of-range metrics replaced by their defaults)
        Defaults,    // the file ended early: every field has its default
        Unsupported, // another version: nothing was changed
    };
    Status status = Status::Defaults;
    int version = 0;
    std::string reason; // why the defaults were taken
};

// Reads a "skin.ini" (versions 1 and 2) into settings. Version 1 has no mixInfoColour: it
// takes backgroundColour's value.
SkinIniResult readSkinSettings(DataInput& in, SkinSettings& settings);
// Writes version 2: the version byte, then every field in file order.
void writeSkinSettings(DataOutput& out, const SkinSettings& settings);

} // namespace sonavix
