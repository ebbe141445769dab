// GIF pictures through giflib, from memory: the first image, placed on the logical screen,
// with its transparent colour.
#include "platform/PictureCodecs.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace sonavix::picture {

namespace {

struct MemoryReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

int readMemory(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t available = reader->bytes.size() - reader->position;
    const size_t n = std::min(available, static_cast<size_t>(std::max(count, 0)));
    std::memcpy(buffer, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string gifError(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "damaged GIF picture";
}

// Reads the extension blocks that follow; the transparent colour index of a graphic control
// block, when there is one, goes to transparent.
bool readExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

bool readImage(GifFileType* gif, int transparent, RgbaImage& image, std::string& error,
               const PictureLimits& limits)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        error = gifError(gif->Error);
        return false;
    }
    const GifImageDesc& frame = gif->Image;
    if (!withinLimits(frame.Width, frame.Height, limits, error))
        return false;
    // A screen of size 0 is taken to be the frame's extent.
    const int64_t screenWidth = gif->SWidth > 0 ? gif->SWidth : int64_t{frame.Left} + frame.Width;
    const int64_t screenHeight =
        gif->SHeight > 0 ? gif->SHeight : int64_t{frame.Top} + frame.Height;
    if (!withinLimits(screenWidth, screenHeight, limits, error))
        return false;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors || colours->ColorCount <= 0) {
        error = "GIF picture without colours";
        return false;
    }
    allocate(image, static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    auto putRow = [&](int row) {
        const int64_t y = int64_t{frame.Top} + row;
        if (y >= screenHeight)
            return;
        for (int x = 0; x < frame.Width; ++x) {
            const int64_t column = int64_t{frame.Left} + x;
            const int index = line[static_cast<size_t>(x)];
            if (column >= screenWidth || index == transparent || index >= colours->ColorCount)
                continue;
            uint8_t* pixel =
                image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(screenWidth) +
                                       static_cast<size_t>(column)) *
                                          4;
            pixel[0] = colours->Colors[index].Red;
            pixel[1] = colours->Colors[index].Green;
            pixel[2] = colours->Colors[index].Blue;
            pixel[3] = 255;
        }
    };
    if (frame.Interlace) {
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
                    error = gifError(gif->Error);
                    return false;
                }
                putRow(row);
            }
        }
    } else {
        for (int row = 0; row < frame.Height; ++row) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
                error = gifError(gif->Error);
                return false;
            }
            putRow(row);
        }
    }
    return true;
}

} // namespace

bool decodeGif(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits)
{
    MemoryReader reader{bytes};
    int code = 0;
    GifFileType* gif = DGifOpen(&reader, readMemory, &code);
    if (!gif) {
        error = gifError(code);
        return false;
    }
    GifCloser closer{gif};
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            error = gifError(gif->Error);
            return false;
        }
        switch (record) {
        case IMAGE_DESC_RECORD_TYPE:
            return readImage(gif, transparent, image, error, limits);
        case EXTENSION_RECORD_TYPE:
            if (!readExtension(gif, transparent)) {
                error = gifError(gif->Error);
                return false;
            }
            break;
        case TERMINATE_RECORD_TYPE:
            error = "GIF picture without image";
            return false;
        default:
            error = "damaged GIF picture";
            return false;
        }
    }
}

} // namespace sonavix::picture
