/*
 * Works out the pixel rectangles and sizes of two list dialogs from a margin, font heights and
 * measured text. The chooser's size is fixed, so the margin places its panel; the message list is
 * sized first, and that size then anchors its entry row to the bottom edge.
 */
#include "dialogs/models/ListDialogsLayout.h"

#include <algorithm>

namespace sonavix {

Rect chooserPanelRect(int margin)
{
    return {margin, margin + 20, 300 - margin, 250 - 2 * margin - 30};
}

Rect chooserPromptRect(int margin, int fontHeight)
{
    const Rect panel = chooserPanelRect(margin);
    return {panel.left + 5, panel.top - fontHeight, 300 - margin, panel.top};
}

int chooserColumnWidth(int widestText)
{
    return widestText > 0 ? widestText + 10 : 100;
}

Size messageListSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                     int labelWidth, int margin)
{
    int widest = 0;
    int tallest = 0;
    for (const std::u16string& line : lines) {
        const TextExtent e = measure.extent(line);
        widest = std::max(widest, e.width);
        tallest = std::max(tallest, e.height);
    }
    const int count = static_cast<int>(lines.size());
    return {std::max(widest, labelWidth + 250) + 2 * margin,
            count * (tallest + tallest / 4) + 2 * margin + 70};
}

Rect messageListBoxRect(Size size, int margin, int labelWidth)
{
    return {margin + labelWidth, size.height - margin - 70, size.width - margin,
            size.height - margin - 40};
}

Rect messageListPromptRect(Size size, int margin, int labelWidth, int fontHeight)
{
    const int centre = size.height - margin - 55;
    // Adding the full height to the top keeps an odd height whole: 15 runs from centre - 7 to
    // centre + 8.
    return {margin, centre - fontHeight / 2, margin + labelWidth,
            centre - fontHeight / 2 + fontHeight};
}

} // namespace sonavix
