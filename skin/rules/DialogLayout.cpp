/*
 * Works out dialog sizes and the rectangles inside them from measured text, the margin and fixed
 * row heights. A size function runs first; its width, height and checkLeft then go into the
 * rectangle functions, which mostly count upwards from the bottom edge. The row heights of 30 and
 * the bottom strip of 40 therefore appear in both groups and have to change together. Painted
 * lines share stackedLineRects, which starts from a rectangle one step above the first line. No
 * state is kept between calls.
 */
#include "skin/rules/DialogLayout.h"

#include <algorithm>

namespace sonavix {

namespace {

// Moves a rectangle down by a fraction of a pixel count, the way the lines step: the new
// edge is truncated toward zero.
int stepDown(int edge, double by)
{
    // The fraction is lost at each step and not carried over: with a font height of 13 a step is
    // 15.6, so an edge goes from -1 to 14, 29 and 44.
    return static_cast<int>(edge + by);
}

// A width that every line fits into with the given room beside it, starting from start.
int widenForLines(const TextMeasure& measure, std::span<const std::u16string> lines, int start,
                  int room)
{
    // The start value is a minimum and the width only grows. With start 264 and room 60, a line of
    // 200 changes nothing, while one of 250 exceeds 204 and gives 310.
    int width = start;
    for (const std::u16string& line : lines) {
        const int extent = measure.extent(line).width;
        if (extent > width - room)
            width = extent + room;
    }
    return width;
}

int linesHeight(size_t count, int fontHeight)
{
    // Multiplying before dividing keeps the fraction until the end: 3 lines of 13 give 234 / 5 =
    // 46, just above the 45 that three truncated steps cover.
    return static_cast<int>(count) * fontHeight * 6 / 5;
}

} // namespace

std::vector<Rect> stackedLineRects(const Rect& start, int h, size_t count,
                                   std::span<const size_t> gapsBefore, int gap)
{
    std::vector<Rect> rects;
    rects.reserve(count);
    Rect r = start;
    for (size_t i = 0; i < count; ++i) {
        // Indexes count from 0, and since r carries over, a gap also shifts all later lines. An
        // index at or beyond count has no effect.
        if (std::find(gapsBefore.begin(), gapsBefore.end(), i) != gapsBefore.end()) {
            r.top += gap;
            r.bottom += gap;
        }
        r.top = stepDown(r.top, 1.2 * h);
        r.bottom = stepDown(r.bottom, 1.2 * h);
        rects.push_back(r);
    }
    return rects;
}

ProgressSize progressWindowSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                                ProgressKind kind, const std::optional<std::u16string>& checkText,
                                int margin)
{
    int w = 0;
    int h = 0;
    int last = 0;
    for (const std::u16string& line : lines) {
        const TextExtent e = measure.extent(line);
        w = std::max(w, e.width);
        h = std::max(h, e.height);
        // After the loops this holds the width of the check box text, or of the last line when
        // there is none; checkLeft centres that width.
        last = e.width;
    }
    ProgressSize size;
    // Each line takes the tallest height plus a quarter. Two lines of 13 with margin 12 give 2 *
    // 16 + 24 + 50 = 106, and a check box makes it 136.
    size.height = static_cast<int>(lines.size()) * (h + h / 4) + 2 * margin + 50;
    if (checkText) {
        const TextExtent e = measure.extent(*checkText);
        w = std::max(w, e.width);
        size.height += 30;
        last = e.width;
    }
    size.checkLeft = (w + 100 - last) / 2;
    size.width = w + 100 + (kind != ProgressKind::Message ? 120 : 0);
    return size;
}

Rect progressTextRect(int width, int height, int margin, bool checkBox)
{
    // The bottom 40 is kept free for the button and 30 more for the check box row. At height 136
    // and margin 12 the text ends at 54 and the check box spans 64 to 94.
    return {margin, margin + 10, width - margin, height - margin - (checkBox ? 70 : 40)};
}

Rect progressCheckBoxRect(int width, int height, int margin, int checkLeft)
{
    return {checkLeft, height - margin - 60, width - margin, height - margin - 30};
}

std::vector<Rect> progressLineRects(const Rect& textRect, int fontHeight, size_t count)
{
    // One font height above the text area, so that the first step of 1.2 heights lands a fifth of
    // a height below its top.
    const Rect start{textRect.left, textRect.top - fontHeight, textRect.right, textRect.top};
    return stackedLineRects(start, fontHeight, count);
}

MessageSize showLinesSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                          int width, int height, const std::optional<std::u16string>& checkText,
                          bool pictureLoaded, int margin, int buttonWidth)
{
    MessageSize size{width, height, 0};
    if (size.width == 0)
        size.width = widenForLines(measure, lines, 3 * buttonWidth + 2 * margin, 60);
    // The check box row is added only to a measured height; a height passed in must already
    // include it. The picture's 130 further down is added in both cases.
    if (size.height == 0)
        size.height = 2 * margin + 40 + linesHeight(lines.size(), measure.fontHeight()) +
                      (checkText ? 30 : 0);
    if (checkText) {
        const int extent = measure.extent(*checkText).width;
        if (extent > size.width - 100)
            size.width = extent + 100;
        size.checkLeft = (size.width - extent) / 2 - 20;
    }
    if (pictureLoaded) {
        // Replaces the centred position above, with or without a check box, because
        // messagePictureRect places the picture from checkLeft. At width 400 this gives 280, which
        // puts the picture at 140 to 260, the middle of the window.
        size.checkLeft = (kPictureSize + size.width) / 2 + 20;
        size.height += kPictureSize + 10;
    }
    return size;
}

MessageSize showTextSize(const TextMeasure& measure, std::u16string_view heading, int margin)
{
    const TextExtent e = measure.extent(heading);
    MessageSize size;
    size.width = std::max(e.width + 2 * margin, 400);
    // The 230 matches messageRichTextRect, which leaves the heading the top margin plus one and a
    // half text heights. With margin 12 and a heading 13 high the height is 273 and the box runs
    // from 31 to 231.
    size.height = static_cast<int>(2 * margin + 230 + 1.5 * e.height);
    return size;
}

MessageSize askSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                    std::span<const std::u16string> radioCaptions, bool pictureLoaded, int margin,
                    int buttonWidth)
{
    MessageSize size;
    size.width = widenForLines(measure, lines, 3 * buttonWidth + 2 * margin, 60);
    const int p = pictureLoaded ? kPictureSize : 0;
    const size_t radios = shownRadioCount(radioCaptions.size(), false);
    int widest = 0;
    for (size_t i = 0; i < radios; ++i) {
        const int extent = measure.extent(radioCaptions[i]).width;
        widest = std::max(widest, extent);
        if (extent > size.width + p - 100)
            size.width = p + extent + 100;
    }
    size.checkLeft = (size.width - widest + p) / 2 - 20;
    // Picture and radio buttons stand side by side, so the taller one counts: with a picture, 3
    // buttons need 130, but 5 need 150.
    size.height = std::max(p + 10, 30 * static_cast<int>(radios)) +
                  linesHeight(lines.size(), measure.fontHeight()) + 2 * margin + 40;
    return size;
}

size_t shownRadioCount(size_t captions, bool checkBox)
{
    // The explicit size_t is needed because kMaxRadioButtons is an int and std::min takes one
    // type.
    return checkBox ? 0 : std::min<size_t>(captions, kMaxRadioButtons);
}

Rect messageCheckBoxRect(const MessageSize& size, int margin)
{
    return {size.checkLeft, size.height - margin - 60, size.width - margin,
            size.height - margin - 30};
}

Rect messageRadioRect(const MessageSize& size, int margin, size_t index, size_t count,
                      bool pictureLoaded)
{
    const int n = static_cast<int>(count);
    // Rows count from the bottom: the last button has k = 1 and takes the row a check box would
    // use. The count must be the number shown, with index below it.
    const int k = n - static_cast<int>(index);
    // Fewer than 5 rows are shorter than the picture and are raised to its middle: 3 rows give
    // (120 - 90 + 20) / 2 = 25. From 5 rows on the value would be negative, so they stay at the
    // bottom.
    const int e = n < 5 && pictureLoaded ? (kPictureSize - 30 * n + 20) / 2 : 0;
    return {size.checkLeft, size.height - 30 * (k + 1) - margin - e, size.width - margin,
            size.height - 30 * k - margin - e};
}

Rect messagePictureRect(const MessageSize& size, int margin)
{
    return {size.checkLeft - kPictureSize - 20, size.height - margin - kPictureSize - 40,
            size.checkLeft - 20, size.height - margin - 40};
}

Rect messageRichTextRect(const MessageSize& size, int margin)
{
    return {margin, size.height - margin - 230, size.width - margin, size.height - margin - 30};
}

std::vector<Rect> messageLineRects(int width, int margin, int fontHeight, size_t count)
{
    return stackedLineRects({margin, margin - fontHeight, width - margin, margin}, fontHeight,
                            count);
}

Rect insetRect(const Rect& r, const std::array<int, 4>& inset)
{
    return {r.left + inset[0], r.top + inset[1], r.left + r.width() - inset[2],
            r.top + r.height() - inset[3]};
}

int messageResult(MessageEnd end)
{
    switch (end) {
    case MessageEnd::First:
        return 1;
    case MessageEnd::Second:
        return -1;
    // Third, CloseBox and Escape share this result, as they share kIdCancel in messageDialogCode;
    // keep the two switches in step.
    default:
        return 0;
    }
}

int messageDialogCode(MessageEnd end)
{
    switch (end) {
    case MessageEnd::First:
        return kIdOk;
    case MessageEnd::Second:
        return kIdNo;
    default:
        return kIdCancel;
    }
}

Size aboutSize(const TextMeasure& measure, std::span<const std::u16string> measured, int margin)
{
    int w = 0;
    int h = 0;
    for (const std::u16string& text : measured) {
        const TextExtent e = measure.extent(text);
        w = std::max(w, e.width);
        h = std::max(h, e.height);
    }
    return {w + 100, (h + h / 4) * static_cast<int>(measured.size()) + 2 * margin + 70};
}

std::vector<Rect> aboutLineRects(int width, int margin, int fontHeight, size_t count)
{
    // Extra space of 10 goes before the third and the fifth line, so lines from the fifth on sit
    // 20 lower. aboutSize has to cover this within its fixed 70.
    static constexpr size_t gaps[] = {2, 4};
    return stackedLineRects({margin, margin - fontHeight, width - margin, margin}, fontHeight,
                            count, gaps, 10);
}

int aboutResult(AboutEnd end)
{
    // The close box counts as OK here, unlike in messageDialogCode, where it cancels.
    return end == AboutEnd::Escape ? kIdCancel : kIdOk;
}

} // namespace sonavix
