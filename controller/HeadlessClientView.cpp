/*
 * Takes the place of the window with plain counters and last values: notifications add to a count
 * or keep what they carried, and questions are answered from constants and stored settings.
 * Nothing is drawn or measured, so a text's width depends only on its length.
 */
#include "controller/ClientView.h"

namespace sonavix {

void HeadlessClientView::listReset(ViewList list, int rowCount)
{
    ++resets[static_cast<int>(list)];
    rowCounts[static_cast<int>(list)] = rowCount;
}

void HeadlessClientView::listRedraw(ViewList list)
{
    ++redraws[static_cast<int>(list)];
}

void HeadlessClientView::listSelectionChanged(ViewList list, int scrollTo)
{
    ++selectionChanges[static_cast<int>(list)];
    // A negative row asks for no scrolling, so the last real target stays.
    if (scrollTo >= 0)
        lastScrollTo = scrollTo;
}

void HeadlessClientView::songColumnsChanged()
{
    ++columnRebuilds;
}

void HeadlessClientView::songColumnWidthChanged(int, int)
{
    ++widthChanges;
}

void HeadlessClientView::captionChanged(std::u16string_view newTitle,
                                        std::u16string_view newSummary)
{
    ++captionChanges;
    title = newTitle;
    summary = newSummary;
}

void HeadlessClientView::statusChanged(std::u16string_view text)
{
    ++statusChanges;
    status = text;
}

void HeadlessClientView::treeChanged()
{
    ++treeChanges;
}

void HeadlessClientView::treeItemsChanged(const std::vector<TreeItemInfo>& items, int selected)
{
    // Shares its count with treeChanged: one call of each adds 2.
    ++treeChanges;
    treeItems = items;
    treeSelected = selected;
}

void HeadlessClientView::commandStatesChanged()
{
    ++commandStateChanges;
}

void HeadlessClientView::setPanesShown(bool shown)
{
    panes = shown;
}

void HeadlessClientView::setTreeShown(bool shown)
{
    tree = shown;
}

int HeadlessClientView::textWidth(ViewFont, std::u16string_view text) const
{
    // Counts UTF-16 units, not characters: a word of 5 plain letters is 5 times kCharWidth wide,
    // and a character stored as a surrogate pair counts twice.
    return static_cast<int>(text.size()) * kCharWidth;
}

int HeadlessClientView::averageCharWidth(ViewFont) const
{
    return kCharWidth;
}

int HeadlessClientView::sortMarkerWidth() const
{
    return kSortMarkerWidth;
}

int HeadlessClientView::songListOuterWidth() const
{
    return outerWidth;
}

bool HeadlessClientView::treeShown() const
{
    return tree;
}

bool HeadlessClientView::panesShown() const
{
    return panes;
}

bool HeadlessClientView::pictureShown() const
{
    return picture;
}

} // namespace sonavix
