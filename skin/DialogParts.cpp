/*
 * Gives the skinned dialogs their shared helpers: text is converted, measured and painted with the
 * skin's font, boxes are coloured, a start position is worked out, and work is moved to the
 * user-interface thread. Measuring and painting go through the same font, so rectangles computed
 * from FontMeasure fit the lines that paintLines later draws in them. Apart from the metrics in
 * FontMeasure nothing is kept between calls, so widgets must be styled again when the skin's
 * colours or font change.
 */
#include "skin/DialogParts.h"

#include "skin/Skin.h"
#include "tags/SongPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <future>

namespace sonavix {

namespace {

// Compared with whole lines in paintLines, so a line differing by one character is drawn in the
// normal colour.
constexpr std::u16string_view multipleAlbumsWarning =
    u"WARNING! Songs from multiple albums are selected.";

} // namespace

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

// The view need not end in a null, so its length is passed along. The height is the font's and not
// the text's: an empty text measures zero wide but a full line high.
TextExtent FontMeasure::extent(std::u16string_view text) const
{
    const QString q = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    return {metrics_.horizontalAdvance(q), metrics_.height()};
}

// Stops at the shorter of the two lists, so a line without a rectangle is left out. The painter
// keeps the font and the last pen afterwards.
void paintLines(QPainter& painter, const Skin& skin, const std::vector<std::u16string>& lines,
                const std::vector<Rect>& rects, int format)
{
    painter.setFont(skin.guiFont);
    const int align =
        (format == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine;
    const QColor normal = toQColor(skin.settings().textColour);
    const QColor warning = toQColor(skin.settings().pendingSongColour);
    for (size_t i = 0; i < lines.size() && i < rects.size(); ++i) {
        painter.setPen(lines[i] == multipleAlbumsWarning ? warning : normal);
        painter.drawText(toQRect(rects[i]), align, toQString(lines[i]));
    }
}

// Both text roles are set because widget styles differ in which one they use for a box's caption.
// The background colour shows only because the box fills itself.
void styleChoiceBox(QAbstractButton* box, const Skin& skin)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, toQColor(skin.settings().backgroundColour));
    palette.setColor(QPalette::WindowText, toQColor(skin.settings().textColour));
    palette.setColor(QPalette::ButtonText, toQColor(skin.settings().textColour));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    box->setFont(skin.guiFont);
}

// The parent owns the box. Refusing rich text covers only what is inserted by editing or pasting;
// a caller must still use setPlainText, as MessageDialog does, to have markup shown literally.
QTextEdit* makeTextBox(QWidget* parent)
{
    auto* box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    box->setFrameShape(QFrame::NoFrame);
    return box;
}

void setTextBoxColours(QTextEdit* box, const Skin& skin, uint32_t background, uint32_t text)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, toQColor(background));
    palette.setColor(QPalette::Text, toQColor(text));
    box->setPalette(palette);
    box->setFont(skin.guiFont);
}

// Uses the owner's top-level window, so any child widget will do as owner. With neither owner nor
// screen the rectangle is empty at the origin.
QPoint centredPosition(const QWidget* owner, int width, int height)
{
    QRect over;
    if (owner)
        over = owner->window()->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    // Right and bottom are built from the width and height because QRect::right() is one less than
    // left plus width: left 100 and width 800 give 900 here, where right() says 899.
    const Rect r = centredOver(
        {over.left(), over.top(), over.left() + over.width(), over.top() + over.height()}, width,
        height);
    return {r.left, r.top};
}

bool isUiThread()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the call directly when already on the user-interface thread, since queueing it and waiting
// there would block the very loop that has to run it. Without an application object there is no
// loop to queue to, so the call runs on the calling thread.
int onUiThread(const std::function<int()>& call)
{
    if (isUiThread() || !QCoreApplication::instance())
        return call();
    std::promise<int> answer;
    // Capturing by reference works because this frame stays blocked in get() until the answer is
    // set.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                answer.set_value(call());
            } catch (...) {
                // Hands an exception to the waiting thread, where get() throws it again; otherwise
                // it would escape into the event loop and leave the worker waiting.
                answer.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    return answer.get_future().get();
}

std::vector<uint8_t> readPictureBytes(const std::u16string& path)
{
    SongPicture picture;
    if (path.empty() || !readPictureFile(path, picture))
        return {};
    // A member is not moved implicitly on return, so std::move spares a copy of the whole picture.
    return std::move(picture.bytes);
}

} // namespace sonavix
