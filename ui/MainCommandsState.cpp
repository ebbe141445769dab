// The state file's lines of what the commands open over the main window: the popup menu and
// the skinned message dialog.
#include "skin/MenuShow.h"
#include "skin/MessageDialog.h"
#include "ui/MainWindow.h"

#include <QRadioButton>

namespace sonavix {

namespace {

// Each entry of the state file takes one line, so line breaks inside a text become blanks here.
std::string flat(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toStdString();
}

} // namespace

// The menu's lines come first and are returned alone when the dialog is closed or hidden.
std::vector<std::string> commandStateLines(const MessageDialog& dialog)
{
    std::vector<std::string> lines = openMenuStateLines();
    if (!dialog.isOpen())
        return lines;
    if (!dialog.isVisible())
        return lines;
    const QRect g = dialog.geometry();
    lines.push_back("dialog message " + std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
                    std::to_string(g.width()) + " " + std::to_string(g.height()));
    int i = 0;
    for (const std::u16string& line : dialog.lines())
        lines.push_back("dline " + std::to_string(i++) + " " +
                        flat(QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()))));
    // The number written is the button's slot, not a running count. With slots 0 and 2 visible and
    // slot 1 hidden, the lines are "radio 0" and "radio 2", so a reader must not expect the
    // numbers to be consecutive.
    for (size_t r = 0; r < kMaxRadioButtons; ++r) {
        const QRadioButton* radio = dialog.radioButton(r);
        if (!radio || !radio->isVisible())
            continue;
        lines.push_back("radio " + std::to_string(r) + " " + (radio->isChecked() ? "1 " : "0 ") +
                        flat(radio->text()));
    }
    return lines;
}

} // namespace sonavix
