#pragma once

#include <functional>
#include <string>

class QWidget;

namespace sonavix {

// Tooltips as the system shows them: the text comes from the function each time the tip
// opens (an empty text shows none).
void createToolTip(QWidget* window, std::function<std::u16string()> text);

} // namespace sonavix
