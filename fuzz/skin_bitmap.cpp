// Skin pictures come with skins that users download: any bytes give a null image or an image
// in one of the two formats the painting code draws, of a size that a file of that length
// can describe.
#include "skin/SkinBitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QImage image = sonavix::decodeSkinBitmap(bytes);
    if (image.isNull())
        return 0;
    if (size < 54 || image.width() < 1 || image.height() < 1 ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32))
        __builtin_trap();
    // Every pixel row can be read where the painting code reads it.
    uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += reinterpret_cast<const uint32_t*>(image.constScanLine(y))[image.width() - 1];
    (void)sum;
    return 0;
}
