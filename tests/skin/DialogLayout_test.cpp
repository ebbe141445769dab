// The dialogs' sizes, places and results over a font of fixed metrics: every character 7
// pixels wide, every text 13 pixels tall (M = 12, button width 80 unless a case says so).
#include "skin/rules/DialogLayout.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

class FixedMeasure : public TextMeasure {
public:
    TextExtent extent(std::u16string_view text) const override
    {
        return {7 * static_cast<int>(text.size()), 13};
    }
    int fontHeight() const override { return 13; }
};

using Texts = std::vector<std::u16string>;
const FixedMeasure measure;
constexpr int M = 12;
constexpr int bw = 80;

std::u16string chars(size_t n)
{
    return std::u16string(n, u'x');
}

TEST(DialogLayout, LinesStepDownTruncatedAtEveryStep)
{
    // 1.2 x 13 = 15.6: 9 -> 24.6 -> 24, 24 -> 39.6 -> 39, 39 -> 54.6 -> 54
    const std::vector<Rect> rects = progressLineRects({M, M + 10, 200, 100}, 13, 3);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (Rect{M, 24, 200, 37}));
    EXPECT_EQ(rects[1], (Rect{M, 39, 200, 52}));
    EXPECT_EQ(rects[2], (Rect{M, 54, 200, 67}));
    // a first edge above the window (M - h < 0) still truncates toward zero
    EXPECT_EQ(messageLineRects(300, 5, 13, 1)[0], (Rect{5, 7, 295, 20}));
}

TEST(DialogLayout, ShowLinesSizes)
{
    struct Case {
        const char* what;
        std::vector<std::u16string> lines;
        int width, height;
        std::optional<std::u16string> check;
        bool picture;
        MessageSize want;
    };
    const std::vector<Case> cases = {
        // 3 bw + 2M = 264; height 2M + 40 + (n h 6) / 5
        {"short lines", {u"Yes?", u"Sure?"}, 0, 0, {}, false, {264, 95, 0}},
        // a line wider than width - 60 widens to its extent + 60
        {"the line rule", {chars(10), chars(40)}, 0, 0, {}, false, {340, 95, 0}},
        {"exactly at the rule", {chars(29)}, 0, 0, {}, false, {264, 79, 0}},
        {"one past the rule", {chars(30)}, 0, 0, {}, false, {270, 79, 0}},
        // a check box: 30 taller, its extent + 100 at least, centred less 20
        {"check box", {u"Q"}, 0, 0, chars(10), false, {264, 109, (264 - 70) / 2 - 20}},
        {"wide check box", {u"Q"}, 0, 0, chars(30), false, {310, 109, 30}},
        // a picture: the check box goes right of it, 130 taller
        {"picture", {u"Q"}, 0, 0, chars(10), true, {264, 239, (120 + 264) / 2 + 20}},
        {"given size", {chars(60)}, 500, 90, {}, false, {500, 90, 0}},
        {"no lines", {}, 0, 0, {}, false, {264, 64, 0}},
    };
    for (const Case& c : cases) {
        const MessageSize got =
            showLinesSize(measure, c.lines, c.width, c.height, c.check, c.picture, M, bw);
        EXPECT_EQ(got.width, c.want.width) << c.what;
        EXPECT_EQ(got.height, c.want.height) << c.what;
        EXPECT_EQ(got.checkLeft, c.want.checkLeft) << c.what;
    }
    // three standard buttons and the margins, whatever the skin's button width
    EXPECT_EQ(showLinesSize(measure, {}, 0, 0, {}, false, 7, 61).width, 3 * 61 + 2 * 7);
}

TEST(DialogLayout, ShowTextIsAtLeast400Wide)
{
    // height 2M + 230 + 1.5 x 13 = 273.5 -> 273
    EXPECT_EQ(showTextSize(measure, u"", M).width, 400);
    EXPECT_EQ(showTextSize(measure, chars(53), M).width, 400); // 371 + 24 = 395
    EXPECT_EQ(showTextSize(measure, chars(60), M).width, 444);
    EXPECT_EQ(showTextSize(measure, u"Updates", M).height, 273);
    const MessageSize size{400, 273, 0};
    EXPECT_EQ(messageRichTextRect(size, M), (Rect{M, 31, 388, 231}));
    EXPECT_EQ(insetRect(messageRichTextRect(size, M), {5, 5, 10, 10}), (Rect{17, 36, 378, 221}));
}

TEST(DialogLayout, AskShowsTenRadiosAndTheCheckBoxWins)
{
    EXPECT_EQ(shownRadioCount(11, false), 10u);
    EXPECT_EQ(shownRadioCount(3, false), 3u);
    EXPECT_EQ(shownRadioCount(3, true), 0u);

    std::vector<std::u16string> radios(11, u"Apply");
    radios[10] = chars(80); // the eleventh is not shown and does not widen the dialog
    const MessageSize eleven = askSize(measure, Texts{u"Set the picture?"}, radios, false, M, bw);
    EXPECT_EQ(eleven.width, 264);
    // 30 x 10 radios + (1 x 13 x 6) / 5 + 2M + 40
    EXPECT_EQ(eleven.height, 300 + 15 + 24 + 40);

    // a picture beside two radios: the picture's height counts, the radios move right of it
    const std::vector<std::u16string> two = {chars(10), chars(30)};
    const MessageSize pictured = askSize(measure, Texts{u"Q"}, two, true, M, bw);
    EXPECT_EQ(pictured.width, 264 + 0); // 210 <= 264 + 120 - 100
    EXPECT_EQ(pictured.checkLeft, (264 - 210 + 120) / 2 - 20);
    EXPECT_EQ(pictured.height, 130 + 15 + 24 + 40);
    // a wide caption widens to picture + extent + 100
    EXPECT_EQ(askSize(measure, Texts{u"Q"}, Texts{chars(50)}, true, M, bw).width, 120 + 350 + 100);
    EXPECT_EQ(askSize(measure, Texts{u"Q"}, Texts{chars(50)}, false, M, bw).width, 350 + 100);
}

TEST(DialogLayout, RadioAndPictureRectangles)
{
    const MessageSize size{300, 250, 150};
    // fewer than 5 radios beside a picture are lifted by e = (120 - 30 n + 20) / 2
    EXPECT_EQ(messageRadioRect(size, M, 0, 2, true),
              (Rect{150, 250 - 90 - M - 40, 288, 250 - 60 - M - 40}));
    EXPECT_EQ(messageRadioRect(size, M, 1, 2, true),
              (Rect{150, 250 - 60 - M - 40, 288, 250 - 30 - M - 40}));
    EXPECT_EQ(messageRadioRect(size, M, 1, 2, false), (Rect{150, 250 - 60 - M, 288, 250 - 30 - M}));
    // five or more: no lift
    EXPECT_EQ(messageRadioRect(size, M, 4, 5, true), (Rect{150, 250 - 60 - M, 288, 250 - 30 - M}));
    EXPECT_EQ(messagePictureRect(size, M), (Rect{10, 250 - M - 160, 130, 250 - M - 40}));
    EXPECT_EQ(messageCheckBoxRect(size, M), (Rect{150, 250 - M - 60, 288, 250 - M - 30}));
}

TEST(DialogLayout, ProgressWindowSizes)
{
    const std::vector<std::u16string> lines = {chars(20), chars(10)};
    // n (h + h/4) + 2M + 50 = 2 x 16 + 24 + 50; a run is 120 wider than a message
    ProgressSize run = progressWindowSize(measure, lines, ProgressKind::Scanning, std::nullopt, M);
    EXPECT_EQ(run.width, 140 + 100 + 120);
    EXPECT_EQ(run.height, 106);
    EXPECT_EQ(run.checkLeft, (240 - 70) / 2); // the last line's extent
    ProgressSize message = progressWindowSize(measure, lines, ProgressKind::Message, chars(30), M);
    EXPECT_EQ(message.width, 210 + 100);
    EXPECT_EQ(message.height, 136);
    EXPECT_EQ(message.checkLeft, 50);
    EXPECT_EQ(progressTextRect(310, 136, M, true), (Rect{M, 22, 298, 54}));
    EXPECT_EQ(progressTextRect(310, 136, M, false), (Rect{M, 22, 298, 84}));
    EXPECT_EQ(progressCheckBoxRect(310, 136, M, 50), (Rect{50, 64, 298, 94}));
}

TEST(DialogLayout, AboutSizeAndLines)
{
    const std::vector<std::u16string> texts = {chars(50), chars(20), u"a", u"b", u"c", u"d", u"e"};
    // (h + h/4) x 7 + 2M + 70; widest + 100
    EXPECT_EQ(aboutSize(measure, texts, M), (Size{450, 16 * 7 + 24 + 70}));
    // 10 more before lines 2 and 4
    const std::vector<Rect> rects = aboutLineRects(450, M, 13, 7);
    const std::vector<int> tops = {14, 29, 54, 69, 94, 109, 124};
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ(rects[i].top, tops[i]) << "line " << i;
}

TEST(DialogLayout, Results)
{
    struct Case {
        MessageEnd end;
        int result;
        int code;
    };
    for (const Case& c :
         {Case{MessageEnd::First, 1, kIdOk}, Case{MessageEnd::Second, -1, kIdNo},
          Case{MessageEnd::Third, 0, kIdCancel}, Case{MessageEnd::CloseBox, 0, kIdCancel},
          Case{MessageEnd::Escape, 0, kIdCancel}}) {
        EXPECT_EQ(messageResult(c.end), c.result);
        EXPECT_EQ(messageDialogCode(c.end), c.code);
    }
    EXPECT_EQ(aboutResult(AboutEnd::Ok), kIdOk);
    EXPECT_EQ(aboutResult(AboutEnd::CloseBox), kIdOk);
    EXPECT_EQ(aboutResult(AboutEnd::Escape), kIdCancel);
}

} // namespace
} // namespace sonavix
