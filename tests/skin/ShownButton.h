#pragma once

#include "skin/CustomButton.h"

#include <QApplication>

namespace sonavix::test {

// The shown button of that index, in whichever window shows it (each window has its own).
inline CustomButton* shownButton(int index)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* button = dynamic_cast<CustomButton*>(widget);
        if (button && button->index() == index && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace sonavix::test
