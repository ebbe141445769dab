#pragma once

#include "skin/rules/DialogLayout.h"

#include <span>
#include <string>

namespace sonavix {

// The chooser's list panel and prompt line in its fixed 300 x 250.
Rect chooserPanelRect(int margin);
Rect chooserPromptRect(int margin, int fontHeight);
// The chooser's column: the widest text + 10, or 100 when there is nothing to measure.
int chooserColumnWidth(int widestText);

// The message list's size from its content: the widest line or the label width + 250, plus
// the margins; a line (h + h/4) per message line, the margins and 70 for the entry row.
Size messageListSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                     int labelWidth, int margin);
// Its text box's framed area and the prompt's rectangle (centred on H - M - 55); the lines
// stand as the message dialog's (messageLineRects).
Rect messageListBoxRect(Size size, int margin, int labelWidth);
Rect messageListPromptRect(Size size, int margin, int labelWidth, int fontHeight);

} // namespace sonavix
