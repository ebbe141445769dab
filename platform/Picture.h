#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

// A decoded picture: rows from top to bottom, four bytes a pixel (red, green, blue, alpha).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

enum class PictureFormat { Unknown, Jpeg, Png, Gif, Bmp };

// The format by the bytes' signature, whatever a name or a MIME type claims.
PictureFormat pictureFormatOf(std::span<const uint8_t> bytes);

// The largest picture that is decoded: a picture that announces more is refused before any
// pixel memory is taken.
struct PictureLimits {
    int maxSide = 16384;
    int64_t maxPixels = int64_t{1} << 25;
};

// Decodes a JPEG, PNG, GIF (its first image) or BMP picture held in memory. False, with the
// reason in *error when asked, for another format, a damaged picture or one beyond the
// limits; the image is then empty.
bool decodePicture(std::span<const uint8_t> bytes, RgbaImage& image, std::string* error = nullptr,
                   const PictureLimits& limits = {});

// The picture shrunk (or stretched) to width x height, each target pixel the average of the
// source pixels it covers. Both sizes must be at least 1.
RgbaImage scalePicture(const RgbaImage& image, int width, int height);

} // namespace sonavix
