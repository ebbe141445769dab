/*
 * Keeps one byte per list row for the selection; a row outside the current size reads as
 * unselected and is ignored on writing.
 */
#include "controller/ListViewState.h"

namespace sonavix {

bool ListViewState::isSelected(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < selected.size() &&
           selected[static_cast<size_t>(row)];
}

void ListViewState::select(int row, bool on)
{
    if (row >= 0 && static_cast<size_t>(row) < selected.size())
        selected[static_cast<size_t>(row)] = on ? 1 : 0;
}

// Leaves the guard alone, so that a guarded change may include a reset.
void ListViewState::reset(size_t rows)
{
    selected.assign(rows, 0);
    focused = -1;
    top = 0;
}

std::vector<int> ListViewState::selectedRows() const
{
    std::vector<int> rows;
    for (size_t i = 0; i < selected.size(); ++i) {
        if (selected[i])
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

} // namespace sonavix
