#include "skin/rules/ButtonLayout.h"
#include "skin/rules/ButtonTable.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

void setSize(PictureSizes& sizes, const char* name, int w, int h)
{
    sizes[static_cast<size_t>(skinElement(name))] = {w, h};
}

ButtonGeometry mainGeometry()
{
    ButtonGeometry g;
    g.pictures.fill({1, 1});
    for (const auto& [name, w] : {std::pair{"btn_play", 48},
                                  {"btn_playlist", 50},
                                  {"btn_shuffle", 52},
                                  {"btn_device", 54},
                                  {"btn_store", 56}})
        setSize(g.pictures, name, w, 32);
    setSize(g.pictures, "btn_hist_prev", 24, 16);
    setSize(g.pictures, "btn_hist_next", 26, 17);
    setSize(g.pictures, "w", 8, 40);
    setSize(g.pictures, "title", 160, 24);
    setSize(g.pictures, "longbutton", 80, 24);
    MainWindowLayout& m = g.main;
    m.clientWidth = 600;
    m.clientHeight = 480;
    m.browseBottom = 172;
    m.cratefulOffered = true;
    m.menuCaptionWidths = {20, 30, 40, 50, 60, 70};
    m.captionTextHeight = 13;
    return g;
}

std::vector<Rect> mainRects(const ButtonGeometry& g)
{
    std::vector<Rect> rects;
    for (int i = 0; i < kMainButtonCount; ++i)
        rects.push_back(getButtonRect(i, g));
    return rects;
}

TEST(ButtonLayout, MainWindowButtons)
{
    // browse lists shown, tree hidden, no AudioTron, history buttons at the mix information
    const ButtonGeometry plain = mainGeometry();
    EXPECT_EQ(getMixInfoRect(plain.main, plain.pictures), (Rect{247, 172, 586, 212}));
    EXPECT_THAT(mainRects(plain),
                testing::ElementsAre(
                    Rect{17, 172, 65, 204}, Rect{115, 172, 167, 204}, Rect{65, 172, 115, 204},
                    Rect{17, 172, 71, 204}, Rect{167, 172, 223, 204}, Rect{180, 6, 210, 21},
                    Rect{210, 6, 250, 21}, Rect{250, 6, 300, 21}, Rect{300, 6, 360, 21},
                    Rect{360, 6, 430, 21}, Rect{430, 6, 510, 21}, Rect{223, 172, 247, 188},
                    Rect{221, 188, 247, 205}, Rect{}));

    // AudioTron on, tree shown (a quarter of the inner width), history buttons at the right
    ButtonGeometry wide = mainGeometry();
    wide.main.audioTron = true;
    wide.main.sourceTreeShown = true;
    wide.main.historyButtonsLeft = false;
    const std::vector<Rect> rects = mainRects(wide);
    EXPECT_EQ(rects[buttonIndex(MainButton::AudioTron)], (Rect{161, 172, 215, 204}));
    EXPECT_EQ(rects[buttonIndex(MainButton::Play)], (Rect{215, 172, 263, 204}));
    EXPECT_EQ(rects[buttonIndex(MainButton::NewMix)], (Rect{263, 172, 313, 204}));
    EXPECT_EQ(rects[buttonIndex(MainButton::Shuffle)], (Rect{313, 172, 365, 204}));
    EXPECT_EQ(rects[buttonIndex(MainButton::Crateful)], (Rect{365, 172, 421, 204}));
    EXPECT_EQ(rects[buttonIndex(MainButton::Back)], (Rect{559, 172, 583, 188}));
    EXPECT_EQ(rects[buttonIndex(MainButton::Forward)], (Rect{557, 188, 583, 205}));

    // browse lists hidden: the tool buttons stand under the caption band
    ButtonGeometry low = mainGeometry();
    low.main.browseListsShown = false;
    EXPECT_EQ(getButtonRect(buttonIndex(MainButton::Play), low), (Rect{17, 42, 65, 74}));
}

TEST(ButtonLayout, HiddenButtons)
{
    MainWindowLayout m;
    m.audioTron = false;
    m.cratefulOffered = false;
    EXPECT_TRUE(isHiddenButton(buttonIndex(MainButton::AudioTron), m));
    EXPECT_TRUE(isHiddenButton(buttonIndex(MainButton::Crateful), m));
    EXPECT_FALSE(isHiddenButton(buttonIndex(MainButton::Play), m));
    m.audioTron = m.cratefulOffered = true;
    EXPECT_FALSE(isHiddenButton(buttonIndex(MainButton::AudioTron), m));
    EXPECT_FALSE(isHiddenButton(buttonIndex(MainButton::Crateful), m));
}

TEST(ButtonLayout, DialogButtons)
{
    ButtonGeometry g = mainGeometry();
    ButtonOwners& o = g.owners;
    // no dialog open: nothing has a place
    EXPECT_EQ(getButtonRect(14, g), Rect{});
    EXPECT_EQ(getButtonRect(24, g), Rect{});
    EXPECT_EQ(getButtonRect(36, g), Rect{});

    o.searchPanel = {400, 300};
    o.messageDialog = {300, 200};
    o.progressDialog = {301, 100};
    o.aboutBox = {250, 150};
    o.chooser = {200, 100};
    o.tagEditor = {600, 400};
    o.tagEditorLeftColumn = {10, 0, 210, 300};
    o.tagEditorRightColumn = {220, 0, 520, 300};
    o.askDialog = [](int index) -> std::optional<Rect> {
        if (index == 36)
            return Rect{1, 2, 3, 4};
        return std::nullopt;
    };
    struct Case {
        int index;
        int messageButtons;
        Rect r;
    };
    const Case cases[] = {
        {14, 3, {308, 17, 388, 41}},
        {15, 3, {120, 264, 200, 288}},
        {16, 3, {200, 264, 280, 288}},
        {AboutButton, 3, {85, 114, 165, 138}},
        {ProgressButton, 3, {110, 64, 190, 88}},
        {24, 3, {30, 164, 110, 188}},
        {25, 3, {110, 164, 190, 188}},
        {26, 3, {190, 164, 270, 188}},
        {24, 2, {70, 164, 150, 188}},
        {25, 2, {150, 164, 230, 188}},
        {26, 2, {0, 164, 0, 188}},
        {24, 1, {110, 164, 190, 188}},
        {25, 1, {0, 164, 0, 188}},
        {50, 3, {20, 64, 100, 88}},
        {51, 3, {100, 64, 180, 88}},
        {59, 3, {60, 364, 140, 388}},
        {60, 3, {250, 364, 330, 388}},
        {61, 3, {330, 364, 410, 388}},
        {62, 3, {410, 364, 490, 388}},
        {36, 3, {1, 2, 3, 4}},
        {37, 3, {}},
        {17, 3, {}},
    };
    for (const Case& c : cases) {
        o.messageButtons = c.messageButtons;
        EXPECT_EQ(getButtonRect(c.index, g), c.r) << c.index << " of " << c.messageButtons;
    }
    // half a button width truncates at the end
    setSize(g.pictures, "longbutton", 81, 24);
    EXPECT_EQ(getButtonRect(ProgressButton, g), (Rect{109, 64, 190, 88}));
}

TEST(ButtonLayout, ThreeSlices)
{
    struct Case {
        int width;
        int buttonWidth;
        std::vector<SliceCopy> copies;
    };
    const Case cases[] = {
        {80, 80, {{0, 0, 80}}},
        {60, 80, {{0, 0, 80}}},
        {81, 80, {{0, 0, 40}, {20, 40, 40}, {40, 41, 40}}},
        {200, 80, {{0, 0, 40}, {20, 40, 40}, {20, 80, 40}, {20, 120, 40}, {40, 160, 40}}},
        {10, 4, {{0, 0, 2}, {1, 2, 2}, {1, 4, 2}, {1, 6, 2}, {2, 8, 2}}},
        // a one-pixel standard width still advances
        {4, 1, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 4, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<SliceCopy> copies = threeSliceCopies(c.width, c.buttonWidth);
        EXPECT_THAT(copies, testing::ElementsAreArray(c.copies)) << c.width << " " << c.buttonWidth;
        if (c.width > c.buttonWidth) { // the right half ends at the button's right edge
            EXPECT_EQ(copies.back().x + copies.back().width, c.width);
        }
    }
}

TEST(ButtonTable, KindsCaptionsAndToolTips)
{
    EXPECT_EQ(buttonKind(buttonIndex(MainButton::Play)), ButtonKind::Picture);
    EXPECT_EQ(buttonKind(buttonIndex(MainButton::Forward)), ButtonKind::Picture);
    EXPECT_EQ(buttonKind(7), ButtonKind::Menu);
    EXPECT_EQ(buttonKind(buttonIndex(MainButton::Analysis)), ButtonKind::None);
    EXPECT_EQ(buttonKind(14), ButtonKind::Dialog);
    EXPECT_EQ(buttonKind(72), ButtonKind::Dialog);
    EXPECT_EQ(buttonPicture(buttonIndex(MainButton::NewMix)), "btn_playlist");
    EXPECT_EQ(buttonPicture(buttonIndex(MainButton::Shuffle)), "btn_shuffle");
    EXPECT_EQ(buttonCaption(5).english, u"&File");
    EXPECT_EQ(buttonCaption(68).english, u"Lookup On Server");
    EXPECT_EQ(buttonCaption(72).textId, 40014);
    EXPECT_TRUE(buttonCaption(30).english.empty());
    EXPECT_NE(buttonToolTip(buttonIndex(MainButton::Crateful), 1),
              buttonToolTip(buttonIndex(MainButton::Crateful), 2));
    EXPECT_EQ(buttonToolTip(buttonIndex(MainButton::Crateful), 0),
              u"Show recommended CD's for purchasing based on the selected album or artist.");
    EXPECT_TRUE(buttonToolTip(20, 0).empty());
}

} // namespace
} // namespace sonavix
