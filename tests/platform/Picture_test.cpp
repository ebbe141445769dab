#include "platform/Picture.h"
#include "tests/support/PictureMaker.h"

#include <gmock/gmock.h>
#include <zlib.h>

namespace sonavix {
namespace {

using namespace test;
using testing::HasSubstr;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

// Colour by position, so that a mirrored or shifted row shows.
Rgba patternColour(int x, int y)
{
    return {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y),
            static_cast<uint8_t>(255 - 20 * x), static_cast<uint8_t>(255 - 50 * y)};
}

RgbaImage decoded(const PictureBytes& bytes)
{
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(decodePicture(bytes, image, &error)) << error;
    return image;
}

TEST(Picture, LosslessFormatsGiveBackEveryPixel)
{
    const RgbaImage image = makeImage(5, 3, patternColour);
    EXPECT_EQ(pictureFormatOf(encodePng(image)), PictureFormat::Png);
    const RgbaImage png = decoded(encodePng(image));
    EXPECT_EQ(png.width, 5);
    EXPECT_EQ(png.height, 3);
    EXPECT_EQ(png.pixels, image.pixels);

    const RgbaImage opaque = makeImage(5, 3, [](int x, int y) {
        Rgba c = patternColour(x, y);
        c[3] = 255;
        return c;
    });
    EXPECT_EQ(decoded(encodeBmp(opaque)).pixels, opaque.pixels);
}

TEST(Picture, JpegComesBackCloseInRgbAndCmyk)
{
    const RgbaImage jpeg = decoded(encodeJpeg(solidImage(17, 9, {200, 100, 50, 255})));
    ASSERT_EQ(jpeg.width, 17);
    ASSERT_EQ(jpeg.height, 9);
    const Rgba centre = pixelAt(jpeg, 8, 4);
    EXPECT_NEAR(centre[0], 200, 3);
    EXPECT_NEAR(centre[1], 100, 3);
    EXPECT_NEAR(centre[2], 50, 3);
    EXPECT_EQ(centre[3], 255);

    // Stored as inverted CMYK: full cyan, no magenta, yellow or black.
    const RgbaImage cmyk = decoded(encodeJpeg(solidImage(8, 8, {0, 255, 255, 255}), true));
    const Rgba cyan = pixelAt(cmyk, 3, 3);
    EXPECT_NEAR(cyan[0], 0, 3);
    EXPECT_NEAR(cyan[1], 255, 3);
    EXPECT_NEAR(cyan[2], 255, 3);
    EXPECT_EQ(cyan[3], 255);
}

TEST(Picture, GifFramesLandOnTheirScreenWithTransparency)
{
    GifFrame frame{.screenWidth = 4,
                   .screenHeight = 3,
                   .left = 1,
                   .top = 1,
                   .width = 3,
                   .height = 2,
                   .palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}},
                   .indexes = {0, 1, 3, 2, 3, 0},
                   .transparent = 3};
    const RgbaImage gif = decoded(encodeGif(frame));
    ASSERT_EQ(gif.width, 4);
    ASSERT_EQ(gif.height, 3);
    const std::vector<Rgba> expected = {kClear, kClear, kClear, kClear, //
                                        kClear, kRed,   kGreen, kClear, //
                                        kClear, kBlue,  kClear, kRed};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pixelAt(gif, i % 4, i / 4), expected[i]) << i;

    // Interlaced rows come back in their places.
    GifFrame interlaced{.screenWidth = 1,
                        .screenHeight = 10,
                        .width = 1,
                        .height = 10,
                        .palette = {{0, 0, 0}, {255, 255, 255}},
                        .interlaced = true};
    for (int row = 0; row < 10; ++row)
        interlaced.indexes.push_back(row % 3 == 0 ? 1 : 0);
    const RgbaImage rows = decoded(encodeGif(interlaced));
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(pixelAt(rows, 0, row)[0], row % 3 == 0 ? 255 : 0) << row;
}

TEST(Picture, BmpLayouts)
{
    struct Case {
        const char* name;
        BmpLayout layout;
        std::vector<Rgba> expected; // rows from the top
    };
    const Case cases[] = {
        {"1 bit, bottom-up",
         {.width = 3,
          .height = 2,
          .bitCount = 1,
          .table = {{255, 0, 0}, {0, 0, 255}},
          .rows = {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0}},
         {kBlue, kRed, kBlue, kRed, kBlue, kRed}},
        {"4 bit, top-down",
         {.width = 3,
          .height = -1,
          .bitCount = 4,
          .table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}},
          .rows = {0x12, 0x00, 0, 0}},
         {kRed, kGreen, {0, 0, 0, 255}}},
        {"8 bit, index past the table is black",
         {.width = 2, .height = 1, .bitCount = 8, .table = {{255, 255, 255}}, .rows = {0, 7, 0, 0}},
         {kWhite, {0, 0, 0, 255}}},
        {"16 bit 5-5-5",
         {.width = 2, .height = 1, .bitCount = 16, .rows = {0x00, 0x7C, 0x1F, 0x00}},
         {kRed, kBlue}},
        {"16 bit 5-6-5 masks",
         {.width = 2,
          .height = 1,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .rows = {0xE0, 0x07, 0x00, 0xF8}},
         {kGreen, kRed}},
        {"24 bit with row padding",
         {.width = 1, .height = 2, .rows = {255, 0, 0, 0, 0, 0, 255, 0}},
         {kRed, kBlue}},
        {"32 bit, fourth byte unused",
         {.width = 1, .height = 1, .bitCount = 32, .rows = {0, 255, 0, 0}},
         {kGreen}},
        {"32 bit masks with alpha in a version 4 header",
         {.headerSize = 108,
          .width = 2,
          .height = 1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
          .rows = {0, 0, 255, 255, 255, 0, 0, 0}},
         {kRed, {0, 0, 255, 0}}},
        {"core header, 8 bit",
         {.headerSize = 12,
          .width = 2,
          .height = 1,
          .bitCount = 8,
          .table = {{0, 255, 0}, {255, 0, 0}},
          .rows = {1, 0, 0, 0}},
         {kRed, kGreen}},
    };
    for (const Case& c : cases) {
        const RgbaImage image = decoded(bmpFile(c.layout));
        ASSERT_EQ(static_cast<size_t>(image.width) * image.height, c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(pixelAt(image, static_cast<int>(i) % image.width,
                              static_cast<int>(i) / image.width),
                      c.expected[i])
                << c.name << " pixel " << i;
    }
}

TEST(Picture, RefusesWhatItCannotOrMustNotDecode)
{
    struct Case {
        const char* name;
        PictureBytes bytes;
        const char* reason;
    };
    PictureBytes hugePng = encodePng(solidImage(1, 1, kRed));
    // IHDR width 20000 with its checksum: 20000 x 1.
    const PictureBytes wideHeader = {0x00, 0x00, 0x4E, 0x20, 0x00, 0x00, 0x00, 0x01};
    std::copy(wideHeader.begin(), wideHeader.end(), hugePng.begin() + 16);
    const uint32_t crc =
        static_cast<uint32_t>(::crc32(::crc32(0, nullptr, 0), hugePng.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        hugePng[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    PictureBytes hugeJpeg = encodeJpeg(solidImage(8, 8, kRed));
    for (size_t i = 2; i + 8 < hugeJpeg.size(); ++i) {
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) { // frame header: height, width
            hugeJpeg[i + 5] = 0x7F;
            hugeJpeg[i + 7] = 0x7F;
            break;
        }
    }
    PictureBytes hugeGif = encodeGif({.screenWidth = 2,
                                      .screenHeight = 1,
                                      .width = 2,
                                      .height = 1,
                                      .palette = {{0, 0, 0}, {1, 1, 1}},
                                      .indexes = {0, 1}});
    hugeGif[6] = 0xFF; // screen 65535 x 65535
    hugeGif[7] = 0xFF;
    hugeGif[8] = 0xFF;
    hugeGif[9] = 0xFF;

    const Case cases[] = {
        {"PNG of 20000 pixels a row", hugePng, "too large"},
        {"JPEG of 32520 x 32520", hugeJpeg, "too large"},
        {"GIF screen of 65535 x 65535", hugeGif, "too large"},
        {"BMP of 8000 x 8000", bmpFile({.width = 8000, .height = 8000}), "too large"},
        {"BMP of no width", bmpFile({.width = 0, .height = 1}), "without pixels"},
        {"BMP rows cut short", bmpFile({.width = 4, .height = 4, .rows = PictureBytes(20)}),
         "cut short"},
        {"BMP run-length coded",
         bmpFile({.width = 1, .height = 1, .bitCount = 8, .compression = 1}), "compressed"},
        {"BMP colour table longer than its bits allow",
         bmpFile({.width = 1,
                  .height = 1,
                  .bitCount = 1,
                  .table = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                  .rows = PictureBytes(4)}),
         "colour table"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a JPEG"},
        {"nothing", {}, "not a JPEG"},
    };
    for (const Case& c : cases) {
        RgbaImage image{1, 1, {1, 2, 3, 4}};
        std::string error;
        EXPECT_FALSE(decodePicture(c.bytes, image, &error)) << c.name;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(image.width, 0) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

TEST(Picture, CutPicturesNeverReadPastTheirEnd)
{
    const RgbaImage image = makeImage(9, 7, patternColour);
    GifFrame frame{.screenWidth = 2,
                   .screenHeight = 2,
                   .width = 2,
                   .height = 2,
                   .palette = {{0, 0, 0}, {255, 255, 255}},
                   .indexes = {0, 1, 1, 0}};
    for (const PictureBytes& whole :
         {encodePng(image), encodeJpeg(image), encodeGif(frame), encodeBmp(image)}) {
        for (size_t length = 0; length < whole.size(); ++length) {
            // A copy of exactly that length, so that the sanitizer sees any read beyond it.
            const PictureBytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
            RgbaImage out;
            if (decodePicture(cut, out))
                EXPECT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height * 4);
            else
                EXPECT_TRUE(out.pixels.empty());
        }
    }
}

TEST(Picture, ScalingAveragesTheCoveredPixels)
{
    const RgbaImage halves = makeImage(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
    const RgbaImage small = scalePicture(halves, 2, 1);
    EXPECT_EQ(pixelAt(small, 0, 0), kRed);
    EXPECT_EQ(pixelAt(small, 1, 0), kBlue);

    const RgbaImage checker = makeImage(2, 2, [](int x, int y) {
        return (x + y) % 2 ? kWhite : Rgba{0, 0, 0, 255};
    });
    EXPECT_EQ(pixelAt(scalePicture(checker, 1, 1), 0, 0), (Rgba{128, 128, 128, 255}));

    const RgbaImage grown = scalePicture(halves, 8, 1);
    EXPECT_EQ(pixelAt(grown, 3, 0), kRed);
    EXPECT_EQ(pixelAt(grown, 4, 0), kBlue);
}

} // namespace
} // namespace sonavix
