#pragma once

#include "skin/rules/DialogLayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QPainter;
class QTextEdit;
class QWidget;

namespace sonavix {

class Skin;

// What the dialogs share: measuring with the skin's font, painting lines, the skinned check
// and radio boxes and rich-text boxes, buttons placed for a showing, and the hop to the
// user-interface thread.

QString toQString(const std::u16string& text);
QRect toQRect(const Rect& r);

class FontMeasure : public TextMeasure {
public:
    explicit FontMeasure(const QFont& font) : metrics_(font) {}
    TextExtent extent(std::u16string_view text) const override;
    int fontHeight() const override { return metrics_.height(); }

private:
    QFontMetrics metrics_;
};

// Lines in the skin's font and text colour, one per rectangle, aligned left or (format 1)
// centred; '&' is drawn as it stands. A line equal to the multiple-albums warning is drawn in
// the pending-song colour.
void paintLines(QPainter& painter, const Skin& skin, const std::vector<std::u16string>& lines,
                const std::vector<Rect>& rects, int format);

// A check box or radio button in the skin's font and colours.
void styleChoiceBox(QAbstractButton* box, const Skin& skin);
// A read-only plain-text box: texts are never read as markup.
QTextEdit* makeTextBox(QWidget* parent);
void setTextBoxColours(QTextEdit* box, const Skin& skin, uint32_t background, uint32_t text);

// Where a dialog of the given size opens: centred over the owner's window, or over the
// screen without one.
QPoint centredPosition(const QWidget* owner, int width, int height);

// Runs the call on the user-interface thread and returns its answer; a worker thread waits
// for it (never call this holding a lock the user-interface thread may take).
int onUiThread(const std::function<int()>& call);
bool isUiThread();

// The bytes of a picture file, or none for a file that cannot be read or is larger than
// kMaxPictureFileSize.
std::vector<uint8_t> readPictureBytes(const std::u16string& path);

} // namespace sonavix
