#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavix {

// The controller's mirror of one list of the window: which rows are selected, the focused and
// the top row, and the guard that is set while the controller itself changes the selection
// (so that the window's change handler does not take it for the user's).
struct ListViewState {
    std::vector<uint8_t> selected;
    int focused = -1;
    int top = 0;
    bool guard = false;

    bool isSelected(int row) const;
    void select(int row, bool on);
    // n rows, none selected or focused.
    void reset(size_t rows);
    std::vector<int> selectedRows() const;
};

} // namespace sonavix
