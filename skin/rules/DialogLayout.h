#pragma once

#include "controller/ProgressKind.h"
#include "skin/rules/FrameGeometry.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The sizes and places of the progress, message and about dialogs, worked out from text
// extents alone so that they can be checked without a screen.

// The dialog results as stored callers know them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdNo = 7;

// How wide and tall a text is in the dialogs' font, and the font's own height.
struct TextExtent {
    int width = 0;
    int height = 0;
};
class TextMeasure {
public:
    virtual TextExtent extent(std::u16string_view text) const = 0;
    virtual int fontHeight() const = 0;

protected:
    ~TextMeasure() = default;
};

// Lines drawn one under the other: the first rectangle is start moved down by 1.2 x h, each
// further one moved by 1.2 x h from the one before (rounded toward zero at every step);
// before the lines listed in gapsBefore the rectangle moves by a further gap.
std::vector<Rect> stackedLineRects(const Rect& start, int h, size_t count,
                                   std::span<const size_t> gapsBefore = {}, int gap = 0);

// ---- the progress window ----
struct ProgressSize {
    int width = 0;
    int height = 0;
    int checkLeft = 0;
};
// The measured size of the progress window: a message (and a run of its kind) is 120
// narrower than other runs; a check box adds its row.
ProgressSize progressWindowSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                                ProgressKind kind, const std::optional<std::u16string>& checkText,
                                int margin);
// Where its painted lines (or its rich-text box) go, and its check box.
Rect progressTextRect(int width, int height, int margin, bool checkBox);
Rect progressCheckBoxRect(int width, int height, int margin, int checkLeft);
// The painted lines' rectangles.
std::vector<Rect> progressLineRects(const Rect& textRect, int fontHeight, size_t count);

// ---- the message dialog ----
inline constexpr int kMaxRadioButtons = 10;
inline constexpr int kPictureSize = 120;

struct MessageSize {
    int width = 0;
    int height = 0;
    int checkLeft = 0;
};
// showLines: width and height 0 are measured. A loaded picture moves the check box right of
// it and adds its height.
MessageSize showLinesSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                          int width, int height, const std::optional<std::u16string>& checkText,
                          bool pictureLoaded, int margin, int buttonWidth);
// showText: a heading over a rich-text box; never narrower than 400.
MessageSize showTextSize(const TextMeasure& measure, std::u16string_view heading, int margin);
// ask: lines over radio buttons (the first kMaxRadioButtons captions), with the picture to
// their left.
MessageSize askSize(const TextMeasure& measure, std::span<const std::u16string> lines,
                    std::span<const std::u16string> radioCaptions, bool pictureLoaded, int margin,
                    int buttonWidth);
// The radio buttons a dialog shows: none beside a check box, else at most kMaxRadioButtons.
size_t shownRadioCount(size_t captions, bool checkBox);

Rect messageCheckBoxRect(const MessageSize& size, int margin);
Rect messageRadioRect(const MessageSize& size, int margin, size_t index, size_t count,
                      bool pictureLoaded);
Rect messagePictureRect(const MessageSize& size, int margin);
Rect messageRichTextRect(const MessageSize& size, int margin);
std::vector<Rect> messageLineRects(int width, int margin, int fontHeight, size_t count);
// The box of a rich-text control inside its framed rectangle, by the skin's four insets.
Rect insetRect(const Rect& r, const std::array<int, 4>& inset);

// How a message dialog ended and what its entry point returns (1 first button, -1 second,
// 0 third, close box or Esc) beside the dialog's own code.
enum class MessageEnd { First, Second, Third, CloseBox, Escape };
int messageResult(MessageEnd end);
int messageDialogCode(MessageEnd end);

// ---- the about box ----
struct LibraryCounts {
    int total = 0;
    int ready = 0;             // analysed
    int needsVerification = 0; // analysed, not confirmed
    int unanalyzable = 0;
};
// The size for the measured texts (the widest and the tallest count).
Size aboutSize(const TextMeasure& measure, std::span<const std::u16string> measured, int margin);
std::vector<Rect> aboutLineRects(int width, int margin, int fontHeight, size_t count);
// OK and the close box end with IDOK, Esc with IDCANCEL.
enum class AboutEnd { Ok, CloseBox, Escape };
int aboutResult(AboutEnd end);

} // namespace sonavix
