// JPEG pictures through libjpeg(-turbo), from memory.
#include "platform/PictureCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace sonavix::picture {

namespace {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void failDecoding(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a picture cut short, a damaged scan) leave what could be decoded: nothing is
// printed.
void ignoreMessage(j_common_ptr, int) {}

// Adobe writes CMYK inverted: each value is 255 minus the ink.
void cmykToRgba(RgbaImage& image)
{
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned k = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * k + 127) / 255);
        image.pixels[i + 3] = 255;
    }
}

// Everything that a long jump leaves behind lives in info, errors or image, none of which is
// an automatic variable of this function changed after setjmp.
bool decode(jpeg_decompress_struct& info, ErrorManager& errors, std::span<const uint8_t> bytes,
            RgbaImage& image, std::string& error, const PictureLimits& limits)
{
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        error = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!withinLimits(info.image_width, info.image_height, limits, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 ||
        !withinLimits(info.output_width, info.output_height, limits, error)) {
        if (error.empty())
            error = "unexpected JPEG colour layout";
        jpeg_destroy_decompress(&info);
        return false;
    }
    allocate(image, static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + static_cast<size_t>(info.output_scanline) *
                                                 static_cast<size_t>(image.width) * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk)
        cmykToRgba(image);
    return true;
}

} // namespace

bool decodeJpeg(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
                const PictureLimits& limits)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = failDecoding;
    errors.manager.emit_message = ignoreMessage;
    return decode(info, errors, bytes, image, error, limits);
}

} // namespace sonavix::picture
