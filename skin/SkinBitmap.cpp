#include "skin/SkinBitmap.h"

#include <cstdint>
#include <cstdlib>

namespace sonavix {

namespace {

uint32_t littleEndian(const QByteArray& bytes, int at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Whether an uncompressed BMP holds all the pixel rows its header announces (a file cut
// short would otherwise show whatever the reader filled in).
bool bitmapComplete(const QByteArray& bytes)
{
    if (bytes.size() < 54)
        return false;
    const uint32_t compression = littleEndian(bytes, 30, 4);
    if (compression != 0 && compression != 3)
        return true; // run-length data: the reader checks it
    const auto width = static_cast<int32_t>(littleEndian(bytes, 18, 4));
    const auto height = static_cast<int32_t>(littleEndian(bytes, 22, 4));
    const uint32_t bits = littleEndian(bytes, 28, 2);
    const uint64_t stride = ((uint64_t(std::abs(int64_t{width})) * bits + 31) / 32) * 4;
    const uint64_t needed =
        littleEndian(bytes, 10, 4) + stride * uint64_t(std::abs(int64_t{height}));
    return needed <= static_cast<uint64_t>(bytes.size());
}

} // namespace

QImage decodeSkinBitmap(const QByteArray& bytes)
{
    if (!bitmapComplete(bytes))
        return {};
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace sonavix
