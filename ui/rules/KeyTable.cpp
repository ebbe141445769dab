/*
 * Holds the keyboard rules for the main window's panes: the Tab order and what type-ahead does
 * with a key. The functions keep no state and answer from their arguments alone. For type-ahead,
 * the route is asked first, and after a search the result decides whether the key is used up.
 */
#include "ui/rules/KeyTable.h"

namespace sonavix {

namespace {

// Letters match only as 'A' to 'Z'; lower-case codes do not count.
bool isDigitOrLetter(int key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

} // namespace

NotifyPane tabTarget(NotifyPane from, bool shift, const PaneVisibility& shown)
{
    using P = NotifyPane;
    // Artists stands in when genres are hidden, as it has no switch of its own.
    const P firstList = shown.genres ? P::Genres : P::Artists;
    switch (from) {
    case P::Genres:
        if (shift)
            return shown.tree ? P::Tree : P::Songs;
        return P::Artists;
    case P::Artists:
        if (shift)
            return shown.genres ? P::Genres : shown.tree ? P::Tree : P::Songs;
        return shown.albums ? P::Albums : P::Songs;
    case P::Albums:
        return shift ? P::Artists : P::Songs;
    case P::Songs:
        // Tab from the songs wraps round: to the tree if shown, else to the first list, else it
        // stays.
        if (!shift) {
            if (shown.tree)
                return P::Tree;
            return shown.browseLists ? firstList : P::Songs;
        }
        if (shown.browseLists)
            return shown.albums ? P::Albums : P::Artists;
        return shown.tree ? P::Tree : P::Songs;
    case P::Tree:
        if (shift)
            return P::Songs;
        return shown.browseLists ? firstList : P::Songs;
    }
    return from;
}

bool isNavigationKey(int key)
{
    return (key >= vk::Space && key <= vk::Home) || key == vk::Up || key == vk::Down;
}

TypeAheadRoute typeAheadRoute(int key, bool ctrl)
{
    if (!ctrl && (isDigitOrLetter(key) || key == vk::Space))
        return TypeAheadRoute::Search;
    // Reached only with Ctrl down, so Ctrl+A is swallowed rather than searched for.
    if (isDigitOrLetter(key))
        return TypeAheadRoute::Consume;
    // Without Ctrl, only navigation keys other than Space get past this line to the list.
    if (!ctrl && !isNavigationKey(key))
        return TypeAheadRoute::Consume;
    return TypeAheadRoute::Default;
}

bool typeAheadTakesKey(int key, bool found)
{
    return found || isDigitOrLetter(key);
}

int typeAheadTarget(NotifyPane pane)
{
    switch (pane) {
    case NotifyPane::Genres:
        return 4;
    case NotifyPane::Artists:
        return 2;
    case NotifyPane::Albums:
        return 3;
    case NotifyPane::Songs:
        return 0;
    case NotifyPane::Tree:
        break;
    }
    return -1;
}

MainPane typeAheadPane(int target)
{
    switch (target) {
    case 4:
        return MainPane::Genre;
    case 2:
        return MainPane::Artist;
    case 3:
        return MainPane::Album;
    default:
        return MainPane::Song;
    }
}

} // namespace sonavix
