// Tooltips whose text is asked for each time they open.
#include "ui/ToolTip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace sonavix {

void createToolTip(QWidget* window, std::function<std::u16string()> text)
{
    if (!window)
        return;
    // The text is asked for each time the tip opens, as it may have changed (a new language,
    // a new state of the button).
    class TipFilter : public QObject {
    public:
        TipFilter(QObject* parent, std::function<std::u16string()> tip)
            : QObject(parent), tip_(std::move(tip))
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::ToolTip)
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            const auto* help = static_cast<QHelpEvent*>(event);
            const std::u16string text = tip_();
            if (text.empty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), QString::fromStdU16String(text), widget,
                                   widget->rect());
            return true;
        }

    private:
        std::function<std::u16string()> tip_;
    };
    window->installEventFilter(new TipFilter(window, std::move(text)));
}

} // namespace sonavix
