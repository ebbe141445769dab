#pragma once

#include <functional>
#include <string>

namespace sonavix {

// The type-ahead search of the lists: the typed text and the pane it belongs to (targets 0
// songs, 2 artists, 3 albums, 4 genres; -1 none yet). The text is emptied whenever the pane
// changes or a pane's selection changes.
class TypeAhead {
public:
    // Searches a pane for the text (again: from the row after the current one, in direction
    // -1 or +1); true when a row matched. Only the artist, album and genre panes find rows.
    using Finder =
        std::function<bool(int target, const std::u16string& text, bool again, int direction)>;
    // The pane's typed text changed: its strip is drawn again.
    using Repaint = std::function<void(int target)>;

    TypeAhead(Finder finder, Repaint repaint);

    // A typed character (0: the next or previous match of the current text). True when the
    // key was used; a character that matches nothing is dropped again (unless it was the
    // first).
    bool find(char16_t ch, int target, int direction);
    void clear();
    void backspace();

    const std::u16string& text() const { return text_; }
    int target() const { return target_; }

private:
    Finder finder_;
    Repaint repaint_;
    std::u16string text_;
    int target_ = -1;
};

} // namespace sonavix
