/*
 * Paints skin pictures, a song's picture and window outlines through QPainter. The geometry
 * arrives ready made, as lists of copies, fitted boxes and outline rows; the code here only fills,
 * clips and copies pixels. Both the outer and the pane frame fill their ground first and then go
 * through drawFrame. paintSongPicture tries drawPicture and turns to the skin's own picture when
 * that returns false. RoundedRegion keeps the last region it built, with its rectangle, for
 * callers to read later.
 */
#include "skin/SkinPainting.h"

#include "skin/Skin.h"
#include "tags/SongPictures.h"

#include <QPainter>
#include <QWidget>

namespace sonavix {

namespace {

void copyPicture(QPainter& painter, const Skin& skin, int element, int x, int y)
{
    const QImage& image = skin.picture(element);
    // An element without a picture leaves what is already painted there.
    if (!image.isNull())
        painter.drawImage(x, y, image);
}

QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

void drawFrame(QPainter& painter, const Skin& skin, const Rect& r, const FramePictures& pictures)
{
    // The last copy along an edge may reach past the frame's end: inside a window (a frame
    // around a box) that part would run on through whatever lies beside it.
    painter.save();
    // Intersecting keeps a clip the caller has set, so a partial repaint stays within its bounds.
    painter.setClipRect(toQRect(r), Qt::IntersectClip);
    for (const PictureCopy& copy : frameCopies(r, pictures, skin.pictureSizes()))
        copyPicture(painter, skin, copy.element, copy.x, copy.y);
    painter.restore();
}

void drawOuterFrame(QPainter& painter, const Skin& skin, int width, int height, bool minimisable,
                    bool resizable)
{
    painter.fillRect(0, 0, width, height, skin.backgroundBrush);
    drawFrame(painter, skin, {0, 0, width, height}, outerFramePictures(minimisable, resizable));
}

void drawPaneFrame(QPainter& painter, const Skin& skin, const Rect& r, int set)
{
    painter.fillRect(toQRect(r), skin.listBrush);
    drawFrame(painter, skin, r, paneFramePictures(set));
}

void drawDividerHandles(QPainter& painter, const Skin& skin, int clientWidth, int dividerY,
                        bool sourceTreeShown, bool browseListsShown)
{
    if (!sourceTreeShown) {
        const int element = skinElement("div_w");
        copyPicture(painter, skin, element, 0, dividerY - skin.getBitmapSize(element).height / 2);
    }
    if (browseListsShown) {
        const int element = skinElement("div_e");
        const Size size = skin.getBitmapSize(element);
        // A handle 12 wide in a client width of 400 starts at 387 and ends at column 398, leaving
        // the last column free.
        copyPicture(painter, skin, element, clientWidth - 1 - size.width,
                    dividerY - size.height / 2);
    }
}

bool drawPicture(QPainter& painter, const Skin& skin, std::span<const uint8_t> pictureBytes,
                 const PictureBox& box)
{
    std::optional<PlacedPicture> placed;
    if (!pictureBytes.empty())
        placed = placePicture(pictureBytes, box);
    if (!placed)
        return false;
    const RgbaImage& rgba = placed->image;
    // The QImage only wraps the decoded buffer, so placed must stay alive until drawImage has run.
    const QImage image(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4,
                       QImage::Format_RGBA8888);
    painter.drawImage(placed->place.left, placed->place.top, image);
    if (placed->framed) {
        painter.setPen(toQColor(skin.settings().edgeShadowColour));
        // One pixel outside the picture: at left 10 and width 50 the lines fall on columns 9 and
        // 60.
        painter.drawRect(placed->place.left - 1, placed->place.top - 1, placed->place.width + 1,
                         placed->place.height + 1);
    }
    return true;
}

void paintSongPicture(QPainter& painter, const Skin& skin, const Rect& songImageRect,
                      std::span<const uint8_t> pictureBytes, bool sourceTreeShown,
                      bool songPictureShown)
{
    if (!sourceTreeShown || !songPictureShown)
        return;
    const std::array<int, 4>& inset = skin.settings().paneInset;
    // The last two insets come off the whole width and height: a pane 200 wide with insets 3, 3,
    // 6, 6 gives a box 194 wide.
    const PictureBox box{songImageRect.left + inset[0], songImageRect.top + inset[1],
                         songImageRect.width() - inset[2], songImageRect.height() - inset[3]};
    if (box.width <= 0 || box.height <= 0)
        return;
    const QRect target(box.left, box.top, box.width, box.height);
    painter.fillRect(target, skin.listBrush);
    if (drawPicture(painter, skin, pictureBytes, box))
        return;
    // no picture: the skin's own, centred and shrunk to fit
    const QImage& none = skin.picture(skinElement("nocover"));
    if (none.isNull())
        return;
    const PictureBox fitted = fitPicture(none.width(), none.height(), box);
    painter.drawImage(QRect(fitted.left, fitted.top, fitted.width, fitted.height), none);
}

const QRegion& RoundedRegion::make(const Rect& r, int radius)
{
    QRegion region;
    const std::vector<OutlineRow> rows = roundedOutline(r, radius);
    // rows with the same span become one rectangle
    size_t start = 0;
    // Runs one step past the last row so that the final run is closed too: spans A, A, B give one
    // rectangle two rows high and one of a single row. No rows leave the region empty.
    for (size_t i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i].left == rows[start].left &&
            rows[i].right == rows[start].right)
            continue;
        const OutlineRow& row = rows[start];
        region += QRect(row.left, row.y, row.right - row.left, int(i - start));
        start = i;
    }
    region_ = region;
    bounds_ = r;
    return region_;
}

void RoundedRegion::apply(QWidget* window, const Rect& r, int radius)
{
    window->setMask(make(r, radius));
}

} // namespace sonavix
