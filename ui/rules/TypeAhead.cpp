/*
 * Each typed character is tried at once against the pane through the finder, and the text keeps it
 * or takes it back by the result.
 */
#include "ui/rules/TypeAhead.h"

namespace sonavix {

TypeAhead::TypeAhead(Finder finder, Repaint repaint)
    : finder_(std::move(finder)), repaint_(std::move(repaint))
{
}

bool TypeAhead::find(char16_t ch, int target, int direction)
{
    if (text_.empty() && (ch == 0 || ch == u' '))
        return false;
    if (target != target_) {
        // Runs before target_ moves, so the pane being left is the one repainted without its text.
        clear();
        target_ = target;
    }
    if (ch != 0)
        text_ += ch;
    bool found = false;
    if (target == 2 || target == 3 || target == 4)
        found = finder_ && finder_(target, std::u16string(text_), ch == 0, direction);
    if (ch == 0)
        return true;
    // After "ab", an unmatched "x" leaves "ab" again, so no repaint is needed.
    if (!found && text_.size() > 1) {
        text_.pop_back();
        return true;
    }
    if (repaint_)
        repaint_(target_);
    return true;
}

void TypeAhead::clear()
{
    if (target_ < 0)
        return;
    text_.clear();
    if (repaint_)
        repaint_(target_);
}

void TypeAhead::backspace()
{
    if (!text_.empty())
        text_.pop_back();
    if (repaint_ && target_ >= 0)
        repaint_(target_);
}

} // namespace sonavix
