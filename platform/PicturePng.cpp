// PNG pictures through libpng's simplified reading interface, from memory.
#include "platform/PictureCodecs.h"

#include <png.h>

namespace sonavix::picture {

namespace {

// Frees libpng's state however the decoding ends.
struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

} // namespace

bool decodePng(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ImageGuard guard{png};
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = png.message;
        return false;
    }
    if (!withinLimits(png.width, png.height, limits, error))
        return false;
    png.format = PNG_FORMAT_RGBA;
    allocate(image, static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}

} // namespace sonavix::picture
