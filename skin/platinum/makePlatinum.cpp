// Draws the built-in skin "Platinum" in the default colours: one BMP file per element that
// the built-in skin carries ("<number>.bmp"), the tree icons ("icon<number>.png") and the
// resource list "platinum.qrc" naming them. Run at build time:  makePlatinum OUTPUT_FOLDER
#include "skin/rules/FrameGeometry.h"
#include "skin/rules/SkinElements.h"
#include "skin/rules/SkinSettings.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace sonavix;

namespace {

// Must stay above the colours below: objects in one source file are initialised in order, and they
// read it.
const SkinSettings defaults;

QColor colour(ColorRef c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

const QColor background = colour(defaults.backgroundColour);
const QColor highlight = colour(defaults.edgeHighlightColour);
const QColor light = colour(defaults.edgeLightColour);
const QColor face = colour(defaults.edgeFaceColour);
const QColor shadow = colour(defaults.edgeShadowColour);
const QColor list = colour(defaults.listColour);
const QColor header = colour(defaults.headerColour);
const QColor buttonText = colour(defaults.buttonTextColours[0]);
const QColor inactive = colour(defaults.buttonTextColours[2]);

using Draw = std::function<void(QPainter&, int w, int h)>;

void line(QPainter& p, QColor c, int x0, int y0, int x1, int y1)
{
    p.setPen(c);
    p.drawLine(x0, y0, x1, y1);
}

// A raised (or, pressed, sunken) box edge around the whole picture.
void bevel(QPainter& p, int w, int h, bool pressed, QColor fill)
{
    p.fillRect(0, 0, w, h, fill);
    // Light from the top left makes the box look raised; swapping the two colours makes it look
    // sunken.
    const QColor a = pressed ? shadow : highlight;
    const QColor b = pressed ? highlight : shadow;
    line(p, a, 0, 0, w - 1, 0);
    line(p, a, 0, 0, 0, h - 1);
    // Drawn last, so the bottom and right colour takes the shared corners at bottom left and top
    // right.
    line(p, b, 0, h - 1, w - 1, h - 1);
    line(p, b, w - 1, 0, w - 1, h - 1);
}

// Outer frame: light lines on the top and left, dark ones on the bottom and right. Only the
// lines are drawn (every picture starts filled with the background), so that a corner made of
// two edges keeps both.
void topEdge(QPainter& p, int w, int)
{
    line(p, light, 0, 0, w - 1, 0);
    line(p, highlight, 0, 1, w - 1, 1);
}
void leftEdge(QPainter& p, int, int h)
{
    line(p, light, 0, 0, 0, h - 1);
    line(p, highlight, 1, 0, 1, h - 1);
}
void bottomEdge(QPainter& p, int w, int h)
{
    line(p, face, 0, h - 2, w - 1, h - 2);
    line(p, shadow, 0, h - 1, w - 1, h - 1);
}
void rightEdge(QPainter& p, int w, int h)
{
    line(p, face, w - 2, 0, w - 2, h - 1);
    line(p, shadow, w - 1, 0, w - 1, h - 1);
}
void closeBox(QPainter& p, int w, const std::array<int, 4>& m)
{
    // The window's press handler asks the same function with the window's width; here it gets the
    // picture's.
    const Rect r = getCloseBoxRect(w, m);
    // One more each way, as the diagonals below end on r.right and r.bottom themselves.
    p.fillRect(r.left, r.top, r.width() + 1, r.height() + 1, face);
    line(p, shadow, r.left, r.top, r.right, r.bottom);
    line(p, shadow, r.left, r.bottom, r.right, r.top);
}
void minimizeBox(QPainter& p, int w, const std::array<int, 4>& m)
{
    const Rect r = getMinimizeBoxRect(w, m);
    p.fillRect(r.left, r.top, r.width() + 1, r.height() + 1, face);
    line(p, shadow, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
}
void topRight(QPainter& p, int w, int h, bool withMinimize)
{
    topEdge(p, w, h);
    rightEdge(p, w, h);
    if (withMinimize)
        minimizeBox(p, w, defaults.minimizeBoxMetrics);
    closeBox(p, w, defaults.closeBoxMetrics);
}
void bottomRightGrip(QPainter& p, int w, int h)
{
    bottomEdge(p, w, h);
    rightEdge(p, w, h);
    // Diagonal ridges, a highlight with a shadow one pixel nearer the corner. At 16 by 16, i takes
    // 3, 7 and 11, and the first highlight runs from (10, 13) to (13, 10). Ending at w - 3 and h -
    // 3 keeps clear of the two edge lines, and the limit on i keeps the start inside the picture.
    for (int i = 3; i < std::min(w, h) - 2; i += 4) {
        line(p, highlight, w - 3 - i, h - 3, w - 3, h - 3 - i);
        line(p, shadow, w - 2 - i, h - 3, w - 3, h - 2 - i);
    }
}

// A pane frame: sunken, filled with the list colour.
Draw paneEdge(bool horizontal, bool first, QColor dark)
{
    // Captured by value, since the drawing runs only after this call has returned.
    return [=](QPainter& p, int w, int h) {
        p.fillRect(0, 0, w, h, list);
        // Here first means the top or left side: dark outside and face inside. The opposite sides
        // get highlight and light, which makes the pane look sunken. The outer line lies on the
        // picture's outer border, so on a bottom edge 2 high it is row 1 and the inner line row 0.
        const QColor outer = first ? dark : highlight;
        const QColor inner = first ? face : light;
        if (horizontal) {
            line(p, outer, 0, first ? 0 : h - 1, w - 1, first ? 0 : h - 1);
            line(p, inner, 0, first ? 1 : h - 2, w - 1, first ? 1 : h - 2);
        } else {
            line(p, outer, first ? 0 : w - 1, 0, first ? 0 : w - 1, h - 1);
            line(p, inner, first ? 1 : w - 2, 0, first ? 1 : w - 2, h - 1);
        }
    };
}
Draw paneCorner(bool top, bool left, QColor dark)
{
    return [=](QPainter& p, int w, int h) {
        paneEdge(true, top, dark)(p, w, h);
        const int outerX = left ? 0 : w - 1;
        const int innerX = left ? 1 : w - 2;
        // The outer column runs the full height and so wins the corner pixel over the horizontal
        // edge.
        line(p, left ? dark : highlight, outerX, 0, outerX, h - 1);
        // Leaves out the row of the outer horizontal line: in a 4 by 4 top corner it covers rows 1
        // to 3, in a bottom corner rows 0 to 2.
        line(p, left ? face : light, innerX, top ? 1 : 0, innerX, top ? h - 1 : h - 2);
    };
}

void glyphButton(QPainter& p, int w, int h, int state, const std::function<void(QPainter&)>& glyph)
{
    // state: 0 normal, 1 over, 2 down, 3 inactive
    bevel(p, w, h, state == 2, state == 1 ? highlight : background);
    // Set after the bevel, whose straight lines stay sharp without it.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(state == 3 ? inactive : buttonText);
    // Moves only the glyph of a pressed button, one pixel right and down; the bevel is already
    // drawn.
    p.translate(state == 2 ? 1 : 0, state == 2 ? 1 : 0);
    glyph(p);
}

QPolygon triangle(int x0, int y0, int x1, int y1, int x2, int y2)
{
    return QPolygon({QPoint(x0, y0), QPoint(x1, y1), QPoint(x2, y2)});
}

struct Picture {
    int width;
    int height;
    Draw draw;
};

// Builds the drawings by element name without running them; main picks out those it needs. A name
// in the element table with a resource number needs an entry here, or main stops with an error.
std::map<std::string, Picture> pictures()
{
    std::map<std::string, Picture> all;
    // The width also places the menus: mainButtonRect starts the first one 20 past the title, at
    // 180 with this picture.
    all["title"] = {160, 24, [](QPainter& p, int w, int h) {
                        p.fillRect(0, 0, w, h, background);
                        QFont font("DejaVu Sans");
                        font.setPixelSize(15);
                        font.setBold(true);
                        p.setFont(font);
                        p.setPen(buttonText);
                        p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter,
                                   "Sonavix Mixer");
                    }};
    all["top"] = {16, 4, topEdge};
    all["left"] = {4, 16, leftEdge};
    all["bottom"] = {16, 4, bottomEdge};
    all["right"] = {4, 16, rightEdge};
    all["topleft"] = {8, 8, [](QPainter& p, int w, int h) {
                          topEdge(p, w, h);
                          leftEdge(p, w, h);
                          // leftEdge has just put its highlight on pixel (1, 0) of the light top
                          // line, so the top is drawn again. The height passed makes no difference
                          // to topEdge.
                          topEdge(p, w, 2);
                      }};
    all["bottomleft"] = {8, 8, [](QPainter& p, int w, int h) {
                             bottomEdge(p, w, h);
                             line(p, light, 0, 0, 0, h - 1);
                             // Stops above the two bottom lines, at row 5 in a picture 8 high,
                             // while the light line runs down through them.
                             line(p, highlight, 1, 0, 1, h - 3);
                         }};
    all["bottomright_nores"] = {8, 8, [](QPainter& p, int w, int h) {
                                    rightEdge(p, w, h);
                                    // Bottom after right here, so the bottom lines run through the
                                    // corner; the grip picture has it the other way round.
                                    bottomEdge(p, w, h);
                                }};
    all["bottomright"] = {16, 16, bottomRightGrip};
    all["topright"] = {40, 16, [](QPainter& p, int w, int h) { topRight(p, w, h, true); }};
    all["topright_nomin"] = {40, 16, [](QPainter& p, int w, int h) { topRight(p, w, h, false); }};
    // One set of four edges, 2 thick, and four corners. Names are joined from prefix, side and
    // suffix, such as "dlg_topleft2".
    const auto paneSet = [&](const std::string& prefix, const std::string& suffix, QColor dark) {
        all[prefix + "top" + suffix] = {16, 2, paneEdge(true, true, dark)};
        all[prefix + "left" + suffix] = {2, 16, paneEdge(false, true, dark)};
        all[prefix + "bottom" + suffix] = {16, 2, paneEdge(true, false, dark)};
        all[prefix + "right" + suffix] = {2, 16, paneEdge(false, false, dark)};
        all[prefix + "topleft" + suffix] = {4, 4, paneCorner(true, true, dark)};
        all[prefix + "bottomleft" + suffix] = {4, 4, paneCorner(false, true, dark)};
        all[prefix + "bottomright" + suffix] = {4, 4, paneCorner(false, false, dark)};
        all[prefix + "topright" + suffix] = {4, 4, paneCorner(true, false, dark)};
    };
    paneSet("", "2", shadow);
    paneSet("", "4", header);
    paneSet("dlg_", "2", shadow);
    all["dlg_undertab_west"] = {8, 2, paneEdge(true, true, shadow)};
    all["dlg_undertab_east"] = {8, 2, paneEdge(true, true, shadow)};
    const auto band = [](int left, int right) {
        return [=](QPainter& p, int w, int h) {
            // The upper half is background and the lower a fixed grey: at 40 high, rows 0 to 19
            // and 20 to 39.
            for (int y = 0; y < h; ++y)
                line(p, y < h / 2 ? background : QColor(232, 232, 232), 0, y, w - 1, y);
            line(p, light, 0, 0, w - 1, 0);
            line(p, shadow, 0, h - 1, w - 1, h - 1);
            // Only the outer ends get a side line, so the pieces join without a seam.
            if (left)
                line(p, light, 0, 0, 0, h - 1);
            if (right)
                line(p, shadow, w - 1, 0, w - 1, h - 1);
        };
    };
    all["w"] = {8, 40, band(1, 0)};
    all["e"] = {8, 40, band(0, 1)};
    all["c"] = {16, 40, band(0, 0)};
    all["sort_up"] = {9, 5, [](QPainter& p, int w, int h) {
                          p.fillRect(0, 0, w, h, header);
                          p.setPen(Qt::NoPen);
                          p.setBrush(shadow);
                          p.drawPolygon(triangle(0, h - 1, w / 2, 0, w - 1, h - 1));
                      }};
    all["sort_down"] = {9, 5, [](QPainter& p, int w, int h) {
                            p.fillRect(0, 0, w, h, header);
                            p.setPen(Qt::NoPen);
                            p.setBrush(shadow);
                            p.drawPolygon(triangle(0, 0, w / 2, h - 1, w - 1, 0));
                        }};
    all["button"] = {40, 18, [](QPainter& p, int w, int h) { bevel(p, w, h, false, face); }};
    all["button2"] = {40, 18, [](QPainter& p, int w, int h) { bevel(p, w, h, true, face); }};
    all["longbutton"] = {80, 24, [](QPainter& p, int w, int h) { bevel(p, w, h, false, light); }};
    all["longbutton2"] = {80, 24, [](QPainter& p, int w, int h) { bevel(p, w, h, true, face); }};
    // One row taller than the picture, so the bevel's bottom line falls outside it and the tab is
    // open below.
    all["tab"] = {60, 20, [](QPainter& p, int w, int h) { bevel(p, w, h + 1, false, background); }};
    // the sliders' thumb: a small raised key with a groove down its middle
    all["thumb"] = {11, 20, [](QPainter& p, int w, int h) {
                        bevel(p, w, h, false, face);
                        line(p, shadow, w / 2, 4, w / 2, h - 5);
                        line(p, highlight, w / 2 + 1, 4, w / 2 + 1, h - 5);
                    }};
    all["nocover"] = {100, 100, [](QPainter& p, int w, int h) {
                          p.fillRect(0, 0, w, h, list);
                          p.setRenderHint(QPainter::Antialiasing);
                          p.setPen(QPen(shadow, 3));
                          p.setBrush(Qt::NoBrush);
                          p.drawEllipse(QPoint(w / 2, h / 2), w / 3, h / 3);
                          p.setBrush(shadow);
                          p.drawEllipse(QPoint(w / 2, h / 2), 4, 4);
                      }};
    const auto grip = [](QPainter& p, int w, int h) {
        p.fillRect(0, 0, w, h, background);
        // Pairs of lines at 2, 5 and 8 in a picture 12 wide; stopping before w - 1 leaves room for
        // the shadow at x + 1.
        for (int x = 2; x < w - 1; x += 3) {
            line(p, highlight, x, 1, x, h - 2);
            line(p, shadow, x + 1, 1, x + 1, h - 2);
        }
    };
    all["div_e"] = {12, 8, grip};
    all["div_w"] = {12, 8, grip};
    // The coordinates are fixed for pictures of 48 by 32, or 24 by 16 for the two history buttons;
    // changing a size below means moving these too.
    const std::map<std::string, std::function<void(QPainter&)>> glyphs{
        {"btn_play", [](QPainter& p) { p.drawPolygon(triangle(18, 8, 32, 16, 18, 24)); }},
        {"btn_playlist",
         [](QPainter& p) {
             for (int y = 9; y <= 21; y += 6)
                 p.drawRect(14, y, 20, 3);
         }},
        {"btn_shuffle",
         [](QPainter& p) {
             p.drawPolygon(triangle(12, 8, 24, 16, 12, 24));
             p.drawPolygon(triangle(24, 8, 36, 16, 24, 24));
         }},
        {"btn_device", [](QPainter& p) { p.drawRect(16, 8, 16, 16); }},
        {"btn_store", [](QPainter& p) { p.drawEllipse(QPoint(24, 16), 9, 9); }},
        {"btn_hist_prev", [](QPainter& p) { p.drawPolygon(triangle(16, 3, 8, 8, 16, 13)); }},
        {"btn_hist_next", [](QPainter& p) { p.drawPolygon(triangle(8, 3, 16, 8, 8, 13)); }},
    };
    // In the order of glyphButton's state numbers, which index this array.
    const char* states[] = {"", "_over", "_down", "_inact"};
    for (const auto& [name, glyph] : glyphs) {
        const bool history = name.rfind("btn_hist", 0) == 0;
        // Each drawing keeps its own copy of the glyph, as the map is gone once this function
        // returns.
        for (int state = 0; state < 4; ++state)
            all[name + states[state]] = {
                history ? 24 : 48, history ? 16 : 32,
                [glyph, state](QPainter& p, int w, int h) { glyphButton(p, w, h, state, glyph); }};
    }
    return all;
}

// The tree's icons: a small coloured shape each.
void drawIcon(QPainter& p, int number)
{
    static const QColor colours[] = {
        QColor(40, 90, 160), QColor(200, 150, 40), QColor(60, 140, 60),   QColor(150, 60, 150),
        QColor(180, 60, 50), QColor(60, 140, 160), QColor(120, 120, 120), QColor(210, 110, 30)};
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    // 101 takes the first colour and 108 the last. A number below 101 could index before the
    // array.
    p.setBrush(colours[(number - 101) % 8]);
    // Half-pixel positions put the straight sides of the one-pixel outline on whole pixels despite
    // the antialiasing.
    if (number % 2)
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    else
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makePlatinum OUTPUT_FOLDER\n");
        return 2;
    }
    // Text drawing needs the application object: the title picture uses a QFont.
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QString list = "<RCC>\n  <qresource prefix=\"/platinum\">\n";
    const auto all = pictures();
    for (const SkinElementInfo& e : skinElementNames) {
        // No resource number means the built-in skin carries no such picture.
        if (e.resource == 0)
            continue;
        const auto found = all.find(std::string(e.name));
        // Fails the build step instead of leaving a gap in the skin.
        if (found == all.end()) {
            std::fprintf(stderr, "makePlatinum: no drawing for %s\n", std::string(e.name).c_str());
            return 1;
        }
        const Picture& picture = found->second;
        QImage image(picture.width, picture.height, QImage::Format_RGB32);
        image.fill(background);
        {
            // Scoped so that the painter has finished with the image before it is saved.
            QPainter painter(&image);
            picture.draw(painter, picture.width, picture.height);
        }
        const QString file = QString::number(e.resource) + ".bmp";
        if (!image.save(folder + "/" + file, "BMP"))
            return 1;
        list += "    <file>" + file + "</file>\n";
    }
    for (int number = 101; number <= 108; ++number) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; clearing them gives the icons a transparent ground,
        // which PNG keeps.
        icon.fill(Qt::transparent);
        {
            QPainter painter(&icon);
            drawIcon(painter, number);
        }
        const QString file = "icon" + QString::number(number) + ".png";
        if (!icon.save(folder + "/" + file, "PNG"))
            return 1;
        list += "    <file>" + file + "</file>\n";
    }
    list += "  </qresource>\n</RCC>\n";
    // Written last, so a run that fails on a picture leaves no new list behind.
    QFile qrc(folder + "/platinum.qrc");
    if (!qrc.open(QIODevice::WriteOnly))
        return 1;
    qrc.write(list.toUtf8());
    return 0;
}
