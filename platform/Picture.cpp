#include "platform/Picture.h"

#include "platform/PictureCodecs.h"

#include <algorithm>
#include <cstring>

namespace sonavix {

namespace picture {

bool withinLimits(int64_t width, int64_t height, const PictureLimits& limits, std::string& error)
{
    if (width < 1 || height < 1) {
        error = "picture without pixels";
        return false;
    }
    if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels) {
        error = "picture too large";
        return false;
    }
    return true;
}

void allocate(RgbaImage& image, int width, int height)
{
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

} // namespace picture

PictureFormat pictureFormatOf(std::span<const uint8_t> bytes)
{
    auto startsWith = [&bytes](std::string_view signature) {
        return bytes.size() >= signature.size() &&
               std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    };
    if (startsWith("\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return PictureFormat::Gif;
    if (startsWith("BM"))
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

bool decodePicture(std::span<const uint8_t> bytes, RgbaImage& image, std::string* error,
                   const PictureLimits& limits)
{
    image = RgbaImage();
    std::string reason;
    bool decoded = false;
    switch (pictureFormatOf(bytes)) {
    case PictureFormat::Jpeg:
        decoded = picture::decodeJpeg(bytes, image, reason, limits);
        break;
    case PictureFormat::Png:
        decoded = picture::decodePng(bytes, image, reason, limits);
        break;
    case PictureFormat::Gif:
        decoded = picture::decodeGif(bytes, image, reason, limits);
        break;
    case PictureFormat::Bmp:
        decoded = picture::decodeBmp(bytes, image, reason, limits);
        break;
    case PictureFormat::Unknown:
        reason = "not a JPEG, PNG, GIF or BMP picture";
        break;
    }
    if (!decoded) {
        image = RgbaImage();
        if (error)
            *error = reason.empty() ? "damaged picture" : reason;
    }
    return decoded;
}

RgbaImage scalePicture(const RgbaImage& image, int width, int height)
{
    RgbaImage out;
    picture::allocate(out, width, height);
    if (image.width < 1 || image.height < 1)
        return out;
    // Source columns [x0, x1) and rows [y0, y1) of each target pixel, never empty.
    auto span = [](int target, int count, int size, int& from, int& to) {
        from = static_cast<int>(static_cast<int64_t>(target) * size / count);
        to = static_cast<int>(static_cast<int64_t>(target + 1) * size / count);
        to = std::max(to, from + 1);
    };
    for (int y = 0; y < height; ++y) {
        int y0, y1;
        span(y, height, image.height, y0, y1);
        for (int x = 0; x < width; ++x) {
            int x0, x1;
            span(x, width, image.width, x0, x1);
            uint64_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row =
                    image.pixels.data() + static_cast<size_t>(sy) * image.width * 4;
                for (int sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += row[sx * 4 + c];
                }
            }
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            uint8_t* pixel = out.pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
                pixel[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

} // namespace sonavix
