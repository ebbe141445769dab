#pragma once

#include "skin/rules/FrameGeometry.h"

#include <QRegion>
#include <cstdint>
#include <span>

class QPainter;
class QWidget;

namespace sonavix {

class Skin;
struct PictureBox;

// Copies the frame's pictures around r (edges first, corners over their ends).
void drawFrame(QPainter& painter, const Skin& skin, const Rect& r, const FramePictures& pictures);

// The border of a skinned window of client size w x h: the background filled, then the outer
// frame (with the minimise box and the sizing grip where the window offers them).
void drawOuterFrame(QPainter& painter, const Skin& skin, int width, int height, bool minimisable,
                    bool resizable);

// A frame around a list or text box: r filled with the list colour, then the pane frame
// (set 2, or the sets 3, 4 and 5 of other panels).
void drawPaneFrame(QPainter& painter, const Skin& skin, const Rect& r, int set = 2);

// The grips at the ends of the divider under the browse lists, centred on dividerY: "div_w"
// at the left edge when the source tree is hidden, "div_e" ending at width - 1 when the
// browse lists are shown.
void drawDividerHandles(QPainter& painter, const Skin& skin, int clientWidth, int dividerY,
                        bool sourceTreeShown, bool browseListsShown);

// A picture file's bytes decoded and fitted into the box (framed when much smaller); false
// when they do not decode.
bool drawPicture(QPainter& painter, const Skin& skin, std::span<const uint8_t> pictureBytes,
                 const PictureBox& box);

// The song picture pane (only while the source tree and the song picture are shown): the
// picture's bytes fitted into the pane less its inset, or, without a picture or with one that
// does not decode, the skin's "nocover" picture.
void paintSongPicture(QPainter& painter, const Skin& skin, const Rect& songImageRect,
                      std::span<const uint8_t> pictureBytes, bool sourceTreeShown,
                      bool songPictureShown);

// The rounded outline of a skinned window.
class RoundedRegion {
public:
    // The region of r with corners of the given radius.
    const QRegion& make(const Rect& r, int radius);
    // make, then the window is cut to it.
    void apply(QWidget* window, const Rect& r, int radius);

    const QRegion& region() const { return region_; }
    const Rect& bounds() const { return bounds_; }

private:
    QRegion region_;
    Rect bounds_;
};

} // namespace sonavix
