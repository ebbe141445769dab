#pragma once

// Small pictures made in the tests: RGBA images encoded as PNG, JPEG and GIF through the
// encoders of the image libraries, and BMP files of every layout written out byte by byte.

#include "platform/Picture.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace sonavix::test {

using PictureBytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

inline Rgba pixelAt(const RgbaImage& image, int x, int y)
{
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An image whose pixel (x, y) is colour(x, y).
template <typename Colour> RgbaImage makeImage(int width, int height, Colour&& colour)
{
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            std::copy(c.begin(), c.end(),
                      image.pixels.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
        }
    }
    return image;
}

inline RgbaImage solidImage(int width, int height, Rgba colour)
{
    return makeImage(width, height, [colour](int, int) { return colour; });
}

inline PictureBytes encodePng(const RgbaImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
    PictureBytes out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// With cmyk, the image's four bytes a pixel are taken as C, M, Y and K.
inline PictureBytes encodeJpeg(const RgbaImage& image, bool cmyk = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) +
                       static_cast<size_t>(info.next_scanline) * image.width * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    PictureBytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return out;
}

struct GifFrame {
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 3>> palette{}; // 2, 4, 8 ... 256 entries
    std::vector<uint8_t> indexes{};                // width x height, rows from the top
    int transparent = -1;
    bool interlaced = false;
};

inline PictureBytes encodeGif(const GifFrame& frame)
{
    PictureBytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* file, const GifByteType* bytes, int count) {
            auto* target = static_cast<PictureBytes*>(file->UserData);
            target->insert(target->end(), bytes, bytes + count);
            return count;
        },
        &error);
    std::vector<GifColorType> colours;
    for (const auto& c : frame.palette)
        colours.push_back({c[0], c[1], c[2]});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, frame.screenWidth, frame.screenHeight, 8, 0, map);
    if (frame.transparent >= 0) {
        GraphicsControlBlock control{0, false, 0, frame.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                     nullptr);
    std::vector<int> rows;
    if (frame.interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int row = start; row < frame.height; row += step)
                rows.push_back(row);
        }
    } else {
        for (int row = 0; row < frame.height; ++row)
            rows.push_back(row);
    }
    for (int row : rows) {
        std::vector<GifPixelType> line(frame.indexes.begin() + row * frame.width,
                                       frame.indexes.begin() + (row + 1) * frame.width);
        EGifPutLine(gif, line.data(), frame.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

inline void putLe(PictureBytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A BMP file: the file header, an information header of headerSize bytes (12 for the core
// header; the masks of a 40-byte header with compression 3 follow it), the colour table
// (BGR0 entries, BGR in a core file) and the rows as given.
struct BmpLayout {
    int headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks{};
    std::vector<std::array<uint8_t, 3>> table{}; // RGB
    PictureBytes rows{};
};

inline PictureBytes bmpFile(const BmpLayout& layout)
{
    PictureBytes info;
    putLe(info, static_cast<uint32_t>(layout.headerSize), 4);
    if (layout.headerSize == 12) {
        putLe(info, static_cast<uint32_t>(layout.width), 2);
        putLe(info, static_cast<uint32_t>(layout.height), 2);
        putLe(info, 1, 2);
        putLe(info, layout.bitCount, 2);
    } else {
        putLe(info, static_cast<uint32_t>(layout.width), 4);
        putLe(info, static_cast<uint32_t>(layout.height), 4);
        putLe(info, 1, 2);
        putLe(info, layout.bitCount, 2);
        putLe(info, layout.compression, 4);
        putLe(info, static_cast<uint32_t>(layout.rows.size()), 4);
        putLe(info, 2835, 4);
        putLe(info, 2835, 4);
        putLe(info, static_cast<uint32_t>(layout.table.size()), 4);
        putLe(info, 0, 4);
        for (uint32_t mask : layout.masks)
            putLe(info, mask, 4);
        info.resize(std::max(info.size(), static_cast<size_t>(layout.headerSize)));
    }
    for (const auto& c : layout.table) {
        info.insert(info.end(), {c[2], c[1], c[0]});
        if (layout.headerSize != 12)
            info.push_back(0);
    }
    PictureBytes file = {'B', 'M'};
    putLe(file, static_cast<uint32_t>(14 + info.size() + layout.rows.size()), 4);
    putLe(file, 0, 4);
    putLe(file, static_cast<uint32_t>(14 + info.size()), 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), layout.rows.begin(), layout.rows.end());
    return file;
}

// A 24-bit BMP of the image, rows from the bottom.
inline PictureBytes encodeBmp(const RgbaImage& image)
{
    BmpLayout layout{.width = image.width, .height = image.height};
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) / 4 * 4;
    for (int y = image.height - 1; y >= 0; --y) {
        PictureBytes row;
        for (int x = 0; x < image.width; ++x) {
            const Rgba c = pixelAt(image, x, y);
            row.insert(row.end(), {c[2], c[1], c[0]});
        }
        row.resize(stride);
        layout.rows.insert(layout.rows.end(), row.begin(), row.end());
    }
    return bmpFile(layout);
}

} // namespace sonavix::test
