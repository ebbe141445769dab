/*
 * Turns requests to the window into text lines and carries none of them out: the filter, songs and
 * library passed in stay untouched. NotifyPane, search kinds and edit modes are written as their
 * enum numbers, so reordering those enums changes the lines, while WindowPane is written by name.
 * Lines are appended in call order, so a caller can compare the whole sequence.
 */
#include "controller/HeadlessCommandHost.h"

#include <string_view>

namespace sonavix {

namespace {

std::string number(int value)
{
    return std::to_string(value);
}

// Without a default case the compiler can warn about a new pane that has no name here. A value
// outside the enum gives an empty name, which leaves two spaces in a row in showPane's line.
std::string_view paneName(WindowPane pane)
{
    switch (pane) {
    case WindowPane::Tree:
        return "tree";
    case WindowPane::Genres:
        return "genres";
    case WindowPane::Albums:
        return "albums";
    case WindowPane::Picture:
        return "picture";
    }
    return "";
}

} // namespace

void HeadlessCommandHost::showDropDownMenu(MainButton menuButton)
{
    calls.push_back("drop-down-menu " + number(buttonIndex(menuButton)));
}

void HeadlessCommandHost::showPaneMenu(NotifyPane pane, int row)
{
    calls.push_back("pane-menu " + number(static_cast<int>(pane)) + " " + number(row));
}

void HeadlessCommandHost::setButtonEnabled(MainButton button, bool enabled)
{
    // The number comes from buttonIndex, as in showDropDownMenu, so both lines name a button
    // alike.
    calls.push_back("button " + number(buttonIndex(button)) + (enabled ? " on" : " off"));
}

void HeadlessCommandHost::showPane(WindowPane pane, bool shown)
{
    calls.push_back("show-pane " + std::string(paneName(pane)) + (shown ? " 1" : " 0"));
}

void HeadlessCommandHost::showTipOfTheDay()
{
    calls.push_back("tip-of-the-day");
}

void HeadlessCommandHost::closeWindow()
{
    calls.push_back("close");
}

void HeadlessCommandHost::chooseSkin()
{
    calls.push_back("choose-skin");
}

void HeadlessCommandHost::chooseLanguage()
{
    calls.push_back("choose-language");
}

void HeadlessCommandHost::typeAhead(NotifyPane pane, TypeAheadStep step)
{
    calls.push_back("type-ahead " + number(static_cast<int>(pane)) + " " +
                    number(static_cast<int>(step)));
}

void HeadlessCommandHost::moveFocus(NotifyPane from, bool backwards)
{
    calls.push_back("move-focus " + number(static_cast<int>(from)) + (backwards ? " back" : ""));
}

void HeadlessCommandHost::selectRows(NotifyPane pane, RowSelection which)
{
    // Anything but Every is written as none.
    calls.push_back("select-rows " + number(static_cast<int>(pane)) +
                    (which == RowSelection::Every ? " every" : " none"));
}

void HeadlessCommandHost::showAbout()
{
    calls.push_back("about");
}

void HeadlessCommandHost::openOptions()
{
    calls.push_back("options");
}

void HeadlessCommandHost::openSearchPanel(SearchKind kind)
{
    calls.push_back("search-panel " + number(static_cast<int>(kind)));
}

bool HeadlessCommandHost::editFilter(SongFilter&, FilterEdit mode)
{
    calls.push_back("edit-filter " + number(static_cast<int>(mode)));
    return filterAccepted;
}

void HeadlessCommandHost::listCustomFilter()
{
    calls.push_back("custom-filter");
}

void HeadlessCommandHost::editTags(const std::vector<Song*>& songs, bool advanced)
{
    // Only the number of songs is kept, not which ones: three songs without the advanced flag give
    // "edit-tags 3".
    calls.push_back("edit-tags " + number(static_cast<int>(songs.size())) +
                    (advanced ? " advanced" : ""));
}

void HeadlessCommandHost::organiseFiles(const std::vector<Song*>& songs)
{
    calls.push_back("organise-files " + number(static_cast<int>(songs.size())));
}

void HeadlessCommandHost::editDeviceProperties(Library&)
{
    calls.push_back("device-properties");
}

} // namespace sonavix
