#include "library/core/ApplicationLog.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"
#include "tests/skin/SkinFolder.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QPainter>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace sonavix {
namespace {

using test::SkinFolder;

std::filesystem::path dataSkins()
{
    return std::filesystem::path(dataFolder()) / "skins";
}

QColor pixel(const Skin& skin, const char* element, int x = 0, int y = 0)
{
    return skin.picture(skinElement(element)).pixelColor(x, y);
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 2 x 2 BMP of 16 bits a pixel (5-5-5): pure red.
std::string bmp16Red()
{
    std::string b;
    const auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "BM";
    le(54 + 8, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(2, 4);
    le(2, 4);
    le(1, 2);
    le(16, 2);
    le(0, 4);
    le(8, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    for (int i = 0; i < 4; ++i)
        le(0x7C00, 2);
    return b;
}

class SkinTest : public testing::Test {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        setLogPath(utf8ToWide((log_.path() / "log.txt").string()));
    }
    void TearDown() override { setLogPath({}); }

    std::string log() const { return readAll(log_.path() / "log.txt"); }

    test::TempDir program_;
    test::TempDir log_;
    Skin skin_;
};

TEST_F(SkinTest, SkinFolderGivesSettingsPicturesLanguageAndFallbacks)
{
    SkinFolder flat(dataSkins() / "Flat");
    SkinSettings settings;
    settings.buttonWidth = 90;
    settings.backgroundColour = rgb(1, 2, 3);
    flat.settings(settings);
    flat.picture("TOP.bmp", 7, 3, Qt::red);
    flat.picture("top2.bmp", 5, 2, Qt::green);
    flat.picture("btn_play.bmp", 9, 9, Qt::blue);
    flat.picture("BTN_PLAY_de.bmp", 11, 9, Qt::yellow, QImage::Format_Indexed8);
    flat.picture("btn_store.bmp", 13, 7, Qt::cyan, QImage::Format_ARGB32);
    flat.bytes("btn_shuffle.bmp", bmp16Red());
    flat.bytes("left.bmp", "BM this is no picture");
    flat.bytes("right.bmp", bmp16Red().substr(0, 60));

    skin_.setLanguageCode("de");
    skin_.applySkin(u"Flat");
    ASSERT_EQ(skin_.skinName(), std::optional<std::u16string>(u"Flat"));
    EXPECT_EQ(skin_.settingsRead().status, SkinIniResult::Status::Read);
    EXPECT_EQ(skin_.settings().buttonWidth, 90);
    EXPECT_EQ(skin_.backgroundBrush.color(), QColor(1, 2, 3));

    struct Case {
        const char* element;
        Size size;
        const char* source;
        QColor colour;
    };
    const Case cases[] = {
        {"top", {7, 3}, "TOP.bmp", Qt::red},
        {"btn_play", {11, 9}, "BTN_PLAY_de.bmp", Qt::yellow},          // the language's picture
        {"btn_store", {13, 7}, "btn_store.bmp", Qt::cyan},             // 32 bits
        {"btn_shuffle", {2, 2}, "btn_shuffle.bmp", QColor(248, 0, 0)}, // 16 bits
        {"top3", {5, 2}, "fallback top2", Qt::green},
        {"left", {1, 1}, "none", {}},  // damaged
        {"right", {1, 1}, "none", {}}, // cut short
        {"bottom", {1, 1}, "none", {}},
        {"top5", {1, 1}, "none", {}}, // its fallback is missing too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skin_.getBitmapSize(skinElement(c.element)), c.size) << c.element;
        EXPECT_EQ(skin_.pictureSource(skinElement(c.element)), c.source) << c.element;
        if (c.colour.isValid()) {
            EXPECT_EQ(pixel(skin_, c.element), c.colour) << c.element;
        }
    }

    // without the language, the plain picture
    skin_.setLanguageCode("");
    skin_.loadSkinBitmaps();
    EXPECT_EQ(pixel(skin_, "btn_play"), QColor(Qt::blue));
}

TEST_F(SkinTest, VersionOneSkinAndTruncatedSettings)
{
    SkinFolder old(dataSkins() / "Old");
    SkinSettings settings;
    settings.backgroundColour = rgb(9, 8, 7);
    settings.margin = 20;
    MemoryDataOutput out;
    writeSkinSettings(out, settings);
    std::vector<uint8_t> bytes = out.take();
    bytes.erase(bytes.begin() + 1, bytes.begin() + 9);
    bytes[0] = 1;
    old.bytes("skin.ini", std::string(bytes.begin(), bytes.end()));
    skin_.applySkin(u"Old");
    EXPECT_EQ(skin_.settings().mixInfoColour, rgb(9, 8, 7));
    EXPECT_EQ(skin_.mixInfoBrush.color(), QColor(9, 8, 7));
    EXPECT_EQ(skin_.settings().margin, 20);

    // a file cut short: the skin keeps its name and pictures, with the default settings
    SkinFolder cut(dataSkins() / "Cut");
    cut.bytes("skin.ini", std::string(bytes.begin(), bytes.begin() + 20));
    cut.picture("top.bmp", 3, 3, Qt::red);
    skin_.applySkin(u"Cut");
    EXPECT_EQ(skin_.skinName(), std::optional<std::u16string>(u"Cut"));
    EXPECT_EQ(skin_.settings(), SkinSettings{});
    EXPECT_EQ(skin_.settingsRead().reason, "truncated");
    EXPECT_EQ(pixel(skin_, "top"), QColor(Qt::red));
}

TEST_F(SkinTest, AnotherVersionLeavesTheSkinAsItWas)
{
    SkinFolder good(dataSkins() / "Good");
    SkinSettings settings;
    settings.cornerRadius = 3;
    good.settings(settings);
    good.picture("top.bmp", 3, 3, Qt::red);
    SkinFolder future(dataSkins() / "Future");
    future.bytes("skin.ini", std::string(200, '\3'));
    future.picture("top.bmp", 4, 4, Qt::blue);
    skin_.applySkin(u"Good");
    skin_.applySkin(u"Future");
    EXPECT_EQ(skin_.skinName(), std::optional<std::u16string>(u"Good"));
    EXPECT_EQ(skin_.settings().cornerRadius, 3);
    EXPECT_EQ(pixel(skin_, "top"), QColor(Qt::red));
    EXPECT_EQ(skin_.settingsRead().status, SkinIniResult::Status::Unsupported);
}

TEST_F(SkinTest, MissingSkinFallsBackToTheBuiltInSkin)
{
    SkinFolder noSettings(dataSkins() / "NoSettings");
    noSettings.picture("top.bmp", 3, 3, Qt::red);
    for (const std::u16string name : {u"Gone", u"NoSettings", u"../skins", u""}) {
        SkinFolder good(dataSkins() / "Good2");
        good.settings(SkinSettings{});
        skin_.applySkin(u"Good2");
        skin_.applySkin(name);
        EXPECT_EQ(skin_.skinName(), std::nullopt) << wideToUtf8(name);
        EXPECT_EQ(skin_.pictureSource(skinElement("top")), "builtin");
        EXPECT_EQ(skin_.getBitmapSize(skinElement("btn_play")), (Size{48, 32}));
    }
    EXPECT_THAT(log(), testing::HasSubstr("Skin \"Gone\" is missing: using the built-in skin"));
    EXPECT_THAT(log(), testing::HasSubstr("Skin \"NoSettings\" is missing"));
}

TEST_F(SkinTest, BuiltInSkinUsesItsPicturesAndTheProgramFolder)
{
    SkinFolder own(program_.path() / "skin");
    SkinSettings settings;
    settings.listColour = rgb(5, 6, 7);
    own.settings(settings);
    own.picture("Cobrand.bmp", 30, 10, Qt::magenta);
    own.picture("longbuttonb.bmp", 70, 20, Qt::green);
    skin_.applySkin(std::nullopt);
    EXPECT_EQ(skin_.skinName(), std::nullopt);
    EXPECT_EQ(skin_.settings().listColour, rgb(5, 6, 7));
    EXPECT_EQ(skin_.getBitmapSize(skinElement("topright")), (Size{40, 16}));
    EXPECT_EQ(skin_.getBitmapSize(skinElement("longbutton")), (Size{80, 24}));
    EXPECT_EQ(skin_.pictureSource(skinElement("cobrand")), "Cobrand.bmp");
    EXPECT_EQ(skin_.pictureSource(skinElement("longbuttonb")), "longbuttonb.bmp");
    EXPECT_EQ(skin_.pictureSource(skinElement("longbuttonb2")), "fallback longbutton2");
    EXPECT_EQ(skin_.pictureSource(skinElement("top3")), "fallback top2");
    // every element with a built-in picture has one, drawn in the default colours
    for (const SkinElementInfo& e : skinElementNames) {
        if (e.resource) {
            EXPECT_FALSE(skin_.picture(skinElement(e.name)).isNull()) << e.name;
        }
    }
    EXPECT_EQ(pixel(skin_, "nocover"), toQColor(SkinSettings{}.listColour));
    for (int icon = 101; icon <= 108; ++icon)
        EXPECT_EQ(Skin::icon(icon).size(), QSize(16, 16));
}

TEST_F(SkinTest, ListsSkinsWithSettingsFromBothFoldersDataFolderFirst)
{
    SkinFolder(program_.path() / "skins" / "Shared").settings(SkinSettings{});
    SkinFolder(program_.path() / "skins" / "Shipped").settings(SkinSettings{});
    SkinFolder(program_.path() / "skins" / "NoIni").picture("top.bmp", 2, 2, Qt::red);
    SkinFolder(program_.path() / "skins" / "Upper").settings(SkinSettings{}, "SKIN.INI");
    SkinFolder shared(dataSkins() / "Shared");
    SkinSettings mine;
    mine.margin = 3;
    shared.settings(mine);
    skin_.setProgramFolder(program_.path().string() + "/");
    const std::vector<std::u16string> names = listSkins(skin_);
    EXPECT_THAT(names, testing::IsSupersetOf({u"Shared", u"Shipped", u"Upper"}));
    EXPECT_THAT(names, testing::Not(testing::Contains(u"NoIni")));
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Shared"), 1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // the data folder's copy wins
    skin_.applySkin(u"Shared");
    EXPECT_EQ(skin_.settings().margin, 3);
    skin_.applySkin(u"Shipped");
    EXPECT_EQ(skin_.skinName(), std::optional<std::u16string>(u"Shipped"));
}

TEST_F(SkinTest, SavedSettingsReadBack)
{
    SkinFolder(dataSkins() / "Saved").settings(SkinSettings{});
    skin_.applySkin(u"Saved");
    SkinSettings changed = skin_.settings();
    EXPECT_TRUE(skin_.saveSkinSettings(u"Copy"));
    EXPECT_FALSE(skin_.saveSkinSettings(u"../x"));
    skin_.applySkin(u"Copy");
    EXPECT_EQ(skin_.skinName(), std::optional<std::u16string>(u"Copy"));
    EXPECT_EQ(skin_.settingsRead().status, SkinIniResult::Status::Read);
    EXPECT_EQ(skin_.settings(), changed);
    EXPECT_FALSE(std::filesystem::exists(dataSkins() / "Copy" / "skin.ini-saving"));
}

TEST_F(SkinTest, RegisteredWindowsAreToldOfEveryChange)
{
    struct Counter : SkinListener {
        int changes = 0;
        void skinChanged() override { ++changes; }
    } counter;
    skin_.addListener(&counter);
    skin_.applySkin(std::nullopt);
    skin_.applySkin(u"Gone");
    EXPECT_EQ(counter.changes, 2);
    skin_.removeListener(&counter);
    skin_.applySkin(std::nullopt);
    EXPECT_EQ(counter.changes, 2);
}

// The built-in skin's frame lines run unbroken along every edge into the corners, with or
// without the minimise box and the sizing grip.
TEST_F(SkinTest, BuiltInFrameLinesRunIntoTheCorners)
{
    skin_.applySkin(std::nullopt);
    const SkinSettings defaults;
    const QColor light = toQColor(defaults.edgeLightColour);
    const QColor shadow = toQColor(defaults.edgeShadowColour);
    const int w = 300, h = 120;
    struct Edge {
        const char* what;
        QPoint from, step;
        int length;
        QColor colour;
    };
    // the two pixels at each end where a crossing edge is drawn over are left out
    const Edge edges[] = {
        {"top", {0, 0}, {1, 0}, w - 2, light},
        {"left", {0, 2}, {0, 1}, h - 4, light},
        {"bottom", {2, h - 1}, {1, 0}, w - 4, shadow},
        {"right", {w - 1, 2}, {0, 1}, h - 4, shadow},
    };
    for (const bool minimisable : {false, true}) {
        for (const bool resizable : {false, true}) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(Qt::black);
            {
                QPainter painter(&image);
                drawOuterFrame(painter, skin_, w, h, minimisable, resizable);
            }
            for (const Edge& e : edges) {
                int broken = 0;
                for (int i = 0; i < e.length; ++i)
                    broken += image.pixelColor(e.from + i * e.step) != e.colour;
                EXPECT_EQ(broken, 0)
                    << e.what << " minimisable " << minimisable << " resizable " << resizable;
            }
        }
    }
}

// The frame and the divider grips land where their pictures belong.
TEST_F(SkinTest, PaintsFramesGripsAndTheEmptySongPicture)
{
    SkinFolder flat(dataSkins() / "Painted");
    flat.settings(SkinSettings{});
    const std::pair<const char*, QColor> pictures[] = {
        {"top", Qt::red},          {"left", Qt::green},         {"bottom", Qt::blue},
        {"right", Qt::yellow},     {"topleft", Qt::cyan},       {"bottomleft", Qt::magenta},
        {"bottomright", Qt::gray}, {"topright", Qt::darkRed},   {"div_e", Qt::darkGreen},
        {"div_w", Qt::darkBlue},   {"nocover", Qt::darkYellow}, {"top2", Qt::darkMagenta}};
    for (const auto& [name, colour] : pictures)
        flat.picture(std::string(name) + ".bmp", 5, 3, colour);
    skin_.applySkin(u"Painted");

    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawOuterFrame(painter, skin_, 50, 40, true, true);
        drawDividerHandles(painter, skin_, 50, 20, false, true);
    }
    struct Case {
        int x, y;
        QColor colour;
    };
    const Case cases[] = {
        {0, 0, Qt::cyan},
        {4, 2, Qt::cyan},
        {5, 0, Qt::red},
        {0, 10, Qt::green},
        {0, 39, Qt::magenta},
        {10, 39, Qt::blue},
        {49, 20, Qt::yellow},
        {49, 39, Qt::gray},
        {45, 0, Qt::darkRed},
        {44, 0, Qt::red},
        {20, 20, toQColor(SkinSettings{}.backgroundColour)},
        {0, 19, Qt::darkBlue},
        {44, 19, Qt::darkGreen},
        {48, 21, Qt::darkGreen},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image.pixelColor(c.x, c.y), c.colour) << c.x << "," << c.y;

    QImage pane(60, 60, QImage::Format_RGB32);
    pane.fill(Qt::white);
    {
        QPainter painter(&pane);
        paintSongPicture(painter, skin_, {0, 0, 60, 60}, {}, true, true);
    }
    EXPECT_EQ(pane.pixelColor(30, 30), QColor(Qt::darkYellow));
    EXPECT_EQ(pane.pixelColor(2, 2), QColor(Qt::white)); // the inset stays
    // a song picture: fitted into the pane less its inset
    QImage song(200, 100, QImage::Format_RGB32);
    song.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    song.save(&buffer, "PNG");
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    pane.fill(Qt::white);
    {
        QPainter painter(&pane);
        paintSongPicture(painter, skin_, {0, 0, 60, 60}, bytes, true, true);
    }
    EXPECT_EQ(pane.pixelColor(30, 30), QColor(Qt::darkCyan));
    EXPECT_EQ(pane.pixelColor(6, 30), QColor(Qt::darkCyan));  // 50 wide from x = 5
    EXPECT_NE(pane.pixelColor(30, 12), QColor(Qt::darkCyan)); // 25 high, centred

    QImage hidden(60, 60, QImage::Format_RGB32);
    hidden.fill(Qt::white);
    {
        QPainter painter(&hidden);
        paintSongPicture(painter, skin_, {0, 0, 60, 60}, {}, false, true);
    }
    EXPECT_EQ(hidden.pixelColor(30, 30), QColor(Qt::white));

    // a pane frame 12 wide: its third "top2" copy (x = 10) stops at the frame's right end
    QImage box(30, 20, QImage::Format_RGB32);
    box.fill(Qt::white);
    {
        QPainter painter(&box);
        drawPaneFrame(painter, skin_, {0, 5, 12, 15});
    }
    EXPECT_EQ(box.pixelColor(10, 5), QColor(Qt::darkMagenta));
    EXPECT_EQ(box.pixelColor(12, 5), QColor(Qt::white));
    EXPECT_EQ(box.pixelColor(14, 5), QColor(Qt::white));
}

TEST(RoundedRegion, CutsTheCornersOnly)
{
    RoundedRegion outline;
    const QRegion& rounded = outline.make({0, 0, 100, 80}, 6);
    EXPECT_FALSE(rounded.contains(QPoint(0, 0)));
    EXPECT_FALSE(rounded.contains(QPoint(99, 79)));
    EXPECT_TRUE(rounded.contains(QPoint(4, 0)));
    EXPECT_TRUE(rounded.contains(QPoint(50, 40)));
    EXPECT_EQ(rounded.boundingRect(), QRect(0, 0, 100, 80));
    EXPECT_EQ(outline.make({0, 0, 100, 80}, 0), QRegion(0, 0, 100, 80));
    EXPECT_EQ(outline.bounds(), (Rect{0, 0, 100, 80}));
}

} // namespace
} // namespace sonavix
