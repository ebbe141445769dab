#pragma once

// The decoders behind decodePicture, one a format. Each fills the image or answers false with
// the reason; none writes anything else or keeps state between calls.

#include "platform/Picture.h"

namespace sonavix::picture {

bool decodeJpeg(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
                const PictureLimits& limits);
bool decodePng(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits);
bool decodeGif(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits);
bool decodeBmp(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits);

// Whether a picture of that size may be decoded; else the reason goes to error.
bool withinLimits(int64_t width, int64_t height, const PictureLimits& limits, std::string& error);

// An image of that size, every pixel transparent black.
void allocate(RgbaImage& image, int width, int height);

} // namespace sonavix::picture
