// Song pictures from arbitrary bytes: decoding either fails with an empty image or gives an
// image whose pixels fill exactly its size, which then scales and fits into a box.
#include "platform/Picture.h"
#include "tags/SongPictures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // Smaller pictures than the program allows keep each run quick; the code paths are the
    // same.
    const PictureLimits limits{2048, int64_t{1} << 20};
    RgbaImage image;
    if (!decodePicture(bytes, image, nullptr, limits)) {
        if (image.width != 0 || !image.pixels.empty())
            std::abort();
        return 0;
    }
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        std::abort();
    const PictureBox box{3, 5, 37, 23};
    const PictureBox place = fitPicture(image.width, image.height, box);
    if (place.left < box.left || place.top < box.top || place.width < 1 || place.height < 1 ||
        place.left + place.width > box.left + box.width ||
        place.top + place.height > box.top + box.height)
        std::abort();
    const RgbaImage scaled = scalePicture(image, place.width, place.height);
    if (scaled.pixels.size() != static_cast<size_t>(place.width) * place.height * 4)
        std::abort();
    return 0;
}
