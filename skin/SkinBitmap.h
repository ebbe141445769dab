#pragma once

#include <QByteArray>
#include <QImage>

namespace sonavix {

// A skin picture: the bytes of a BMP file as an image in 32-bit RGB (or ARGB when it has an
// alpha channel). A damaged, cut short or unreadable file gives a null image: an uncompressed
// file must hold every pixel row its header announces.
QImage decodeSkinBitmap(const QByteArray& bytes);

} // namespace sonavix
